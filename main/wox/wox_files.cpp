// The CI work files (being written).
#include "main/wox/wox_files.hpp"
