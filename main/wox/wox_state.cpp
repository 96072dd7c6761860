// The run-local tables of the CI program: zero at program start.
#include "main/wox/wox_state.hpp"

cipairs_blk cipairs;
woxint_blk woxint;
