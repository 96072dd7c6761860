// The spin coupling array srs: matrix elements of the four two-slot spin
// operators between the spin-function records of unit 57, from the
// spin-permutation data of unit 56 (spinperm.dat).
#pragma once

// srs: the caller's array of 28 x ntri x 4 reals (ntri = spintab.ntri).
void NMRS(int maxexc, int nslot, int nodd, int nsefrec, double* srs);
