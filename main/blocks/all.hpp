// Every job-state block, for the state file and for code that reads many.
#pragma once

#include "main/blocks/basis.hpp"
#include "main/blocks/carried.hpp"
#include "main/blocks/constants.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/input.hpp"
#include "main/blocks/optcoord.hpp"
#include "main/blocks/runtime.hpp"
#include "main/blocks/store.hpp"
#include "main/blocks/symmetry.hpp"
#include "main/blocks/wavefn.hpp"
