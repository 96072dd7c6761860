// Starting values of a fresh setup job, level copies of the per-element grid
// and dealiasing assignments, and the release and overflow notices.
#include "main/setup/setup_main.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "main/blocks/all.hpp"
#include "main/runtime/constants.hpp"
#include "main/win32/fio.hpp"

namespace {

constexpr int kElements = 103;
constexpr int kGrids = plimit::ngrdx;  // grids (levels) of the radial tables
constexpr int kDafLists = 10;     // lists (levels) of the dealiasing sets
constexpr int kDafEntries = 40;   // integers of one dealiasing list
constexpr int kDafBlocks = 10;    // angular blocks of one dealiasing set

// Destination and source level of a copy code; false when a digit names no
// level of the tables (a code from a damaged data file), which would index
// outside them.
bool copy_levels(int code, int nlevels, int& dest, int& src) {
  if (code < 0) return false;
  dest = code / 10;
  src = code % 10;
  return dest >= 1 && dest <= nlevels && src >= 1 && src <= nlevels;
}

void refuse_code(const char* what, int code) {
  fio::lwrite(iout.iout, what, code, " names no level: nothing copied");
}

void box(int iunit, const char* const* lines, int n) {
  const std::string rule = "+" + std::string(68, '-') + "+";
  fio::fwrite(iunit, "(2x,a)", rule);
  for (int k = 0; k < n; ++k) {
    std::string line = lines[k];
    line.resize(68, ' ');
    fio::fwrite(iunit, "(2x,a)", "|" + line + "|");
  }
  fio::fwrite(iunit, "(2x,a)", rule);
}

}  // namespace

void GLOBAL0() {
  cputot.cputot(1) = 0.0;
  cputot.cputot(2) = 0.0;
  molsize.natom = 0;
  molsize.natcom = 0;
  molsize.molsz6 = 0;
  geo23.natom2 = 0;
  geo23.natom3 = 0;
  basdim.nfb = 0;
  symcnt.nsymop = 0;
  reptab.nsytyp = 0;
  linflag.ilinear = 0;
  orbcnt.ncore = 0;
  orbcnt.nopen = 0;
  orbcnt.ngvb = 0;
  orbcnt.nocc = 0;
  orbcnt.nvirt = 0;
  orbcnt.norb = 0;
  hessopt.ihesx1 = 0;
  dcntab.ntrue = 0;
  dcntab.n6d = 0;
  std::fill(enrgs.eorb.begin(), enrgs.eorb.end(), 0.0);
  std::fill(enrgs.energy.begin(), enrgs.energy.end(), 0.0);
  std::fill(atomtab.xyz.begin(), atomtab.xyz.end(), 0.0);
  std::fill(atomtab.charge.begin(), atomtab.charge.end(), 0.0);
  std::fill(atomtab.ichg.begin(), atomtab.ichg.end(), 0);
  std::fill(atomtab.iatno.begin(), atomtab.iatno.end(), 0);
  // The carried words that a fresh job starts from 0.
  car34.i = 0;
  car109.r = 0.0;
  std::fill(orbsym.isosym.begin(), orbsym.isosym.end(), 1);
  std::fill(orbsym.imosym.begin(), orbsym.imosym.end(), 1);
}

void ZEROMTOU() {
  std::fill(daftab.grdelem.begin(), daftab.grdelem.end(), 0);
  std::fill(daftab.dafelem.begin(), daftab.dafelem.end(), 0);
  std::fill(daftab.grdcopy.begin(), daftab.grdcopy.end(), 0);
  std::fill(daftab.dafcopy.begin(), daftab.dafcopy.end(), 0);
}

void DOMTOU() {
  // Atom types past the count have element 0 and match no element.
  const int ntypes = plimit::mxattyp;

  const int gcode = daftab.grdcopy(1);
  if (gcode != 0) {
    int t = 0, u = 0;
    if (!copy_levels(gcode, kGrids, t, u)) {
      refuse_code(" grid copy code", gcode);
    } else {
      for (int i = 1; i <= kElements; ++i) {
        if (daftab.grdelem(i, 1) != 1) continue;
        for (int j = 1; j <= ntypes; ++j) {
          if (attype.ielmtyp(j) != i) continue;
          const int n = gridset.nradsh(j, u);
          gridset.nradsh(j, t) = n;
          const int m = std::clamp(n, 0, plimit::npr);
          for (int k = 1; k <= m; ++k) {
            gridset.gridrad(j, t, k) = gridset.gridrad(j, u, k);
            gridset.gridlrad(j, t, k) = gridset.gridlrad(j, u, k);
          }
        }
      }
    }
  }

  const int dcode = daftab.dafcopy(1);
  if (dcode != 0) {
    int t = 0, u = 0;
    if (!copy_levels(dcode, kDafLists, t, u)) {
      refuse_code(" daf copy code", dcode);
    } else {
      // The file declares mxnay angular blocks; the connectivity count is
      // mxnay - 2.
      const int nblk = std::clamp(conpar.naynum + 2, 0, kDafBlocks);
      for (int i = 1; i <= kElements; ++i) {
        if (daftab.dafelem(i, 1) != 1) continue;
        for (int j = 1; j <= ntypes; ++j) {
          if (attype.ielmtyp(j) != i) continue;
          const int m = std::clamp(dafset.dafn1(j) + dafset.dafn2(j), 0, kDafEntries);
          for (int b = 1; b <= nblk; ++b)
            for (int k = 1; k <= m; ++k) dafset.dnay(k, j, b, t) = dafset.dnay(k, j, b, u);
        }
      }
    }
  }
}

void AWARN(int iunit) {
  static const char* const lines[] = {
      "",
      "  This is an ALPHA release of Torvex.",
      "  It has not been fully tested: use it with caution and check",
      "  every result.",
      "",
  };
  box(iunit, lines, 5);
}

void BWARN(int iunit) {
  static const char* const lines[] = {
      "",
      "  This is a BETA release of Torvex.",
      "  It has not been carefully tested: use it with caution and check",
      "  every result.",
      "",
  };
  box(iunit, lines, 5);
}

void KABOOM() {
  fio::lwrite(iout.iout, "*** KABOOM ***");
  double x = 1.0;
  for (int k = 1; k <= 10; ++k) {
    x = std::exp(x);
    fio::fwrite(iout.iout, "(e21.15)", x);
  }
}
