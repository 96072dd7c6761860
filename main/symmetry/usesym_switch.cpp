// Operation lists of the later programs and the atom-pair tables of a list
// of operations.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "main/blocks/all.hpp"
#include "main/runtime/giveup.hpp"
#include "main/symmetry/usesym.hpp"
#include "main/win32/fio.hpp"

namespace {

// Packed index of the unordered pair (a, b), larger atom first.
int packed(int a, int b) {
  const int hi = std::max(a, b), lo = std::min(a, b);
  return hi * (hi - 1) / 2 + lo;
}

// Rows 1..natom of a 200 x 200 pair table, 16 integers of width 4 a line,
// then an empty line.
void print_pair_table(const FArray<std::int32_t, plimit::npa, plimit::npa>& t, int natom) {
  for (int k = 1; k <= natom; ++k) {
    fio::Items row;
    for (int j = 1; j <= natom; ++j) row.add(t(k, j));
    fio::write(iout.iout, "(16i4)", row);
  }
  fio::write_record(iout.iout, "");
}

}  // namespace

void IJM(int ij, int& i, int& j) {
  // In 64 bits, so that 2|ij| and r(r+1) cannot overflow for any ij.
  const std::int64_t t = 2 * std::abs(static_cast<std::int64_t>(ij));
  std::int64_t r = static_cast<std::int64_t>(std::sqrt(static_cast<double>(t) * 1.00000000001));
  if (r * (r + 1) < t) ++r;
  const std::int64_t c = (t - r * (r - 1)) / 2;
  if (ij >= 0) {
    i = static_cast<int>(r);
    j = static_cast<int>(c);
  } else {
    i = static_cast<int>(c);
    j = static_cast<int>(r);
  }
}

void IRATPR(int nops, const std::int32_t* iops) {
  const int natom = molsize.natom;
  auto& isympr = symatm.isympr;
  auto& iopspr = symatm.iopspr;
  auto& iprfac = symops.iprfac;
  const int pl = kwopts.ip(197);
  if (pl > 3) {
    fio::lwrite(iout.iout, " iratpr ", nops);
    fio::Items ops;
    for (int m = 0; m < nops; ++m) ops.add(iops[m]);
    fio::write(iout.iout, "(16i4)", ops);
    for (int k = 1; k <= natom; ++k) {
      fio::lwrite(iout.iout, " iopmap ", k);
      fio::Items row;
      for (int m = 0; m < nops; ++m) row.add(symmap.iopmap(k, iops[m]));
      fio::write(iout.iout, "(16i4)", row);
    }
  }

  for (int i = 1; i <= natom; ++i)
    for (int j = 1; j <= i; ++j) {
      isympr(i, j) = i * (i - 1) / 2 + j;
      iprfac(i, j) = iprfac(j, i) = 0;
    }

  // The canonical pair of each orbit: the smallest packed index of the
  // images of the pair.
  for (int i = 1; i <= natom; ++i)
    for (int j = 1; j <= i; ++j) {
      const int p = i * (i - 1) / 2 + j;
      int m = p;
      for (int o = 0; o < nops; ++o) m = std::min(m, packed(symmap.iopmap(i, iops[o]), symmap.iopmap(j, iops[o])));
      if (m < p) isympr(i, j) = -m;
    }

  for (int i = 1; i <= natom; ++i) {
    int ci = 0, cj = 0;
    for (int j = 1; j < i; ++j) {
      IJM(std::abs(isympr(i, j)), ci, cj);
      ++iprfac(ci, cj);
      ++iprfac(cj, ci);
      isympr(j, i) = -std::abs(isympr(i, j));
    }
    IJM(std::abs(isympr(i, i)), ci, cj);
    ++iprfac(ci, cj);
  }

  if (pl > 1) {
    fio::lwrite(iout.iout, " Atom Pair Symmetry Correlation");
    print_pair_table(isympr, natom);
    fio::lwrite(iout.iout, " Atom Pair Symmetry Factor");
    print_pair_table(iprfac, natom);
  }

  // The signed operation to the canonical pair; negative when the images
  // come out transposed. No match leaves the entry as it was.
  for (int i = 1; i <= natom; ++i)
    for (int j = 1; j <= natom; ++j) {
      if (isympr(i, j) >= 1) {
        iopspr(i, j) = 1;
        continue;
      }
      const int m = -isympr(i, j);
      for (int o = 0; o < nops; ++o) {
        int a = symmap.iopmap(i, iops[o]), b = symmap.iopmap(j, iops[o]);
        int s = 1;
        if (a < b) {
          std::swap(a, b);
          s = -1;
        }
        if (a * (a - 1) / 2 + b == m) {
          iopspr(i, j) = s * iops[o];
          break;
        }
      }
    }

  if (pl > 2) {
    fio::lwrite(iout.iout, " Atom Pair Operators");
    print_pair_table(iopspr, natom);
  }
}

namespace {

// Fold list of all operations.
void fold_all() {
  symflag.nfoldop = symcnt.nsymop;
  for (int k = 1; k <= symcnt.nsymop; ++k) symops.ifoldop(k) = k;
}

// The free-format line of a label and entries 1..n of an operation list.
void print_list(const char* label, const FArray<std::int32_t, plimit::nopmx>& l, int n) {
  fio::Items items(label);
  for (int k = 1; k <= n; ++k) items.add(l(k));
  fio::write_list(iout.iout, items);
}

[[noreturn]] void rwr_long_range_fatal() {
  GIVEUP();
  fio::lwrite(iout.iout, " Fatal error in symrwr1 ");
  fio::lwrite(iout.iout, " Can not have Long Range splitting of RWR");
  fio::lwrite(iout.iout, " When using symmetry");
  SPLAT();
}

}  // namespace

void SYMSCF() {
  const int isymm = symflag.isymm;
  const int nsymop = symcnt.nsymop;
  symops.igrdop(1) = 1;
  symflag.ngrdop = isymm == 4 ? nsymop : 1;
  symflag.nfoldop = 1;
  symops.ifoldop(1) = 1;
  if (isymm == 3 || isymm >= 5) fold_all();

  if (symflag.ngrdop == 1) {
    symops.igrdop(1) = 1;
  } else if (symflag.ngrdop == nsymop) {
    for (int k = 1; k <= nsymop; ++k) symops.igrdop(k) = k;
  } else {
    GIVEUP();
    fio::lwrite(iout.iout, " Choosym : illegal value for ngrdop", symflag.ngrdop);
    SPLAT();
  }

  if (isymm > 0) IRATPR(symflag.nfoldop, symops.ifoldop.data());
  if (kwopts.ip(198) > 1)
    fio::lwrite(iout.iout, " SCF Sym Flags :", isymm, symflag.igrdsym, symflag.ngrdop, symflag.nfoldop);
}

void SYMGRID() {
  const int isymm = symflag.isymm;
  if (isymm <= 0)
    symflag.igrdsym = 0;
  else if (isymm == 1)
    symflag.igrdsym = 1;
  else if (isymm <= 3)
    symflag.igrdsym = 2;
  else
    symflag.igrdsym = 3;
  if (kwopts.ip(198) > 1) {
    fio::lwrite(iout.iout, " Grid Sym Flags : isymm,igrdsym ");
    fio::lwrite(iout.iout, " Grid Sym Flags : ", isymm, symflag.igrdsym);
  }
}

void SYMRWR1(std::int32_t& lskip) {
  const int isymm = symflag.isymm;
  const int nsymop = symcnt.nsymop;
  const int nrwr = rwrtab.nrwr;
  lskip = 0;

  // Grid list: all operations at levels 4 to 6; per item from level 7 on.
  symops.igrdop(1) = 1;
  symflag.ngrdop = (isymm >= 4 && isymm <= 6) ? nsymop : 1;
  if (symflag.ngrdop == nsymop)
    for (int k = 1; k <= nsymop; ++k) symops.igrdop(k) = k;
  if (isymm >= 7) {
    if (nrwr > rwrtab.nsrwr + 1) rwr_long_range_fatal();
    if (nrwr == rwrtab.ntrwr) {
      symflag.ngrdop = 1;
      symops.igrdop(1) = 1;
    } else if (isymm == 9 || rwrtab.irrwr(nrwr) > 0) {
      // One operation per coset of the item's subgroup.
      const int g = rwrtab.irwrgr(nrwr);
      symflag.ngrdop = symgrp.ncomsu(g);
      for (int m = 1; m <= symflag.ngrdop; ++m) symops.igrdop(m) = symgrp.icomsu(m, g);
    } else {
      lskip = 1;
    }
  }

  // Fold list: the identity below level 6; per item from level 6 on.
  symflag.nfoldop = 1;
  symops.ifoldop(1) = 1;
  if (isymm >= 6) {
    if (nrwr > rwrtab.ntrwr + 1) rwr_long_range_fatal();
    if (nrwr == rwrtab.ntrwr) {
      fold_all();
    } else if (isymm == 9 || rwrtab.irrwr(nrwr) > 0) {
      // The operations of the item's subgroup.
      const int g = rwrtab.irwrgr(nrwr);
      symflag.nfoldop = symgrp.nop(g);
      for (int m = 1; m <= symflag.nfoldop; ++m) symops.ifoldop(m) = symgrp.isubgr(m, g);
    } else {
      lskip = 1;
    }
  }

  const bool print = kwopts.ip(198) > 1;
  if (print) {
    fio::lwrite(iout.iout, " symrwr1 : nrwr,ngrdop,lskip ", nrwr, symflag.ngrdop, lskip);
    print_list(" symrwr1 : igrdop ", symops.igrdop, symflag.ngrdop);
    fio::lwrite(iout.iout, " symrwr1 : nrwr,nfoldop ", nrwr, symflag.nfoldop);
    print_list(" symrwr1 : ifoldop ", symops.ifoldop, symflag.nfoldop);
  }
  if (isymm > 0) IRATPR(symflag.nfoldop, symops.ifoldop.data());
  if (print) fio::lwrite(iout.iout, " RWR Sym Flags :", isymm, symflag.igrdsym, symflag.ngrdop, symflag.nfoldop);
}
