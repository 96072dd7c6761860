// The spin coupling array srs.
//
// The spin-function records of unit 57 are read back whole (headers, slot
// codes and coefficients of every term). For every pair of records and every
// pair of slots (j < i) whose other slots can agree, srs(kl, cc, q) is the
// matrix element of the two-slot spin operator q between the two functions,
// the remaining slots held fixed: a double sum over the terms of both
// records of coefficient x coefficient x spmat, where spmat holds the
// operator elements between products of two slot functions, read from the
// spin-permutation data (unit 56, spinperm.dat).
//
// Contents of unit 57 that would index outside the tables or srs (a record
// without terms, a CSF number outside 1..nsefrec, a slot code outside its
// range) end the run as a failed read of that unit.
#include "main/wox/wox_nmrs.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"
#include "main/wox/wox_state.hpp"

namespace {

constexpr int kRecords = woxlim::nsfmx;      // spin-function records
constexpr int kTerms = woxlim::mxsefterm;    // terms of all records
constexpr int kCodes = 10;                   // slot codes of one term (nslot + nodd)
constexpr int kMaxSlots = 7;                 // slots of srs: kl = i(i-1)/2 + j <= 27 < 28
constexpr const char* kElementLayout = "(i1,4i3,f20.15)";

// The records of unit 57 and their terms.
struct SefTables {
  FArray<std::int32_t, kRecords> icsfr, ntermr, ioffr, nclr, iconfr;
  FArray<std::int32_t, kTerms, kCodes> ispat;
  FArray<double, kTerms> trmcof;
};
SefTables sef;

// spmat(q, b, c, d, e): operator q between the product with codes b (lower
// slot), c (higher slot) and the product with codes d, e, laid out as a
// column-major (4, 4, 6, 4, 6) table.
struct SpinPerm {
  FArray<double, 4 * 4 * 6 * 4 * 6> a;
  double& operator()(int q, int b, int c, int d, int e) {
    VYR_BOUNDS("spmat q", q, 1, 4);
    VYR_BOUNDS("spmat b", b, 1, 4);
    VYR_BOUNDS("spmat c", c, 1, 6);
    VYR_BOUNDS("spmat d", d, 1, 4);
    VYR_BOUNDS("spmat e", e, 1, 6);
    return a(q + 4 * ((b - 1) + 4 * ((c - 1) + 6 * ((d - 1) + 4 * (e - 1)))));
  }
};
SpinPerm spmat;

[[noreturn]] void bad_record(int r, const std::string& what) {
  fio::io_fatal(punit::iosef, "read", "spin-function record " + std::to_string(r) + ": " + what);
}

// Reads the nsefrec records of unit 57 into sef.
void read_records(int nsefrec, int nslot, int nslt2) {
  int nterms = 0;
  for (int r = 1; r <= nsefrec; ++r) {
    std::int32_t irec = 0, nt = 0, ncl = 0, iconf = 0, icsf = 0;
    fio::read(punit::iosef, "(5i5)", fio::Targets(irec, nt, ncl, iconf, icsf));
    if (nt < 1) bad_record(r, "no terms");
    if (icsf < 1 || icsf > nsefrec)
      bad_record(r, "CSF number " + std::to_string(icsf) + " outside 1.." + std::to_string(nsefrec));
    if (nterms + nt > kTerms) {
      DIE("NMRS: no room for more sef terms ");
    }
    sef.icsfr(r) = icsf;
    sef.ntermr(r) = nt;
    sef.ioffr(r) = nterms;
    sef.nclr(r) = ncl;
    sef.iconfr(r) = iconf;
    for (int k = 1; k <= nt; ++k) {
      const int t = nterms + k;
      std::vector<std::int32_t> codes(std::size_t(nslt2), 0);
      fio::Targets row;
      for (std::int32_t& c : codes) row.add(c);
      fio::read(punit::iosef, "(100i5)", row);
      for (int l = 1; l <= nslt2; ++l) {
        const int c = codes[std::size_t(l - 1)];
        // Pair slots carry codes 1..4, the odd electron (slot nslot + 1) 5 or 6.
        const bool ok = l <= nslot ? (c >= 1 && c <= 4) : (c == 5 || c == 6);
        if (!ok) bad_record(r, "slot code " + std::to_string(c) + " of slot " + std::to_string(l));
        sef.ispat(t, l) = c;
      }
      fio::read(punit::iosef, "(d20.10)", fio::Targets(sef.trmcof(t)));
    }
    nterms += nt;
  }
}

// lsrs of the record pair (r1, r2), r2 < r1, for the slot pair (i, j): the
// first terms must have singlet slots (code 1) in the same places outside
// i and j.
bool connected(int r1, int r2, int i, int j, int nslot) {
  const int t1 = sef.ioffr(r1) + 1, t2 = sef.ioffr(r2) + 1;
  int n1 = 0, n2 = 0;
  for (int l = 1; l <= nslot; ++l) {
    if (l == i || l == j) continue;
    n1 += sef.ispat(t1, l) == 1;
    n2 += sef.ispat(t2, l) == 1;
  }
  if (n1 != n2) return false;
  for (int l = 1; l <= nslot; ++l) {
    if (l == i || l == j) continue;
    if (sef.ispat(t1, l) == 1 && sef.ispat(t2, l) != 1) return false;
  }
  return true;
}

bool blank(const std::string& rec) { return rec.find_first_not_of(" \t") == std::string::npos; }

// Connects unit 56 to the existing spinperm.dat (a connected unit is read
// again from its start).
void open_spinperm() {
  if (fio::is_open(punit::iospin)) {
    fio::rewind(punit::iospin);
    return;
  }
  fio::OpenSpec conn;
  conn.status = fio::Status::Old;
  int ios = 0;
  fio::open(punit::iospin, conn, &ios);
  if (ios != 0) OPERROR2("spinperm.dat", "nmrs", ios);
}

// Reads spinperm.dat into spmat: one element per line, blank lines skipped,
// a later line for the same indices replacing an earlier one.
void read_spinperm() {
  for (double& x : spmat.a) x = 0.0;
  open_spinperm();
  std::int32_t gq = 0, gb = 0, gc = 0, gd = 0, ge = 0;  // the last good line
  double gv = 0.0;
  auto read_error = [&]() {
    GIVEUP();
    fio::lwrite(iout.iout, "NMRSNEWC: error reading spinperm.dat");
    fio::lwrite(iout.iout, "NMRSNEWC: last good line read was");
    fio::fwrite(iout.iout, kElementLayout, gq, gb, gc, gd, ge, gv);
    SPLAT();
  };
  std::string rec;
  for (int line = 1;; ++line) {
    int ios = 0;
    fio::read_record(punit::iospin, rec, &ios);
    if (ios == fio::kEnd) break;
    if (ios != 0) read_error();
    if (blank(rec)) continue;
    std::int32_t q = 0, b = 0, c = 0, d = 0, e = 0;
    double v = 0.0;
    if (fio::read_text(rec, kElementLayout, fio::Targets(q, b, c, d, e, v)) != 0) read_error();
    if (q < 1 || q > 4 || b < 1 || b > 4 || c < 1 || c > 6 || d < 1 || d > 4 || e < 1 || e > 6) {
      GIVEUP();
      fio::lwrite(iout.iout, "NMRSNEWC: index out of range in spinperm.dat, line", line);
      fio::lwrite(iout.iout, rec);
      SPLAT();
    }
    spmat(q, b, c, d, e) = v;
    gq = q, gb = b, gc = c, gd = d, ge = e;
    gv = v;
  }
  bool any = false;
  for (double x : spmat.a) any = any || x != 0.0;
  if (!any) {
    DIE("NMRSNEWC: no matrix elements in spinperm.dat");
  }
}

}  // namespace

void NMRS(int maxexc, int nslot, int nodd, int nsefrec, double* srs) {
  (void)maxexc;
  if (nsefrec > kRecords) {
    GIVEUP();
    fio::fwrite(iout.iout, "(a,i4,a,i4)", "NMRS: Too many spin eigenfns in ref space: ", nsefrec);
    fio::fwrite(iout.iout, "(a,i4,a,i4)", "(maximum allowed is ", kRecords, " (nsfmx))");
    SPLAT();
  }
  const int nslt2 = nslot + nodd;
  if (nslt2 > kMaxSlots) {
    GIVEUP();
    fio::fwrite(iout.iout, "(a,i4,a,i4)", "NMRS: too many slots for srs: ", nslt2);
    fio::fwrite(iout.iout, "(a,i4,a,i4)", "(maximum allowed is ", kMaxSlots, ")");
    SPLAT();
  }
  const int ntri = nsefrec * (nsefrec + 1) / 2;
  if (spintab.ntri == 0) spintab.ntri = ntri;
  if (spintab.ntri != ntri) {
    GIVEUP();
    fio::lwrite(iout.iout, "NMRS: srs is sized for ntri", spintab.ntri, "but nsefrec", nsefrec, "needs", ntri);
    SPLAT();
  }

  fio::rewind(punit::iosef);
  read_records(nsefrec, nslot, nslt2 < 0 ? 0 : nslt2);

  if (nslot <= 2) {
    DIE("NWOX LE 2");
  }

  // Connection flags per (record pair, slot pair); kl = i(i-1)/2 + j stays
  // below the nslt2(nslt2+1)/2 of a packed triangle.
  const int nkl = nslt2 * (nslt2 + 1) / 2;
  std::vector<std::uint8_t> lsrs(std::size_t(ntri) * std::size_t(nkl), 0);
  auto flag = [&](int rr, int kl) -> std::uint8_t& {
    return lsrs[std::size_t(rr - 1) + std::size_t(ntri) * std::size_t(kl - 1)];
  };
  for (int i = 2; i <= nslt2; ++i)
    for (int j = 1; j < i; ++j) {
      const int kl = i * (i - 1) / 2 + j;
      for (int r1 = 1; r1 <= nsefrec; ++r1)
        for (int r2 = 1; r2 <= r1; ++r2) flag(r1 * (r1 - 1) / 2 + r2, kl) = r1 == r2 || connected(r1, r2, i, j, nslot);
    }

  read_spinperm();

  for (int i = 2; i <= nslt2; ++i)
    for (int j = 1; j < i; ++j) {
      const int kl = i * (i - 1) / 2 + j;
      for (int r1 = 1; r1 <= nsefrec; ++r1)
        for (int r2 = 1; r2 <= r1; ++r2) {
          if (!flag(r1 * (r1 - 1) / 2 + r2, kl)) continue;
          const int a = sef.icsfr(r1) > sef.icsfr(r2) ? sef.icsfr(r1) : sef.icsfr(r2);
          const int b = sef.icsfr(r1) > sef.icsfr(r2) ? sef.icsfr(r2) : sef.icsfr(r1);
          const int cc = a * (a - 1) / 2 + b;
          const int first1 = sef.ioffr(r1) + 1, last1 = sef.ioffr(r1) + sef.ntermr(r1);
          const int first2 = sef.ioffr(r2) + 1, last2 = sef.ioffr(r2) + sef.ntermr(r2);
          for (int q = 1; q <= 4; ++q) {
            double sum = 0.0;
            for (int t1 = first1; t1 <= last1; ++t1)
              for (int t2 = first2; t2 <= last2; ++t2) {
                const double v = spmat(q, sef.ispat(t2, j), sef.ispat(t2, i), sef.ispat(t1, j), sef.ispat(t1, i));
                if (v == 0.0) continue;
                bool same = true;
                for (int l = 1; l <= nslt2 && same; ++l)
                  if (l != i && l != j) same = sef.ispat(t1, l) == sef.ispat(t2, l);
                if (same) sum = sum + sef.trmcof(t1) * sef.trmcof(t2) * v;
              }
            srs[srs_index(kl, cc, q)] = sum;
          }
        }
    }
}
