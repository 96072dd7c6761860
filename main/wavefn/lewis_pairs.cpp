// GVB pairs from the Lewis structure and LMP2 spaces of aromatic rings.
#include "main/wavefn/lewis.hpp"

void GVBLEWD() {}
void RINGLOC() {}
