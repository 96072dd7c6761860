// Spin eigenfunctions of the open pairs (being written).
#include "main/wox/wox_spin.hpp"
