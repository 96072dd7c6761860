// The defaults of every job setting, set before the input file is read.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "main/blocks/all.hpp"
#include "main/blocks/limits.hpp"
#include "main/input/input_gen.hpp"
#include "main/input/keyreg.hpp"

kwextra_blk kwextra;

namespace {

// Sets every element of a block array to zero (0 or +0.0: all bytes zero).
// The blocks are static storage: in the first INPDEF of a run most of them
// have never been written, and storing zeros would fault in and clear every
// page of them (the point charges alone are 640 KB). Reading them first
// finds the bytes zero already (untouched pages read as the system's zero
// page) and stores only into an array that holds anything else, so that a
// second INPDEF in the same process still clears what the first job left.
// A -0.0 is not all zero bytes and is cleared like any other value.
template <class Array>
void clear(Array& a) {
  static constexpr unsigned char kZeros[4096] = {};
  const auto* p = reinterpret_cast<const unsigned char*>(a.data());
  const std::size_t bytes = static_cast<std::size_t>(a.end() - a.begin()) * sizeof(*a.begin());
  for (std::size_t at = 0; at < bytes; at += sizeof kZeros) {
    const std::size_t n = std::min(sizeof kZeros, bytes - at);
    if (std::memcmp(p + at, kZeros, n) != 0) {
      std::fill(a.begin(), a.end(), 0);
      return;
    }
  }
}

// The cutoffs that differ from the common default 1e-10.
struct CutDefault {
  int k;
  double v;
};

void set_cutoffs() {
  for (double& c : cuts.cut) c = sp(1e-10);
  static const CutDefault listed[] = {
      {1, sp(1e-8)},   {2, sp(1e-10)},  {3, sp(1e-7)},   {4, sp(8.3e-7)}, {5, sp(1e-9)},   {6, sp(1e-4)},
      {7, sp(1e-6)},   {8, sp(1e-16)},  {9, sp(1e-12)},  {10, sp(0.01)},  {11, sp(1e-9)},  {12, sp(3e-8)},
      {13, sp(1e-10)}, {14, sp(1e-9)},  {15, sp(1e-6)},  {16, sp(1e-8)},  {17, sp(1e-7)},  {18, sp(1e-8)},
      {19, sp(1e-10)}, {20, sp(5e-4)},  {21, sp(1e-4)},  {22, 8.0},       {23, sp(1e-6)},  {24, sp(1e-4)},
      {25, sp(1e-8)},  {26, sp(1e-8)},  {27, sp(1e-6)},  {28, sp(1e-6)},  {29, sp(1e-9)},  {30, sp(1e-9)},
      {31, sp(1e-9)},  {32, sp(1e-9)},  {33, sp(1e-10)}, {34, sp(1e-10)}, {35, sp(1e-10)}, {36, sp(1e-9)},
  };
  for (const CutDefault& c : listed) cuts.cut(c.k) = c.v;
}

// The ten grid levels (coarse, medium, fine, ultrafine, charge, gradient,
// density, DFT-fine, DFT-medium, DFT-gradient): daf set, nls value, grid set
// and Q type of each.
void set_grid_levels() {
  struct Level {
    int d, l, g, iq;
  };
  static constexpr Level levels[10] = {
      {1, 1, 1, 1}, {2, 2, 2, 1}, {3, 2, 3, 0},   {4, 2, 4, 1},   {0, 1, -1, 1},
      {5, 2, 4, 1}, {0, 1, 4, 0}, {0, 1, -11, 2}, {0, 1, -10, 2}, {0, 1, -12, 2},
  };
  for (int i = 1; i <= 10; ++i) {
    const Level& v = levels[i - 1];
    kw106.dgrid(i) = v.d;
    kw106.lgrid(i) = v.l;
    kw118.ggrid(i) = v.g;
    kw118.iqdisk(i) = v.iq;
    kw106.kgrid3(i) = 0;
    kw118.kgrid4(i) = 1;
  }
}

void set_keyword_defaults() {
  for (const genkw::Key& k : genkw::keys()) {
    if (k.kind == genkw::Kind::Int) *k.ival = static_cast<std::int32_t>(k.dflt);
    if (k.kind == genkw::Kind::Real) *k.rval = k.dflt;
  }
}

}  // namespace

void INPDEF() {
  clear(kwopts.opt);
  clear(kwopts.iopt);
  std::fill(kwopts.ip.begin(), kwopts.ip.end(), 1);
  set_cutoffs();
  clear(uset.uset);

  // The two functional descriptions: exact exchange, then local and nonlocal
  // exchange and correlation coefficients.
  kw29.xhf = 0.0;
  kw27.yhf = 0.0;
  for (auto* a : {&kw29.xexl, &kw29.xexnl, &kw29.xcorl, &kw29.xcornl, &kw27.yexl, &kw27.yexnl, &kw27.ycorl,
                  &kw27.ycornl})
    clear(*a);

  kw171.rndsym(1) = sp(7.492865);
  kw171.rndsym(2) = sp(3.749286);
  kw171.rndsym(3) = sp(1.374929);

  set_grid_levels();
  const int ndf[4][3] = {{85, 0, 0}, {50, 0, 0}, {80, 3, 0}, {75, 6, 0}};
  for (int j = 1; j <= 3; ++j) {
    kw30.ndfgrdf(j) = ndf[0][j - 1];
    kw30.ndfgrdm(j) = ndf[1][j - 1];
    kw30.ndfgrdg(j) = ndf[2][j - 1];
    kw30.ndfgrdu(j) = ndf[3][j - 1];
  }
  std::fill(dafcon.naydaf.begin(), dafcon.naydaf.end(), plimit::npa);  // no limit: every atom

  const double gconv[7] = {sp(4.5e-4), sp(3e-4), sp(0.01), sp(0.01), sp(1.8e-3), sp(1.2e-3), sp(5e-5)};
  for (int j = 1; j <= 7; ++j) optset.gconv(j) = gconv[j - 1];

  babelset.nbabel = 0;
  babelset.nbabelg = 0;
  atbasnm.basis = "6-31G**";

  set_keyword_defaults();

  // Settings that no keyword changes.
  clear(pchg.pcxyz);
  clear(pchg.pcq);
  pchg.npch = 0;
  for (int i = 1; i <= plimit::nomx / 2; ++i) {
    gvbci.cipr(i, 1) = sp(0.9);
    gvbci.cipr(i, 2) = sp(-0.1);
  }
  clear(gvbci.nelpr);
  clear(gvbci.iorbpr);
  for (auto* a : {&gvbpair.igvb1, &gvbpair.igvb2, &gvbpair.igvb3, &gvbpair.iwox}) clear(*a);
  paircnt.npair = 0;
  paircnt.ngvbpr = 0;
  clear(atinfo.atinr1);
  clear(atinfo.atinr2);
  std::fill(atinfo.iformal.begin(), atinfo.iformal.end(), 999);
  std::fill(atinfo.atini2.begin(), atinfo.atini2.end(), 999);
  for (auto* a : {&atprop.vdw, &atprop.vdw2, &atprop.atmass, &atprop.cov}) clear(*a);
  // The "not given" marker of the per-atom ESP setting.
  std::fill(atsetr.atesp.begin(), atsetr.atesp.end(), sp(-1.23456789e8));
  for (auto& n : atlabel.atnam) n = "";
  // The atom and coordinate counts until the first pass over the geometry.
  molsize.natom = -1;
  optcnt.nat3 = -1;
  lmppair.nlmpair = 0;
  lmpdel.lmpd1 = 0;
  efldtab.nfield = 0;
  kw95.noauto2 = 0;
  clear(runsw.runsw);

  CLEARKEYHASH();
}
