// Spin coupling terms between the CSFs of two configurations, looked up in
// srs for one slot pair; results in spincpl.
#pragma once

#include <cstdint>

// p1, p2: unit patterns over the CI pairs (p[0] is pair 1; 1 = open).
// Couples through the slots of units r and s.
void SPINMAT3(int nwox, int maxexc, int nopp, int r, int s, const std::int32_t* p1, const std::int32_t* p2, int& nterm,
              const double* srs);
// Couples through two slots closed in both configurations.
void NMR03(int nwox, int maxexc, int nopp, const std::int32_t* p1, const std::int32_t* p2, int& nterm,
           const double* srs);
