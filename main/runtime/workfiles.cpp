// Direct-access work files and the padded record write.
#include "main/runtime/workfiles.hpp"

#include <cstdint>
#include <initializer_list>

#include "main/blocks/basis.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/runtime.hpp"
#include "main/blocks/wavefn.hpp"
#include "main/craylib/craylib.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"

using namespace punit;  // the unit names of every opener below

namespace {

// Counts that the openers without a caller take from settings that neither
// program ever sets: they stay 0.
constexpr std::int64_t kUnsetCount = 0;

// Shared by the checked and unchecked openers, so their files differ only in unit and record
// length. The length is 64-bit because callers pass products of basis-set sizes.
fio::OpenSpec direct_spec(std::int64_t recl) {
  return fio::OpenSpec{"", fio::Form::Unformatted, fio::Access::Direct, fio::Status::Unknown,
                       fio::Position::AsIs, recl};
}

// Open without a status check: a failure ends the run in the file layer.
void open_direct(int unit, std::int64_t recl) { fio::open(unit, direct_spec(recl)); }

// Open with a status check: a failure is reported under the unit's name.
void open_direct_named(int unit, std::int64_t recl, std::string_view name, std::string_view subr) {
  int ios = 0;
  fio::open(unit, direct_spec(recl), &ios);
  if (ios != 0) OPERROR2(name, subr, ios);
}

}  // namespace

// Run this after STRIPS, which sets mtrip; a strip layout changed later would no longer match the
// record length of the strip file.
void INITIO() {
  const std::int64_t nfb = basdim.nfb;
  const std::int64_t mtrip = stripsz.mtrip;
  // Without basis functions (no atom carries a basis) the two matrix stores
  // would have records of length 0: they are left out.
  if (nfb > 0) {
    // One record holds a full-width strip of nfb rows by mtrip columns at two words a real: nfb
    // 100 and mtrip 40 give 8000 words.
    open_direct(ionbyn, 2 * nfb * mtrip);
    // A packed triangle has nfb * (nfb + 1) / 2 reals, so doubling for words cancels the halving:
    // nfb 3 gives 6 reals, 12 words.
    open_direct(ionxnl, nfb * (nfb + 1));
  }
  open_direct(iowrk1, 256);
  open_direct(iowrk2, 256);
  open_direct(iowrk3, 256);
  open_direct(iodfrot, 2 * kRotRecordReals);
}

void IOWOX2(int lrec) { open_direct(ioconf, lrec); }

void IOWOX3(int n) {
  // n is widened before doubling, so the length cannot wrap at 32 bits.
  for (int unit : {iovec1, iovec2, iovec5, iosigv, iosig1, iosig5, iohdiag}) open_direct(unit, 2 * std::int64_t(n));
}

// Compares n with the record's capacity m in reals: an equal length is written straight from x, a
// longer one ends the run, and a shorter one goes through a work buffer of m reals.
void WRVECD(int iunit, int n, const double* x, int irec) {
  if (n <= 0) return;
  // The record length comes back in 4-byte words, two per real, so a 746-word record gives m =
  // 373.
  const std::int64_t m = fio::inquire_recl(iunit) / 2;
  int ios = 0;
  if (n == m) {
    fio::dwrite(iunit, irec, x, std::size_t(n) * sizeof(double), &ios);
    if (ios != 0) WRERROR2(iunit, "wrvecd", ios);
    return;
  }
  if (n > m) {
    // A vector longer than the record would not fit the padded block.
    GIVEUP();
    fio::lwrite(iout.iout, " wrvecd: record of unit", iunit, " holds", m, " reals, not", n);
    SPLAT();
  }
  int ioff = 0;
  FMALLOC("wrvecd", 2, m, ioff);
  // FMALLOC returns an offset into the work array, which has to be turned into a pointer before
  // use.
  double* buf = wkarr.real(ioff);
  SCOPY(n, x, 1, buf, 1);
  // The whole buffer of m reals is written, not just n. With n = 300 and m = 373, the last 73
  // reals are not set here, so readers should use only the first 300.
  fio::dwrite(iunit, irec, buf, std::size_t(m) * sizeof(double), &ios);
  if (ios != 0) WRERROR2(iunit, "wrvecd2", ios);
  FFREE(ioff);
}

// Unlike WRVECD, this neither asks for the record length nor copies: exactly n reals go out from
// x, so the caller must make sure they fit the record.
void WRVECD2(int iunit, int n, const double* x, int irec) {
  if (n <= 0) return;
  int ios = 0;
  fio::dwrite(iunit, irec, x, std::size_t(n) * sizeof(double), &ios);
  if (ios != 0) WRERROR2(iunit, "wrvecd2", ios);
}

// ---------------------------------------------------------------------------
// Openers without a caller.

void INITIO2(int n) { open_direct_named(ionbya, 2 * std::int64_t(n), "ionbya", "initio2"); }
void INITIO3(int n) { open_direct_named(ionbyb, 2 * std::int64_t(n), "ionbyb", "initio3"); }
void INITIO4(int n) { open_direct_named(igdjk, 2 * std::int64_t(n), "igdjk", "initio4"); }
void INITIO5(int n) { open_direct_named(iofokgd, 2 * std::int64_t(n), "iofokgd", "initio5"); }

// Opens the same unit as INITIO5 and adds a second one with equal record length.
void INITIO6(int n) {
  open_direct_named(iofokgd, 2 * std::int64_t(n), "iofokgd", "initio6");
  open_direct_named(iolgd, 2 * std::int64_t(n), "iolgd", "initio6");
}

void IOEPSILON(int n) { open_direct_named(iepsilon, 2 * std::int64_t(n), "iepsilon", "ioepsilon"); }
void IOLANG(int n) { open_direct_named(iglangr, 2 * std::int64_t(n), "iglangr", "iolang"); }
void INITIONB(int n) { open_direct(ionbyn, 2 * std::int64_t(n)); }
void IORCUTD(int lrec) { open_direct(iorcutd, lrec); }

void LMPIO(int n, int m) {
  for (int unit : lmpio) open_direct(unit, 2 * std::int64_t(n));
  // Eight words are four reals, so a record holds 4 * mxnaf * m reals; mxnaf must be set before
  // the call.
  open_direct(lmpio_shells, 8 * std::int64_t(shcnt.mxnaf) * m);
  open_direct(lmpio_unset, 2 * kUnsetCount);
}

void LMPIO2(int n) { open_direct(lmpio2, 2 * std::int64_t(n)); }
void LMPIO3(int n) { open_direct(lmpio3, 2 * std::int64_t(n)); }
void LMPIO4(int n) { open_direct(lmpio4, 2 * std::int64_t(n)); }
void LMPIOC(int n) { open_direct(lmpioc, 2 * std::int64_t(n)); }

void IOGS() {
  // These lengths are already in words, so the records hold 100 and 50 reals.
  open_direct(iogs1, 200);
  open_direct(iogs2, 100);
}

void INITBMAT() {
  const std::int64_t nfb = basdim.nfb, nocc = orbcnt.nocc;
  // Both lengths are in words: vo covers (nfb - nocc) by nocc reals, no covers nfb by nocc. With
  // nfb 10 and nocc 4 they are 48 and 80.
  const std::int64_t vo = 2 * (nfb - nocc) * nocc, no = 2 * nfb * nocc;
  open_direct(ibpf, vo);
  open_direct(ibmat, no);
  open_direct(ibmat0, vo);
  open_direct(iabmat, vo);
  open_direct(iocphf, no);
  open_direct(igevsltmp, vo);
}

void INITBMATOP() {
  const std::int64_t len = 2 * kUnsetCount;
  open_direct_named(ibpf, len, "ibpf", "initbmatop");
  open_direct_named(ibmat, len, "ibmat", "initbmatop");
  open_direct_named(ibmat0, len, "ibmat0", "initbmatop");
  open_direct_named(iabmat, len, "iabmat", "initbmatop");
  open_direct_named(iocphf, len, "iocphf", "initbmatop");
  open_direct_named(igevsltmp, len, "igevsltmp", "initbmatop");
}

void IOCPPOST() {
  const std::int64_t no = 2 * std::int64_t(basdim.nfb) * orbcnt.nocc;
  open_direct_named(iocphf, no, "iocphf", "iocppost");
  // This is the unit INITBMAT opens as ibmat, with the same record length.
  open_direct_named(iocphf2, no, "iocphf2", "iocppost");
}

void INITIOCP() {
  const std::int64_t nfb = basdim.nfb, nocc = orbcnt.nocc;
  open_direct_named(iofokgd, 2 * nfb * nocc, "ifockgd", "initiocp");
  open_direct_named(iolgd, 2 * nfb * nocc, "iolgd", "initiocp");
  // This record spans only nfb - nocc rows, whereas INITIOCPOP opens the same unit with nfb rows,
  // so the record lengths differ whenever nocc is above 0.
  open_direct_named(ievslgd, 2 * (nfb - nocc) * nocc, "ievslgd", "initiocp");
}

void INITIOCPOP() {
  const std::int64_t nfb = basdim.nfb, nocc = orbcnt.nocc;
  // The first two records are square, nocc by nocc and nfb by nfb: nfb 10 and nocc 4 give 32 and
  // 200 words.
  open_direct_named(iepsilon, 2 * nocc * nocc, "iepsilon", "initiocpop");
  open_direct_named(iglangr, 2 * nfb * nfb, "iglangr", "initiocpop");
  open_direct_named(iofokgd, 2 * nfb * nocc, "ifockgd", "initiocpop");
  open_direct_named(iolgd, 2 * nfb * nocc, "iolgd", "initiocpop");
  open_direct_named(ievslgd, 2 * nfb * nocc, "ievslgd", "initiocpop");
}

// Unit 92 of the same length would follow under a switch neither program sets.
void IODFTGK() { open_direct(iodftgk, 6 * std::int64_t(basdim.nfb) * orbcnt.nocc); }
