// The driver of the restricted CI: spin functions, configurations, the H
// diagonal and the start space, the subspace iteration; the CI energy goes
// to the job state.
#pragma once

#include <cstdint>

void WOXMAIN();

// The H diagonal onto unit 54 (buf: reclen reals, iocc: lenconf integers).
void HDIAGON(int nwox, int maxexc, int nopen, double* buf, std::int32_t* iocc, const double* srs, double* sij);
// Completes the n x n leading block of a (leading dimension lda) from
// whichever triangle holds an element.
void HSYMM(int lda, double* a, int n);
