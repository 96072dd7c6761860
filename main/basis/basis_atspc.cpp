#include "main/basis/basis_atspc.hpp"

void GETMAA(const double*, double*, int, int) {}
void PUTMAA(double*, const double*, int, int) {}
void XFRMAA(const double*, double*) {}
void ATSPC1(int, double*, double*) {}
void ATSPC2(int, double*, double*, double*) {}
void ZGSSPOP() {}
void GSSPOP(int, double*, double*, double*) {}
void SMIXAB(int, int, int, int, double*, int, int, const std::int32_t*, const std::int32_t*, const std::int32_t*,
            const double*, const double*, const double*, int, int, const std::int32_t*, const std::int32_t*,
            const std::int32_t*, const double*, const double*, const double*) {}
