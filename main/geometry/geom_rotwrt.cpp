// Bond-frame rotation file: one direct-access record per ordered atom pair on
// unit 61, read by the suite's later programs.
#include <array>
#include <cstddef>
#include <cstdint>

#include "main/basis/basis_rot.hpp"
#include "main/blocks/basis.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/runtime.hpp"
#include "main/geometry/geom.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/units.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/win32/fio.hpp"

namespace {

// Places of the slots in a record, in reals.
constexpr std::size_t kVec = 0, kP = 3, kD = kP + 9, kF = kD + 36, kG = kF + 100;
static_assert(kG + 225 == std::size_t(kRotRecordReals));

}  // namespace

void ROTWRT() {
  const int u = punit::iodfrot;
  // The work files, unit 61 among them, are opened only for a job with basis
  // functions; without them there is no file to write.
  if (!fio::is_open(u)) return;
  const int natom = molsize.natom;
  for (int i = 1; i <= natom; ++i) {
    for (int j = 1; j <= natom; ++j) {
      int l = 1;
      if (i != j) {
        const int lmax = bfatom.lmaxat(i) > bfatom.lmaxat(j) ? bfatom.lmaxat(i) : bfatom.lmaxat(j);
        l = lmax + bfatom.lmaxadd;
        if (l < 2) l = 2;
      }
      // Every slot above the pair's level stays zero.
      std::array<double, kRotRecordReals> rec{};
      rec[kVec + 0] = distmat.unitx(j, i);
      rec[kVec + 1] = distmat.unity(j, i);
      rec[kVec + 2] = distmat.unitz(j, i);
      double* p = rec.data() + kP;
      if (l >= 2) SETPROT1(rec.data() + kVec, p, 0);
      if (l >= 3) SETDROT1(p, rec.data() + kD, 0);
      if (l >= 4) SETFROT1(p, rec.data() + kF, 0);
      if (l >= 5) SETGROT1(p, rec.data() + kG, 0);
      if (l >= 6) {
        fio::lwrite(iout.iout, " Attempt to use too high angular momentum");
        fio::lwrite(iout.iout, " in diatomic frame.  Set mframe=1");
        fio::lwrite(iout.iout, " atoms: ", i, j, "  L: ", l);
      }
      const std::int64_t irec = std::int64_t(i - 1) * natom + j;
      int ios = 0;
      fio::dwrite(u, irec, rec.data(), sizeof(rec), &ios);
      if (ios != 0) WRERROR(u, "rotwrt");
    }
  }
}
