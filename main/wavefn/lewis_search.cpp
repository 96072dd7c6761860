// The Lewis structure search.
//
// From the geometry and the valence electron counts alone: a single-bond
// skeleton by bonding radii, closing sweeps that raise the bond of an atom
// with one open neighbour, a resonance enumeration over the choices of the
// first open atom, and a schedule of passes that reopen closed atoms,
// bond metals and grow the radii until structures come out. Every distinct
// structure is stored (for the duplicate test), written to the scratch file
// on unit 16 and printed.
//
// The open list keeps the Fortran-style behaviour its users rely on: a
// removal shifts the later entries down and leaves the slot past the new end
// as it was, and BONE reads that slot when the list shrinks under it (an
// atom named there that is closed by then is passed over: raising its bond
// would carry it past its octet).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/io.hpp"
#include "main/runtime/units.hpp"
#include "main/wavefn/lewis.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"

LewisJob lewjob;
lewsrch_blk lewsrch;

namespace {

constexpr double kBondScale = 1.3;
constexpr int kSkeletonTries = 11;
constexpr int kGrowthPasses = 15;
constexpr std::int64_t kMaxChoice = 1000000000;  // RESON's choice code stays below 10^9

constexpr std::int64_t kPow10[11] = {1,      10,      100,      1000,      10000,      100000,
                                     1000000, 10000000, 100000000, 1000000000, 10000000000};

// Output unit of the current search for the warnings of SKELETON and the
// metal step (they have no unit argument); -1 outside LEWIS0.
int warn_unit = -1;
// Atoms already warned about a seventh neighbour entry in this search.
std::array<bool, lewlim::npa + 1> warned7{};

int out_unit() { return warn_unit >= 0 ? warn_unit : iout.iout; }

int partner(int code) { return lew_partner(code, lewsrch.n); }
int order(int code) { return lew_order(code, lewsrch.n); }

void close_atom(int a) {
  auto& s = lewsrch;
  const int p = s.opos(a);
  for (int q = p; q < s.nolist; ++q) {
    s.olist(q) = s.olist(q + 1);
    s.opos(s.olist(q)) = q;
  }
  s.nolist -= 1;
  s.opos(a) = 0;
}

void reopen_atom(int b) {
  auto& s = lewsrch;
  s.nolist += 1;
  s.olist(s.nolist) = b;
  s.opos(b) = s.nolist;
}

// Counts one electron on atom a and closes it when it reaches its target.
void count_on(int a) {
  auto& s = lewsrch;
  s.ecnt(a) += 1;
  if (s.opos(a) != 0 && s.ecnt(a) >= s.octet(a)) close_atom(a);
}

// Appends the single bond a-b to both lists and counts it; a full list of
// either atom (six entries) takes no further bond, with one warning per atom.
void add_bond(int a, int b) {
  auto& s = lewsrch;
  bool full = false;
  for (int x : {a, b}) {
    if (s.nnbr(x) < lewlim::kMaxNbr) continue;
    full = true;
    if (!warned7[std::size_t(x)]) {
      warned7[std::size_t(x)] = true;
      fio::fwrite(out_unit(), "(a,i0,a)", " Warning: atom ", x, " has more than 6 bonds; the rest left out");
    }
  }
  if (full) return;
  s.nnbr(a) += 1;
  s.nbr(a, s.nnbr(a)) = b;
  s.nnbr(b) += 1;
  s.nbr(b, s.nnbr(b)) = a;
  FORMBON(a, s.nnbr(a), 1);
}

double dist2(const LewisAtoms& at, int i, int j) {
  const double dx = at.xyz(i, 1) - at.xyz(j, 1);
  const double dy = at.xyz(i, 2) - at.xyz(j, 2);
  const double dz = at.xyz(i, 3) - at.xyz(j, 3);
  return dx * dx + dy * dy + dz * dz;
}

int bond_order_sum(int a) {
  int bo = 0;
  for (int k = 1; k <= lewsrch.nnbr(a); ++k) bo += order(lewsrch.nbr(a, k));
  return bo;
}

// ---------------------------------------------------------------------------
// The search state that RESON restores before every trial.

struct SavedState {
  FArray<std::int32_t, lewlim::npa> ecnt, opos, olist, nnbr;
  FArray<std::int32_t, lewlim::npa, lewlim::kMaxNbr> nbr;
  int nolist = 0;
};

void save_state(SavedState& v) {
  const auto& s = lewsrch;
  v.ecnt = s.ecnt;
  v.opos = s.opos;
  v.olist = s.olist;
  v.nnbr = s.nnbr;
  v.nbr = s.nbr;
  v.nolist = s.nolist;
}

void restore_state(const SavedState& v) {
  auto& s = lewsrch;
  s.ecnt = v.ecnt;
  s.opos = v.opos;
  s.olist = v.olist;
  s.nnbr = v.nnbr;
  s.nbr = v.nbr;
  s.nolist = v.nolist;
}

int digits_of(std::int64_t c) {
  int d = 1;
  while (c >= 10) {
    c /= 10;
    ++d;
  }
  return d;
}

// ---------------------------------------------------------------------------
// Steps of the pass schedule

// A complete structure from the open list just emptied: counts it and
// stores it; true when the electron test passed.
bool take_structure(int& nfound, LewisJob& job) {
  nfound += 1;
  const int before = nfound;
  DUMPSTR(nfound, job);
  return nfound == before;
}

// Step 3 of a pass: close, store or enumerate.
void close_step(int& nfound, LewisJob& job) {
  BONE();
  if (lewsrch.nolist == 0) {
    if (!take_structure(nfound, job)) RESON(nfound, job);
  } else {
    RESON(nfound, job);
  }
}

// Moves one electron of closed atom b to its terminal neighbour a and
// closes again. True when a structure came out and passed the test.
bool move_and_close(int a, int b, int& nfound, LewisJob& job) {
  auto& s = lewsrch;
  reopen_atom(b);
  s.ecnt(b) -= 1;
  count_on(a);
  BONE();
  if (s.nolist != 0) return false;
  return take_structure(nfound, job);
}

// The one-neighbour step: the k-th open atom with one neighbour entry. True
// when a structure came out and passed the electron test.
bool one_neighbour_step(int k, int& nfound, LewisJob& job) {
  auto& s = lewsrch;
  const int len = s.nolist;
  int seen = 0;
  for (int p = 1; p <= len; ++p) {
    const int a = s.olist(p);
    if (s.nnbr(a) != 1) continue;
    if (++seen < k) continue;
    const int b = partner(s.nbr(a, 1));
    if (s.opos(b) != 0) return false;
    if (s.ecnt(b) > s.octet(b)) {
      FORMBON(a, 1, 2);
      return false;
    }
    return move_and_close(a, b, nfound, job);
  }
  return false;
}

// The terminal step. True when a structure came out and passed the test
// (the cycle then ends).
bool terminal_step(int& nfound, LewisJob& job) {
  auto& s = lewsrch;
  for (int p = 1; p <= s.nolist; ++p) {
    const int a = s.olist(p);
    if (s.nnbr(a) != 1) continue;
    const int b = partner(s.nbr(a, 1));
    if (s.opos(b) != 0) return false;
    if (s.ecnt(b) > s.octet(b)) {
      FORMBON(a, 1, 2);
      return false;
    }
    // b can take one more unit of bond order while its bonds use fewer
    // electrons than it brings.
    if (bond_order_sum(b) < s.nval(b)) return move_and_close(a, b, nfound, job);
  }
  return false;
}

// The metal step: atoms short of their target bond to the nearest excluded
// atoms (the ten nearest within the bonding distance).
void metal_step(const LewisAtoms& at) {
  auto& s = lewsrch;
  const int n = s.n;
  struct Cand {
    int b;
    double d2;
  };
  std::vector<Cand> cand;
  for (int a = 1; a <= n; ++a) {
    if (s.ecnt(a) == 0 || s.ecnt(a) >= s.octet(a)) continue;
    cand.clear();
    for (int b = 1; b <= n; ++b) {
      if (b == a || s.excl(b) != 1 || s.ecnt(b) == 0) continue;
      const double d2 = dist2(at, a, b);
      const double r = kBondScale * (s.wrad(a) + s.wrad(b));
      if (d2 <= r * r) cand.push_back({b, d2});
    }
    std::stable_sort(cand.begin(), cand.end(), [](const Cand& x, const Cand& y) { return x.d2 < y.d2; });
    if (cand.size() > std::size_t(lewlim::kMetalCand)) cand.resize(std::size_t(lewlim::kMetalCand));
    const int rounds = s.octet(a) - s.ecnt(a);
    bool done = false;
    for (int r = 0; r < rounds && !done; ++r) {
      for (const Cand& c : cand) {
        if (s.ecnt(a) == s.octet(a)) {
          done = true;
          break;
        }
        add_bond(a, c.b);
      }
    }
  }
}

// Growth: atoms short of their target, and the excluded atoms among their
// neighbours, get larger bonding radii.
void growth_step() {
  auto& s = lewsrch;
  const double f = sp(1.05);
  for (int a = 1; a <= s.n; ++a) {
    if (s.ecnt(a) >= s.octet(a)) continue;
    s.wrad(a) = s.wrad(a) * f;
    for (int k = 1; k <= s.nnbr(a); ++k) {
      const int b = partner(s.nbr(a, k));
      if (s.excl(b) == 1) s.wrad(b) = s.wrad(b) * f;
    }
  }
}

// One cycle (one charge placement): the pass schedule.
void run_cycle(int& nfound, LewisJob& job) {
  auto& s = lewsrch;
  const LewisAtoms& at = job.at;
  const int n = at.n;
  const int start = nfound;
  enum class Step { Restart, Skeleton, Close, Check };
  Step step = Step::Restart;
  s.npass = 0;
  for (;;) {
    if (step == Step::Restart)
      for (int a = 1; a <= n; ++a) s.wrad(a) = at.covrad(a);
    if (step == Step::Restart || step == Step::Skeleton) SKELETON(at);
    if (step != Step::Check) close_step(nfound, job);

    if (s.npass < 2 && nfound > start) return;
    s.npass += 1;
    const int p = s.npass;
    if (p == 1 || (p < 2 * n && p % 2 == 1)) {
      step = Step::Restart;
    } else if (p < 2 * n) {
      step = one_neighbour_step(p / 2, nfound, job) ? Step::Check : Step::Close;
    } else if (p < 3 * n) {
      if (s.nolist > 0 && terminal_step(nfound, job)) return;
      step = Step::Close;
    } else if (p == 3 * n && nfound == start) {
      metal_step(at);
      step = Step::Close;
    } else if (p > 3 * n && p < 3 * n + kGrowthPasses && nfound == start) {
      growth_step();
      step = Step::Skeleton;
    } else {
      return;
    }
  }
}

void write_scratch(std::string_view layout, const fio::Items& items, std::string_view subr) {
  int ios = 0;
  fio::write(punit::iolewscr, layout, items, &ios);
  if (ios != 0) WRERROR(punit::iolewscr, subr);
}

[[noreturn]] void store_full(int newlew, int index) {
  const int u = iout.iout;
  GIVEUP();
  fio::lwrite(u, " Time to increase parameter lewmx");
  fio::lwrite(u, " Newlew = ", newlew);
  fio::lwrite(u, " Lewmx  = ", lewlim::lewmx);
  fio::lwrite(u, " Nilew      = ", index);
  fio::lwrite(u, " Npa*Lewmx  = ", lewlim::kRecords);
  SPLAT();
}

}  // namespace

// ---------------------------------------------------------------------------

void GETNOVAL(const LewisAtoms& at) {
  auto& s = lewsrch;
  s.n = at.n;
  for (int a = 1; a <= at.n; ++a) {
    const int z = at.iz(a);
    s.excl(a) = 0;
    if (z <= 2) {
      s.nval(a) = z;
      s.octet(a) = 2;
      s.maxel(a) = 2;
    } else if (z <= 18) {
      int g = (z - 2) % 8;
      if (g == 0) g = 8;
      s.nval(a) = g;
      s.octet(a) = 8;
      s.maxel(a) = z < 11 ? 8 : 2 * g;
      if (g < 3) {
        s.octet(a) = 2 * g;
        s.maxel(a) = 2 * g;
      }
      if (g == 3 && s.npass == 1) s.octet(a) = 6;
    } else {
      const int r = z - 18 * ((z - 18) / 18);
      const int t = r - 18;
      if (t < 13) {
        s.nval(a) = t;
        if (t < 3) {
          s.octet(a) = 2 * t;
          s.maxel(a) = 2 * t;
        } else {
          s.octet(a) = 0;
          s.maxel(a) = 18;
          s.excl(a) = 1;
        }
      } else {
        s.nval(a) = r - 28;
        s.octet(a) = 8;
        s.maxel(a) = 2 * s.nval(a);
      }
    }
    if (at.iformal(a) != 999) s.nval(a) -= at.iformal(a);
    if (s.nval(a) < 0) {
      const int u = iout.iout;
      GIVEUP();
      fio::lwrite(u, " Negative number of valence electrons");
      fio::lwrite(u, " found for atom ", a);
      SPLAT();
    }
  }
}

void SKELETON(const LewisAtoms& at) {
  auto& s = lewsrch;
  const int n = at.n;
  GETNOVAL(at);
  const double scale2 = kBondScale * kBondScale;
  const double f = sp(0.95);
  for (int attempt = 1; attempt <= kSkeletonTries; ++attempt) {
    for (int a = 1; a <= n; ++a) {
      s.ecnt(a) = s.nval(a);
      s.olist(a) = a;
      s.opos(a) = a;
      s.nnbr(a) = 0;
    }
    s.nolist = n;
    for (int a = 1; a <= n; ++a)
      if (s.excl(a) == 1) close_atom(a);
    for (int i = 1; i <= s.nqpos; ++i) s.ecnt(s.iqpos(i)) -= s.iqsign;
    for (int i = 2; i <= n; ++i) {
      if (s.excl(i) == 1) continue;
      for (int j = 1; j < i; ++j) {
        if (s.excl(j) == 1) continue;
        const double rs = s.wrad(i) + s.wrad(j);
        if (dist2(at, i, j) <= scale2 * (rs * rs) && s.ecnt(i) != 0 && s.ecnt(j) != 0) add_bond(i, j);
      }
    }
    if (attempt == kSkeletonTries) break;
    bool over = false;
    for (int a = 1; a <= n; ++a) {
      if (s.ecnt(a) > s.maxel(a)) {
        over = true;
        s.wrad(a) = s.wrad(a) * f;
      }
    }
    if (!over) break;
  }
}

void FORMBON(int a, int k, int mode) {
  auto& s = lewsrch;
  const int step = s.n + 1;
  const int b = partner(s.nbr(a, k));
  if (mode == 2) {
    s.nbr(a, k) += step;
    for (int m = 1; m <= s.nnbr(b); ++m)
      if (partner(s.nbr(b, m)) == a) s.nbr(b, m) += step;
  }
  count_on(a);
  count_on(b);
}

void BONE() {
  auto& s = lewsrch;
  const int len = s.nolist;
  for (int p = 1; p <= len; ++p) {
    const int a = s.olist(p);
    if (s.opos(a) == 0) continue;  // a closed atom left in a slot past the end
    int open = 0, slot = 0;
    for (int k = 1; k <= s.nnbr(a); ++k) {
      if (s.opos(partner(s.nbr(a, k))) != 0) {
        ++open;
        slot = k;
      }
    }
    if (open == 1) FORMBON(a, slot, 2);
  }
}

void RESON(int& nfound, LewisJob& job) {
  auto& s = lewsrch;
  static SavedState saved;  // large; one search at a time
  save_state(saved);
  // Open neighbours of the first open atom: the choices of the first level.
  int first_choices = 0;
  {
    const int a = s.olist(1);
    for (int k = 1; k <= s.nnbr(a); ++k)
      if (s.opos(partner(s.nbr(a, k))) != 0) ++first_choices;
  }
  std::int64_t c = 1;
  int d = 0;
  for (;;) {
    bool complete = false, ran_out = false;
    for (int j = 0; j <= d && !complete && !ran_out; ++j) {
      const int digit = int((c / kPow10[j]) % 10);
      if (digit == 0) continue;
      const int a = s.olist(1);
      int count = 0, slot = 0;
      for (int k = 1; k <= s.nnbr(a); ++k) {
        if (s.opos(partner(s.nbr(a, k))) != 0 && ++count == digit) {
          slot = k;
          break;
        }
      }
      if (slot == 0) {
        ran_out = true;
        break;
      }
      FORMBON(a, slot, 2);
      BONE();
      if (s.nolist == 0) {
        nfound += 1;
        DUMPSTR(nfound, job);
        c += kPow10[d];
        complete = true;
      }
    }
    if (ran_out) {
      if (c < 10 || d == 0) return;
      c = c % kPow10[d] + kPow10[d - 1];
      d -= 1;
    } else if (!complete) {
      const int l = digits_of(c) - 1;
      if (l + 1 >= 9) return;  // a tenth digit would be needed
      c += kPow10[l + 1];
      d = l + 1;
      if (c % 10 > first_choices) return;
    }
    if (c >= kMaxChoice) return;
    restore_state(saved);
  }
}

void FIXTM() {
  auto& s = lewsrch;
  for (int a = 1; a <= s.n; ++a) {
    if (s.excl(a) != 1) continue;
    while (s.nnbr(a) > 0) {
      const int b = partner(s.nbr(a, 1));
      int m = 0;
      for (int q = 1; q <= s.nnbr(b); ++q) {
        if (partner(s.nbr(b, q)) == a) {
          m = q;
          break;
        }
      }
      if (m == 0) break;
      // Delete slot 1 of a and slot m of b; a pair of an atom with itself
      // cannot occur.
      for (int q = 1; q < s.nnbr(a); ++q) s.nbr(a, q) = s.nbr(a, q + 1);
      s.nnbr(a) -= 1;
      for (int q = m; q < s.nnbr(b); ++q) s.nbr(b, q) = s.nbr(b, q + 1);
      s.nnbr(b) -= 1;
      if (s.excl(b) == 1) {
        s.ecnt(a) -= 1;
        s.ecnt(b) -= 1;
      } else {
        s.ecnt(a) -= 2;
      }
    }
  }
}

void DUMPSTR(int& nfound, LewisJob& job) {
  auto& s = lewsrch;
  const int n = s.n;
  FIXTM();
  for (int a = 1; a <= n; ++a) {
    if (s.ecnt(a) > s.maxel(a)) {
      nfound -= 1;
      return;
    }
  }
  const int newlew = job.nlewis + 1;
  const int base = s.lewbeg(job.nlewis + 1);
  if (newlew > lewlim::lewmx) store_full(newlew, base);

  int e = base;  // last entry written
  auto put = [&](int x, int y, int z) {
    e += 1;
    if (e > lewlim::kRecords) store_full(newlew, e);
    s.lewrec(1, e) = x;
    s.lewrec(2, e) = y;
    s.lewrec(3, e) = z;
  };
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= s.nnbr(i); ++k) {
      const int j = partner(s.nbr(i, k));
      if (i < j) put(i, j, order(s.nbr(i, k)));
    }
  const int nb = e - base;
  for (int a = 1; a <= n; ++a) {
    const int bo = bond_order_sum(a);
    const int el = s.ecnt(a) - 2 * bo;
    const int lp = el / 2;
    int fc = s.nval(a) - el - bo;
    if (job.at.iformal(a) != 999) fc += job.at.iformal(a);
    if (fc != 0 || lp > 0) put(a, lp, fc);
  }
  const int na = e - base - nb;

  for (int t = 1; t <= job.nlewis; ++t) {
    if (s.nlewbond(t) != nb || s.nlewatom(t) != na) continue;
    const int b0 = s.lewbeg(t);
    bool same = true;
    for (int r = 1; r <= nb + na && same; ++r)
      for (int f = 1; f <= 3; ++f)
        if (s.lewrec(f, b0 + r) != s.lewrec(f, base + r)) {
          same = false;
          break;
        }
    if (same) return;
  }
  job.nlewis = newlew;
  s.nlewbond(newlew) = nb;
  s.nlewatom(newlew) = na;
  s.lewbeg(newlew + 1) = base + nb + na + 1;
  LEWDOUT(job);
}

void LEWDOUT(LewisJob& job) {
  auto& s = lewsrch;
  const int u = job.iout;
  const int num = job.nlewis;
  const bool show = job.lewstr == 0 || job.lewstr == num;
  const int b0 = s.lewbeg(num);
  const int nb = s.nlewbond(num);
  const int na = s.nlewatom(num);
  const auto& at = job.at;

  write_scratch("(a10,i5)", fio::Items("structure ", num), "lewdout");
  if (show) {
    fio::write_record(u, "");
    fio::fwrite(u, "(a,i3)", "  Structure number:", num);
  }
  for (int r = b0 + 1; r <= b0 + nb; ++r)
    write_scratch("(a10,i5,3x,a10,i5,3x,a10,i5)",
                  fio::Items("atom_a    ", at.itab(s.lewrec(1, r)), "atom_b    ", at.itab(s.lewrec(2, r)),
                             "bond_order", s.lewrec(3, r)),
                  "lewdout");
  if (show && nb > 0) {
    fio::write_record(u, "");
    fio::write_record(u, "  Bonding information:");
    fio::write_record(u, "    - means single bond, = means double , % means triple");
    for (int r = b0 + 1; r <= b0 + nb; ++r) {
      const int o = s.lewrec(3, r);
      const char* sym = o == 1 ? "-" : o == 2 ? "=" : o == 3 ? "%" : "?";
      fio::fwrite(u, "(3x,a4,a1,1x,a4)", at.label(s.lewrec(1, r)), sym, at.label(s.lewrec(2, r)));
    }
  }
  for (int r = b0 + nb + 1; r <= b0 + nb + na; ++r)
    write_scratch("(a10,i5,3x,a10,i5,3x,a10,i5)",
                  fio::Items("atom      ", at.itab(s.lewrec(1, r)), "lone_pair ", s.lewrec(2, r), "charge    ",
                             s.lewrec(3, r)),
                  "lewdout");
  if (show && na > 0) {
    fio::write_record(u, "");
    fio::write_record(u, "           # Lone     Formal");
    fio::write_record(u, "  Atom     Pairs      Charge");
    for (int r = b0 + nb + 1; r <= b0 + nb + na; ++r)
      fio::fwrite(u, "(3x,a4,2x,i5,6x,i5)", at.label(s.lewrec(1, r)), s.lewrec(2, r), s.lewrec(3, r));
  }
  write_scratch("(a10)", fio::Items("next      "), "lewdout");
  if (job.ivanset == 1 && job.lewstr == num && job.nostr == 0) VDWTYPE(job.at, u);
}

void LEWIS0(LewisJob& job) {
  auto& s = lewsrch;
  const int u = job.iout;
  const int n = job.at.n;
  warn_unit = u;
  warned7.fill(false);
  s.n = n;

  double t1 = 0.0, t2 = 0.0;
  TIME1(t1, t2);
  READRAD(job.isect, u, job.at, job.bohr);
  READTYPES(job.isect, u);

  fio::lwrite(u, " Lewis dot structure information:");
  if (job.lewstr != 0) fio::lwrite(u, "    only generating structure ", job.lewstr);

  int nfound = 0;
  job.nlewis = 0;
  job.nostr = 0;
  s.lewbeg(1) = 0;

  bool given = false;
  int qsum = 0;
  for (int a = 1; a <= n; ++a) {
    if (job.at.iformal(a) == 999) continue;
    given = true;
    qsum += job.at.iformal(a);
  }
  s.nqpos = 0;
  s.iqsign = 0;
  if (given) {
    if (qsum != job.molchg) {
      fio::lwrite(u, "  WARNING: formal charges don't add up to");
      fio::lwrite(u, "  WARNING: molecular charge");
      fio::lwrite(u, "  iqtot is ", qsum, " mulchg is ", job.molchg);
    }
  } else if (job.molchg != 0) {
    s.nqpos = std::abs(job.molchg);
    s.iqsign = job.molchg > 0 ? 1 : -1;
    if (s.nqpos > lewlim::kMaxCharge) {
      fio::lwrite(u, "  molecular charge is too big ");
      fio::lwrite(u, "  allowed range is [-20,20]");
      s.nqpos = 0;
      warn_unit = -1;
      return;
    }
    for (int i = 1; i <= s.nqpos; ++i) s.iqpos(i) = 1;
  }

  for (;;) {
    run_cycle(nfound, job);
    if (s.nqpos == 0) break;
    int i = 1;
    while (i <= s.nqpos && s.iqpos(i) >= n) ++i;
    if (i > s.nqpos) break;
    const int next = s.iqpos(i) + 1;
    for (int q = 1; q <= i; ++q) s.iqpos(q) = next;
  }

  if (nfound == 0) {
    fio::write_record(u, "");
    fio::lwrite(u, "  --------- WARNING ----------");
    fio::lwrite(u, "  Some atoms in this structure probably do not");
    fio::lwrite(u, "  satisfy the octet rule (or other criteria).");
    if (job.ivanset == 1) {
      fio::lwrite(u, "  Therefore the van der Waals radii for the");
      fio::lwrite(u, "  dielectric continuum boundary will not be");
      fio::lwrite(u, "  assigned by functional group and no first");
      fio::lwrite(u, "  shell correction factor will be computed.");
    }
    fio::write_record(u, "");
    job.nostr = 1;
    DUMPSTR(nfound, job);
  }
  TIME2(t1, t2, " lewis-dot");
  warn_unit = -1;
}

void LEWIS() {
  // The ring table and the atom codes are filled again by the typing of the
  // chosen structure; without it the prefactors see no codes and no rings.
  ringtab.nring = 0;
  for (auto& v : ringtab.ringat) v = 0;
  for (auto& v : ringtab.ringsz) v = 0;
  lewtyp = lewtyp_blk{};

  LewisJob& job = lewjob;
  job = LewisJob{};
  LewisAtoms& at = job.at;
  for (int i = 1; i <= molsize.natom; ++i) {
    if (atomtab.iatnuc(i) != 1) continue;
    const int a = ++at.n;
    for (int k = 1; k <= 3; ++k) at.xyz(a, k) = atomtab.xyz(i, k);
    at.label(a) = atlabel.atlab(i);
    at.itab(a) = i;
    at.iz(a) = atomtab.iatno(i);
    at.iformal(a) = atinfo.iformal(i);
    at.vdwrad(a) = atprop.vdw(i);
    at.covrad(a) = atprop.cov(i);
  }
  job.molchg = paircnt.molchg;
  job.bohr = convfac.bohr;
  job.isect = taskflg.idft != 0 ? 3 : taskflg.mp2 > 0 ? 2 : 1;
  job.iout = iout.iout;
  job.lewstr = methflg.lewstr;
  job.ivanset = methflg.ivanset;
  const int u = job.iout;

  FArray<double, lewlim::npa> pref;
  if (at.n > 0) {
    LEWIS0(job);
    if (job.nostr == 1) kw111.isurf = 0;
    if (kw111.isurf == 1) DGSAPRE(at, pref);
  }
  methflg.nlewis = job.nlewis;

  write_scratch("(a10)", fio::Items("end       "), "lewis");

  if (job.ivanset > 0) {
    fio::write_record(u, "");
    fio::lwrite(u, " van der Waals radii (in A):");
    fio::write_record(u, "");
    for (int a = 1; a <= at.n; ++a) fio::fwrite(u, "(3x,a4,f9.3)", at.label(a), at.vdwrad(a) * job.bohr);
    fio::write_record(u, "");
    fio::write_record(u, "");
  }
  for (int a = 1; a <= at.n; ++a) atprop.vdw(at.itab(a)) = at.vdwrad(a);
  for (int i = 0; i <= molsize.natom; ++i) solvset.solvpref(i) = 0.0;
  if (kw111.isurf == 1)
    for (int a = 1; a <= at.n; ++a) solvset.solvpref(at.itab(a)) = pref(a);

  fio::lwrite(u, " Number of Lewis structures found: ", job.nlewis);
  if (job.nlewis > 1 && (kw111.isurf > 0 || methflg.igvball > 0 || job.ivanset > 0)) {
    fio::write_record(u, "");
    fio::lwrite(u, "  Warning: more than one Lewis structure found.");
    fio::lwrite(u, "  You can select another structure by using keyword lewstr.");
  }
}
