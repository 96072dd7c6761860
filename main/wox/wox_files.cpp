// The CI work files. Every vector of CSF length lives in one of seven
// direct-access units (opened by IOWOX3) in one of three layouts:
//   plain       reclen CSFs a record, one value each (units 75, 52, 54);
//   two-vector  reclen/nsubv CSFs a record, nsubv values each (76, 51);
//   five-slot   reclen/maxsub CSFs a record, maxsub values each (77, 53).
// Value v of the i-th CSF of a record sits at (i-1) width + v. The last
// record is written with only the values of its CSFs; the file layer pads
// it with zeros to the record length, so every record reads back whole.
//
// The record primitives do no checks of their own: a failed transfer, or a
// read of a record beyond the end of the file, ends the run with the file
// layer's message.
#include "main/wox/wox_files.hpp"

#include <algorithm>
#include <cstddef>

#include "main/blocks/runtime.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"
#include "main/wox/wox_state.hpp"

BlockCount block_count(int ncsf, int per) {
  BlockCount b{};
  b.per = per;
  b.q = ncsf / per;
  b.r = ncsf - b.q * per;
  b.nrec = b.q == 0 ? 1 : b.q + (b.r > 0 ? 1 : 0);
  b.last = b.r > 0 ? b.r : per;
  return b;
}

namespace {

// A count below 0 transfers nothing.
std::size_t bytes_of(int n, std::size_t size) { return n > 0 ? std::size_t(n) * size : 0; }

// One layout of the vector files: `width` values per CSF.
struct Layout {
  int width;
  BlockCount b;
  // CSFs held by record k.
  int csfs(int k) const { return k < b.nrec ? b.per : b.last; }
  // Values written in record k.
  int values(int k) const { return width * csfs(k); }
};

Layout plain_layout() { return {1, block_count(ciconf.ncsf, civec.reclen)}; }
Layout vector_layout(int count) { return {count, block_count(ciconf.ncsf, civec.reclen / count)}; }
Layout five_slot_layout() { return {civec.maxsub, block_count(ciconf.ncsf, civec.reclen / civec.maxsub)}; }

// Writes records 1..nrec of the unit from buf (zeros): `full` values in
// each record but the last, `last` values in the last.
void clear_records(int unit, const double* buf, int nrec, int full, int last) {
  for (int k = 1; k <= nrec; ++k) DWRITE(unit, buf, k < nrec ? full : last, k);
}

}  // namespace

void IREAD(int unit, std::int32_t* a, int n, int rec) { fio::dread(unit, rec, a, bytes_of(n, sizeof *a)); }

void IWRITED(int unit, const std::int32_t* a, int n, int rec) { fio::dwrite(unit, rec, a, bytes_of(n, sizeof *a)); }

void DREAD(int unit, double* a, int n, int rec) { fio::dread(unit, rec, a, bytes_of(n, sizeof *a)); }

void DWRITE(int unit, const double* a, int n, int rec) { fio::dwrite(unit, rec, a, bytes_of(n, sizeof *a)); }

void IWRITE(int unit, const std::int32_t* a, int n) { fio::uwrite(unit, a, bytes_of(n, sizeof *a)); }

// As a Fortran READ of n integers: a shorter record ends the run, the rest
// of a longer one is skipped.
void IREADO(int unit, std::int32_t* a, int n) { fio::uread(unit, a, bytes_of(n, sizeof *a)); }

void ZEROHII(int ncsf, int reclen, double* buf) {
  std::fill_n(buf, reclen, 0.0);
  const BlockCount b = block_count(ncsf, reclen);
  clear_records(punit::iohdiag, buf, b.nrec, reclen, b.last);
}

void ZEROMAT(int n, double* a) {
  if (n > 0) std::fill_n(a, std::size_t(n) * std::size_t(n), 0.0);
}

// The sigma file of the pass: unit 51 (nsubv vectors) after a start or a
// restart, else unit 52 (the newest vector). It is cleared over as many
// records as the five-slot layout has, which covers either layout; the
// first pass (3) clears the subspace sigma file 53 too.
void ZEROSIG(int pass, double* buf) {
  const int reclen = civec.reclen;
  const bool all = civec.resetflag == 1;
  const int unit = all ? punit::iosigv : punit::iosig1;
  const int count = all ? civec.nsubv : 1;
  const Layout five = five_slot_layout();
  std::fill_n(buf, reclen, 0.0);
  clear_records(unit, buf, five.b.nrec, reclen, count * five.b.last);
  if (pass == 3) clear_records(punit::iosig5, buf, five.b.nrec, reclen, five.values(five.b.nrec));
}

// The start-space index list on unit 75: CSF I holds I for I <= 300 and 0
// beyond, so the start space is the first min(ncsf, 300) CSFs.
void SORTFAST(double* buf) {
  constexpr int nsmall = 300;
  const int reclen = civec.reclen;
  if (reclen < nsmall) {
    DIE("LNHII  LT NSMALL IN SORTFAST");
  }
  const Layout plain = plain_layout();
  for (int i = 1; i <= reclen; ++i) buf[i - 1] = i <= nsmall ? double(i) : 0.0;
  DWRITE(punit::iovec1, buf, plain.values(1), 1);
  if (plain.b.nrec > 1) {
    std::fill_n(buf, nsmall, 0.0);
    for (int k = 2; k <= plain.b.nrec; ++k) DWRITE(punit::iovec1, buf, plain.values(k), k);
  }
}

// Copies the sigma vectors of the pass into the subspace sigma file 53,
// record by record: after a start or a restart the nsubv vectors of unit 51
// into slots 1..nsubv, else the single vector of unit 52 into slot nbasis.
// The other slots keep what they held.
void SIGFILL(double* dst, double* src) {
  const bool all = civec.resetflag == 1;
  const int unit = all ? punit::iosigv : punit::iosig1;
  const int count = all ? civec.nsubv : 1;
  const Layout five = five_slot_layout();
  const Layout from = vector_layout(count);
  int srec = 0, left = 0, place = 0;  // source record, CSFs left in it, place of the CSF
  for (int k = 1; k <= five.b.nrec; ++k) {
    const int n = five.csfs(k);
    DREAD(punit::iosig5, dst, five.values(k), k);
    for (int i = 0; i < n; ++i) {
      if (left == 0) {
        ++srec;
        DREAD(unit, src, from.values(srec), srec);
        left = from.csfs(srec);
        place = 0;
      }
      double* to = dst + std::size_t(i) * five.width;
      const double* at = src + std::size_t(place) * count;
      if (all) {
        std::copy_n(at, civec.nsubv, to);
      } else {
        to[civec.nbasis - 1] = at[0];
      }
      ++place;
      --left;
    }
    DWRITE(punit::iosig5, dst, five.values(k), k);
  }
}

// Expands the start-space eigenvectors over all CSFs: CSF I with index k on
// unit 75 gets evec(k, v) as value v in the two-vector file 76 and in slot v
// of the five-slot file 77, for v = 1..nsubv; CSFs outside the start space
// (index 0) get 0. Each record is written when its last CSF is placed.
void CVECWRT0(double* buf, double* out2, double* out5, const double* evec) {
  constexpr int ld = 300;  // leading dimension of evec
  const int reclen = civec.reclen;
  const int nsubv = civec.nsubv;
  std::fill_n(out2, reclen, 0.0);
  std::fill_n(out5, reclen, 0.0);
  const Layout plain = plain_layout();
  const Layout two = vector_layout(nsubv);
  const Layout five = five_slot_layout();
  int rec2 = 1, rec5 = 1, at2 = 0, at5 = 0;  // records being filled, CSFs placed in them
  for (int k = 1; k <= plain.b.nrec; ++k) {
    const int n = plain.csfs(k);
    DREAD(punit::iovec1, buf, n, k);
    for (int i = 0; i < n; ++i) {
      if (buf[i] != 0.0) {
        const int index = int(buf[i]);
        for (int v = 1; v <= nsubv; ++v) {
          const double x = evec[std::size_t(index - 1) + std::size_t(ld) * std::size_t(v - 1)];
          out2[std::size_t(at2) * two.width + (v - 1)] = x;
          out5[std::size_t(at5) * five.width + (v - 1)] = x;
        }
      }
      if (++at2 == two.csfs(rec2)) {
        DWRITE(punit::iovec2, out2, two.values(rec2), rec2);
        std::fill_n(out2, reclen, 0.0);
        ++rec2;
        at2 = 0;
      }
      if (++at5 == five.csfs(rec5)) {
        DWRITE(punit::iovec5, out5, five.values(rec5), rec5);
        std::fill_n(out5, reclen, 0.0);
        ++rec5;
        at5 = 0;
      }
    }
  }
}
