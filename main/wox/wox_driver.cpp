// The driver of the restricted CI.
#include "main/wox/wox_driver.hpp"

// Filled by the CI driver.
void WOXMAIN() {}
