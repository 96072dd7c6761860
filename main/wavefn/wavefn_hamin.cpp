// The &ham section in its two input styles.
#include "main/wavefn/wavefn_hamin.hpp"

#include "main/blocks/all.hpp"

void KEYHAM1() {}
void HAMFILL1() {}
void KEYHAM2() {}
void HAMFILL2() {}
