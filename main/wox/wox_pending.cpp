// Steps of the CI program not yet in the tree.
#include "main/wox/wox_pending.hpp"

// Filled by the CI driver.
void WOXMAIN() {}
