// Per-element radius tables and RADII.
//
// The default van der Waals radii are half the van der Waals distances x1 of
// the Universal Force Field (Rappe et al., J. Am. Chem. Soc. 114 (1992)
// 10024-10035), as Open Babel's UFF.prm lists them (Debian package
// libopenbabel7, /usr/share/openbabel/3.1.1/UFF.prm); tools/uff_radii.py
// regenerates the table. The covalent radii are the program's own per-element
// defaults. All values are single-precision constants widened to double.
#include <cstddef>

#include "main/blocks/constants.hpp"
#include "main/runtime/constants.hpp"

namespace {

// Z = 1..103, angstrom.
constexpr double kUffHalfX[103] = {
    sp(1.443), sp(1.181), sp(1.2255), sp(1.3725), sp(2.0415), sp(1.9255), sp(1.83), sp(1.75), sp(1.682), sp(1.6215),  // Z 1-10
    sp(1.4915), sp(1.5105), sp(2.2495), sp(2.1475), sp(2.0735), sp(2.0175), sp(1.9735), sp(1.934), sp(1.906), sp(1.6995),  // Z 11-20
    sp(1.6475), sp(1.5875), sp(1.572), sp(1.5115), sp(1.4805), sp(1.456), sp(1.436), sp(1.417), sp(1.7475), sp(1.3815),  // Z 21-30
    sp(2.1915), sp(2.14), sp(2.115), sp(2.1025), sp(2.0945), sp(2.0705), sp(2.057), sp(1.8205), sp(1.6725), sp(1.562),  // Z 31-40
    sp(1.5825), sp(1.526), sp(1.499), sp(1.4815), sp(1.4645), sp(1.4495), sp(1.574), sp(1.424), sp(2.2315), sp(2.196),  // Z 41-50
    sp(2.21), sp(2.235), sp(2.25), sp(2.202), sp(2.2585), sp(1.8515), sp(1.761), sp(1.778), sp(1.803), sp(1.7875),  // Z 51-60
    sp(1.7735), sp(1.76), sp(1.7465), sp(1.684), sp(1.7255), sp(1.714), sp(1.7045), sp(1.6955), sp(1.687), sp(1.6775),  // Z 61-70
    sp(1.82), sp(1.5705), sp(1.585), sp(1.5345), sp(1.477), sp(1.56), sp(1.42), sp(1.377), sp(1.6465), sp(1.3525),  // Z 71-80
    sp(2.1735), sp(2.1485), sp(2.185), sp(2.3545), sp(2.375), sp(2.3825), sp(2.45), sp(1.8385), sp(1.739), sp(1.698),  // Z 81-90
    sp(1.712), sp(1.6975), sp(1.712), sp(1.712), sp(1.6905), sp(1.663), sp(1.6695), sp(1.6565), sp(1.6495), sp(1.643),  // Z 91-100
    sp(1.637), sp(1.624), sp(1.618),  // Z 101-103
};

constexpr double kCovalent[103] = {
    sp(0.32), sp(0.93), sp(1.23), sp(0.9), sp(0.82), sp(0.77), sp(0.75), sp(0.73), sp(0.72), sp(0.71),  // Z 1-10
    sp(1.54), sp(1.36), sp(1.18), sp(1.11), sp(1.06), sp(1.02), sp(0.99), sp(0.98), sp(2.03), sp(1.74),  // Z 11-20
    sp(1.44), sp(1.32), sp(1.22), sp(1.18), sp(1.17), sp(1.17), sp(1.16), sp(1.15), sp(1.17), sp(1.25),  // Z 21-30
    sp(1.26), sp(1.22), sp(1.2), sp(1.16), sp(1.14), sp(1.12), sp(2.16), sp(1.91), sp(1.62), sp(1.45),   // Z 31-40
    sp(1.34), sp(1.3), sp(1.27), sp(1.25), sp(1.25), sp(1.28), sp(1.34), sp(1.48), sp(1.44), sp(1.41),   // Z 41-50
    sp(1.4), sp(1.36), sp(1.33), sp(1.31), sp(2.35), sp(1.98), sp(1.69), sp(1.65), sp(1.65), sp(1.64),   // Z 51-60
    sp(1.63), sp(1.62), sp(1.85), sp(1.61), sp(1.59), sp(1.59), sp(1.58), sp(1.57), sp(1.56), sp(1.74),  // Z 61-70
    sp(1.56), sp(1.44), sp(1.34), sp(1.3), sp(1.28), sp(1.26), sp(1.27), sp(1.3), sp(1.34), sp(1.49),    // Z 71-80
    sp(1.48), sp(1.47), sp(1.46), sp(1.46), sp(1.45), sp(1.44), sp(2.6), sp(2.15), sp(1.76), sp(1.65),   // Z 81-90
    sp(1.65), sp(1.42), sp(1.63), sp(1.62), sp(1.85), sp(1.61), sp(1.59), sp(1.59), sp(1.58), sp(1.57),  // Z 91-100
    sp(1.56), sp(1.74), sp(1.56),                                                                          // Z 101-103
};

struct Radius {
  int z;
  double r;
};

// Second van der Waals radii that differ from the first.
constexpr Radius kSecondVdw[] = {
    {1, sp(1.15)}, {6, sp(1.9)}, {7, sp(1.6)}, {8, sp(1.6)}, {16, sp(1.9)},
};

// Working van der Waals radii that replace the defaults.
constexpr Radius kWorkingVdw[] = {
    {1, sp(1.5975)},  {6, sp(1.94915)}, {7, sp(1.83105)}, {8, sp(1.7023)},  {9, sp(1.736)},
    {10, sp(1.736)},  {11, sp(2.3075)}, {12, sp(2.3075)}, {13, sp(2.3075)}, {14, sp(2.2175)},
    {15, sp(2.1475)}, {16, sp(2.07)},   {17, sp(1.9575)}, {18, sp(1.9575)},
};

// The defaults are the tables' starting contents, present from program start
// as initialised data would be; RADII then converts the covalent radii in
// place, once per process.
struct ElemradDefaults {
  ElemradDefaults() {
    for (int z = 1; z <= 103; ++z) {
      elemrad.vdwdef(z) = kUffHalfX[z - 1];
      elemrad.vdw2def(z) = kUffHalfX[z - 1];
      elemrad.covrad(z) = kCovalent[z - 1];
    }
    for (const Radius& e : kSecondVdw) elemrad.vdw2def(e.z) = e.r;
  }
};
const ElemradDefaults elemrad_defaults;

}  // namespace

void RADII() {
  for (int z = 1; z <= 103; ++z) {
    elemrad.vdwrad(z) = elemrad.vdwdef(z);
    elemrad.vdw2rad(z) = elemrad.vdw2def(z);
  }
  for (const Radius& e : kWorkingVdw) elemrad.vdwrad(e.z) = e.r;
  const double tobohr = 1.0 / convfac.bohr;
  for (int z = 1; z <= 103; ++z) {
    elemrad.vdwrad(z) = elemrad.vdwrad(z) * tobohr;
    elemrad.vdw2rad(z) = elemrad.vdw2rad(z) * tobohr;
    elemrad.covrad(z) = elemrad.covrad(z) * tobohr;
  }
}
