// The configuration space of the CI (being written).
#include "main/wox/wox_conf.hpp"
