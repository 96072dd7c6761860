// Spin coupling terms between two configurations (being written).
#include "main/wox/wox_spinmat.hpp"
