// The spin coupling array (being written).
#include "main/wox/wox_nmrs.hpp"
