// The matrix store: strips on unit 81, packed triangles on unit 82, and the
// sequential record readers and writers.
#include "main/runtime/nxnstore.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "main/blocks/basis.hpp"
#include "main/blocks/input.hpp"
#include "main/blocks/limits.hpp"
#include "main/blocks/runtime.hpp"
#include "main/blocks/store.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/units.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/win32/fio.hpp"
#include "start/allocfail.hpp"

namespace {

// The two units are found in different ways. Matrix k owns the nstrip consecutive slots of inxn
// after indnxn(k), and a file slot holds a record number on the strip unit. A triangle needs no
// slots, because indnxnl(k) is itself its record number.
constexpr int kStripUnit = punit::ionbyn;
constexpr int kTriUnit = punit::ionxnl;
constexpr int kMaxMatrix = plimit::nfmx;     // matrix numbers 1..nfmx
// Slots are reserved nstrip at a time, so this bounds how many matrices can be stored: with nfmx =
// 5000 and nstrip = 5 the 10000 slots serve 2000 matrices.
constexpr int kMaxSlots = 2 * plimit::nfmx;  // the slot table inxn
// Length of the callers' piece arrays. cut_pieces refuses an nstrip above it and makes at most
// nstrip pieces, so the arrays cannot overrun.
constexpr int kMaxChunks = 20;

// Places of the memory-kept strips given out in this program run, by slot.
// inxn also receives the offset, as the directory records it, but only this
// table is trusted: a slot without a place here reads as never stored.
struct MemSlots {
  // Slots count from 1, hence the extra element; entry 0 is unused.
  std::array<bool, kMaxSlots + 1> held{};
  std::array<int, kMaxSlots + 1> off{};
};
MemSlots memslots;

bool test_mode() { return kw147.mtest == 1; }


// Reals per record of unit 81 (and per memory block).
std::int64_t strip_reals() { return std::int64_t(basdim.nfb) * stripsz.mtrip; }

struct Piece {
  int j;               // strip or chunk: the matrix's slot base + j
  std::int64_t first;  // offset of the piece in the caller's array
  int len;             // reals
};

// Cuts the n reals of a request into the pieces that go to the matrix's
// slots. Returns false when the request does not fit the matrix's reserved
// slots or a piece would not fit one record.
bool cut_pieces(int nrow, std::int64_t n, int ias, Piece* pieces, int& npiece) {
  npiece = 0;
  const std::int64_t rec = strip_reals();
  const int nstrip = striplay.nstrip;
  if (rec <= 0 || nstrip < 1 || nstrip > kMaxChunks) return false;
  // Strip by strip: with nrow = 10, widths 4, 4, 2 and n = 100 the pieces are 40, 40 and 20 reals
  // at offsets 0, 40 and 80. A strip of width zero makes no piece, but j still advances, so a slot
  // number stays tied to its strip number.
  if (ias == 0) {
    std::int64_t done = 0;
    for (int j = 1; j <= nstrip && done < n; ++j) {
      const std::int64_t len = std::min<std::int64_t>(std::int64_t(nrow) * striplay.nswid(j), n - done);
      if (len > rec) return false;
      if (len > 0) pieces[npiece++] = {j, done, static_cast<int>(len)};
      done += len;
    }
  } else if (ias > 0) {
    // The caller's array holds just this strip, so the piece starts at offset 0 while its slot is
    // that of strip ias.
    if (ias > nstrip || n > rec) return false;
    pieces[npiece++] = {ias, 0, static_cast<int>(n)};
  } else {
    // Rounds up: n = 250 with 100 reals per record gives 249 / 100 + 1 = 3 chunks of 100, 100 and
    // 50. It relies on n >= 1, which check_args has ensured. A matrix owns nstrip slots, so more
    // chunks than that would run into the next matrix's slots.
    const std::int64_t chunks = (n - 1) / rec + 1;
    if (chunks > nstrip) return false;
    for (int j = 1; j <= chunks; ++j) {
      const std::int64_t first = (j - 1) * rec;
      pieces[npiece++] = {j, first, static_cast<int>(std::min(rec, n - first))};
    }
  }
  return true;
}

// The record number is listed twice to match the two irec labels in the heading line. SPLAT must
// not return, since callers carry on as if the request were good.
[[noreturn]] void bad_input(std::string_view who, int nrow, int ncol, int ias, int irec) {
  GIVEUP();
  const int io = iout.iout;
  fio::lwrite(io, who == "wrstrip" ? " bad input to wrstrip: " : " bad input to rdstrip: ");
  fio::lwrite(io, "nrow,ncol,ias,irec,irec");
  fio::lwrite(io, nrow, ncol, ias, irec, irec);
  SPLAT();
}

[[noreturn]] void strip_empty(int irec) {
  GIVEUP();
  fio::fwrite(iout.iout, "(/2x,a,i6,a,i3,a/)", "Record ", irec, " of IO unit ", kStripUnit,
              " (ionbyn) is empty");
  SPLAT();
}

// Validates a strip-store request and cuts it into pieces; fatal when it is
// bad input or (writing) too large.
void check_args(std::string_view who, int nrow, int ncol, int irec, int ias) {
  // Kept apart from the cutting so that RDSTRIP can run it before its test-mode exit. The range
  // test on irec must come before indnxn is indexed with it.
  if (irec < 1 || irec > kMaxMatrix || nrow <= 0 || ncol <= 0) bad_input(who, nrow, ncol, ias, irec);
}

void check_request(std::string_view who, int nrow, int ncol, int irec, int ias, bool writing,
                   Piece* pieces, int& npiece) {
  check_args(who, nrow, ncol, irec, ias);
  const std::int64_t n = std::int64_t(nrow) * ncol;
  const std::int64_t rec = strip_reals();
  // Gives an oversized chunked write its own message before cut_pieces can reject it. A request
  // that needs more than nstrip but no more than kMaxChunks records passes here and ends as bad
  // input below.
  if (writing && ias < 0 && rec > 0 && (n - 1) / rec + 1 > kMaxChunks) {
    GIVEUP();
    fio::lwrite(iout.iout, " attempt to write too large a matrix to ionbyn");
    fio::lwrite(iout.iout, " elements: ", static_cast<int>(n), "   limit: ", static_cast<int>(kMaxChunks * rec));
    SPLAT();
  }
  if (!cut_pieces(nrow, n, ias, pieces, npiece)) bad_input(who, nrow, ncol, ias, irec);
}

// Record of a file slot that this run may use: one of the records given out.
bool file_place_valid(int s) {
  // For a slot held in memory inxn is a work-array offset, which could by chance fall inside
  // 1..numnxn and pass for a record number, so this test has to come first.
  if (memslots.held[s]) return false;
  const int r = nxndir.inxn(s);
  return r >= 1 && r <= nxndir.numnxn;
}

double sum_squares(int n, const double* a) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += a[i] * a[i];
  return s;
}

[[noreturn]] void tri_fatal(std::string_view text, int irec) {
  GIVEUP();
  fio::lwrite(iout.iout, text, irec);
  SPLAT();
}

// UPAC multiplies the mirrored half by isign, so a value such as 2 would scale it. Callers handle
// 0 (leave packed) themselves and do not come here with it.
void check_sign(int isign, std::string_view text) {
  if (isign == 1 || isign == -1) return;
  GIVEUP();
  fio::lwrite(iout.iout, text);
  SPLAT();
}

[[noreturn]] void vec_fail(std::string_view text, int iunit, std::string_view tail) {
  DIE(vector_record_message(text, iunit, tail));
}

}  // namespace

bool matrix_always_on_file(int irec) {
  return irec == 1 || irec == 2 || irec == 3 || irec == 6 || (irec >= 11 && irec <= 17) || irec == 24;
}

// Evaluated anew at each write and read. If iopt(5) is switched off after a strip went to memory,
// file_place_valid refuses the slot and the read ends as an empty record instead of using the
// offset as a record number.
bool matrix_kept_in_memory(int irec) { return kwopts.iopt(5) != 0 && !matrix_always_on_file(irec); }

void forget_memory_strips() { memslots = MemSlots{}; }

void clear_restored_memory_slots() {
  if (kwopts.iopt(5) == 0) return;
  for (int k = 1; k <= plimit::nfmx; ++k) {
    const int base = nxndir.indnxn(k);
    if (base < 0 || !matrix_kept_in_memory(k)) continue;
    // Zero lies outside the valid record numbers, so the slot also reads as empty on the file
    // path. indnxn is left alone: the matrix keeps its slot range and a later write fills it
    // again.
    for (int s = base + 1; s <= base + striplay.nstrip; ++s) nxndir.inxn(s) = 0;
  }
}

std::string vector_record_message(std::string_view text, int iunit, std::string_view tail) {
  std::vector<std::string> rec = fio::format("(a,i3,a)", fio::Items(text, iunit, tail));
  // Unit 7 appears as two blanks and a 7. The resize both pads and cuts, so the length is 80 in
  // either case, and blanks result if no record was formatted.
  std::string msg = rec.empty() ? std::string() : rec.front();
  msg.resize(80, ' ');
  return msg;
}

void WRSTRIP(int& nrow, int& ncol, int irec, int ias, const double* a) {
  AllocScope in("WRSTRIP");  // the file layer pads a short record to a whole strip
  // Must precede check_request, which treats counts below 1 as fatal.
  if (test_mode()) {
    if (nrow <= 0) nrow = 1;
    if (ncol <= 0) ncol = 1;
  }
  Piece pieces[kMaxChunks];
  int npiece = 0;
  check_request("wrstrip", nrow, ncol, irec, ias, true, pieces, npiece);
  const std::int64_t n = std::int64_t(nrow) * ncol;
  const bool mem = matrix_kept_in_memory(irec);

  // The first write reserves nstrip slots, even when a single strip is stored; later writes reuse
  // them. With nxnlook = 10 and nstrip = 5 the base is 10, the slots are 11 to 15 and nxnlook
  // becomes 15. Testing the advanced nxnlook against kMaxSlots keeps every slot of the new range
  // inside the table.
  if (nxndir.indnxn(irec) < 0) {
    nxndir.indnxn(irec) = nxndir.nxnlook;
    nxndir.nxnlook += striplay.nstrip;
    if (nxndir.nxnlook > kMaxSlots) {
      GIVEUP();
      fio::lwrite(iout.iout, " too many strips stored on ionbyn.", " Increase dimension of inxn.");
      SPLAT();
    }
  }
  const int base = nxndir.indnxn(irec);
  const std::int64_t rec = strip_reals();

  for (int p = 0; p < npiece; ++p) {
    const Piece& pc = pieces[p];
    const int s = base + pc.j;
    if (mem) {
      // The block is taken at full record size, not at pc.len, so that a longer piece written
      // later to the same slot still fits. Rewrites copy into the same block.
      if (!memslots.held[s]) {
        int ioff = 0;
        FMALLOC(" ionbyn ", 2, rec, ioff);
        memslots.held[s] = true;
        memslots.off[s] = ioff;
        nxndir.inxn(s) = ioff;
      }
      std::memcpy(wkarr.real(memslots.off[s]), a + pc.first, std::size_t(pc.len) * sizeof(double));
    } else {
      // A slot without a usable record gets the next number at the end of the file; otherwise its
      // record is overwritten in place. Clearing held marks inxn(s) as a record number again,
      // without which file_place_valid would refuse it on the next read.
      if (!file_place_valid(s)) {
        memslots.held[s] = false;
        nxndir.numnxn += 1;
        nxndir.inxn(s) = nxndir.numnxn;
      }
      WRVECD(kStripUnit, pc.len, a + pc.first, nxndir.inxn(s));
    }
  }
  if (kwopts.ip(99) >= 2) DBSTRIP(static_cast<int>(n), irec, 1, a);
}

void RDSTRIP(int nrow, int ncol, int irec, int ias, double* a) {
  check_args("rdstrip", nrow, ncol, irec, ias);
  const std::int64_t n = std::int64_t(nrow) * ncol;
  if (test_mode()) {
    std::fill(a, a + n, 0.0);
    return;
  }
  Piece pieces[kMaxChunks];
  int npiece = 0;
  check_request("rdstrip", nrow, ncol, irec, ias, false, pieces, npiece);
  const bool mem = matrix_kept_in_memory(irec);
  const int base = nxndir.indnxn(irec);
  for (int p = 0; p < npiece; ++p) {
    const Piece& pc = pieces[p];
    const int s = base + pc.j;
    // Guards the indexing of memslots and inxn below, since base is negative for a matrix that has
    // not been stored.
    if (s < 1 || s > kMaxSlots) strip_empty(irec);
    if (mem) {
      // A slot without a place is fatal rather than read as zeros, so a strip must be written in
      // this run before it is read.
      if (!memslots.held[s]) strip_empty(irec);
      std::memcpy(a + pc.first, wkarr.real(memslots.off[s]), std::size_t(pc.len) * sizeof(double));
    } else {
      if (!file_place_valid(s)) strip_empty(irec);
      RDVECD(kStripUnit, pc.len, a + pc.first, nxndir.inxn(s));
    }
  }
  if (kwopts.ip(99) >= 2) DBSTRIP(static_cast<int>(n), irec, 2, a);
}

void WRNXNL(int irec, double* a, int isign) {
  AllocScope in("WRNXNL");
  if (irec < 1 || irec > kMaxMatrix) tri_fatal(" Illegal record number on unit N*(N+1)/2 ", irec);
  // An entry below 1 means no record yet. The first write takes the next number, and later writes
  // of the same triangle overwrite that record.
  if (nxndir.indnxnl(irec) < 1) {
    nxndir.numnxnl += 1;
    nxndir.indnxnl(irec) = nxndir.numnxnl;
  }
  const int nfb = basdim.nfb;
  // Packing overwrites the front of a, so the matrix is unusable until the UPAC at the end. That
  // call rebuilds the lower half from the upper one: whatever the caller had below the diagonal is
  // lost.
  if (isign != 0) TPAC(nfb, a, isign);
  if (kwopts.ip(99) > 2) fio::fwrite(iout.iout, "(a,3i8)", " wrnxnl:  ", irec, nxndir.indnxnl(irec), nxndir.lnxnl);
  if (kwopts.ip(99) > 1) DBSTRIP(nxndir.lnxnl, irec, 3, a);
  WRVECD(kTriUnit, nxndir.lnxnl, a, nxndir.indnxnl(irec));
  if (isign != 0) UPAC(nfb, a, isign);
}

void RDNXNL(int irec, double* a, int isign) {
  if (irec < 1 || irec > kMaxMatrix) tri_fatal(" Illegal record number on unit N*(N+1)/2 ", irec);
  if (nxndir.indnxnl(irec) < 1) tri_fatal(" empty record number on unit N*(N+1)/2 ", irec);
  if (kwopts.ip(99) > 2) fio::fwrite(iout.iout, "(a,3i8)", " rdnxnl:  ", irec, nxndir.indnxnl(irec), nxndir.lnxnl);
  if (nxndir.lnxnl > 0) RDVECD(kTriUnit, nxndir.lnxnl, a, nxndir.indnxnl(irec));
  // Printed before unpacking, as WRNXNL prints after packing, so both sums run over the packed
  // triangle and can be compared. Off-diagonal elements count once.
  if (kwopts.ip(99) > 1) DBSTRIP(nxndir.lnxnl, irec, 4, a);
  if (isign != 0) UPAC(basdim.nfb, a, isign);
}

void TPAC(int n, double* a, int isign) {
  check_sign(isign, " illegal call to tpac ");
  std::int64_t p = 0;
  // Columns go in ascending order because column j lands at or before its source and ends before
  // column j + 1 begins. For n = 3, column 2 moves from offset 3 to 1 and column 3 from offset 6
  // to 3. Source and target can overlap, hence memmove. isign is checked but does not change the
  // values.
  for (std::int64_t j = 1; j <= n; ++j) {
    std::memmove(a + p, a + (j - 1) * n, std::size_t(j) * sizeof(double));
    p += j;
  }
}

void UPAC(int n, double* a, int isign) {
  check_sign(isign, " illegal call to upac ");
  const std::int64_t nn = n;
  // Runs from the last column down, the reverse of TPAC: for n = 3, column 3 moves from offset 3
  // to 6 first, then column 2 from 1 to 3. Ascending order would overwrite packed columns not yet
  // moved.
  for (std::int64_t j = nn; j >= 1; --j) {
    // The column's target never starts before its packed source, so a
    // backward-safe move keeps the packed values ahead of it intact.
    std::memmove(a + (j - 1) * nn, a + j * (j - 1) / 2, std::size_t(j) * sizeof(double));
  }
  // a(j, i) = isign * a(i, j), j > i; in tiles so both sides stay in cache.
  const double sgn = static_cast<double>(isign);
  constexpr std::int64_t kTile = 64;
  for (std::int64_t i0 = 0; i0 < nn; i0 += kTile) {
    const std::int64_t i1 = std::min(nn, i0 + kTile);
    // Starting at i0 visits just the tiles on and beyond the diagonal; the max(j0, i + 1) below
    // then skips the diagonal itself, which keeps its value even for isign = -1.
    for (std::int64_t j0 = i0; j0 < nn; j0 += kTile) {
      const std::int64_t j1 = std::min(nn, j0 + kTile);
      for (std::int64_t i = i0; i < i1; ++i) {
        for (std::int64_t j = std::max(j0, i + 1); j < j1; ++j) a[j + i * nn] = sgn * a[i + j * nn];
      }
    }
  }
}

void DBSTRIP(int n, int irec, int icode, const double* a) {
  static constexpr std::string_view kLabel[4] = {"wrstrip", "rdstrip", "wrnxnl ", "rdnxnl "};
  static constexpr std::string_view kSizes[4] = {
      " wrstrip: element sizes,record ", " rdstrip: element sizes,record ",
      " wrnxnl:  element sizes,record ", " rdnxnl:  element sizes,record "};
  const int io = iout.iout;
  const double sum = n > 0 ? sum_squares(n, a) : 0.0;
  const bool known = icode >= 1 && icode <= 4;
  if (known) fio::fwrite(io, "(1x,a7,i7,a,f25.12)", kLabel[icode - 1], irec, "  sum of elements**2:", sum);
  // The sum of squares is printed at whatever level the caller chose; the size line and the
  // histogram need exactly level 11.
  if (kwopts.ip(99) != 11) return;
  if (known) fio::lwrite(io, kSizes[icode - 1], irec, n);
  static const double kCut[8] = {sp(1.0e-12), sp(1.0e-10), sp(1.0e-8), sp(1.0e-6),
                                 sp(1.0e-4),  sp(1.0e-2),  1.0,        100.0};
  std::array<int, 9> count{};
  // Apart from the first column the counts are cumulative: a value of 0.5 is counted in the six
  // columns from >e-12 to >e-2. The columns therefore do not add up to n.
  for (int i = 0; i < n; ++i) {
    const double x = std::fabs(a[i]);
    if (x <= kCut[0]) ++count[0];
    for (int b = 0; b < 8; ++b) {
      if (x > kCut[b]) ++count[b + 1];
    }
  }
  fio::fwrite(io, "(a)", " <e-12  >e-12  >e-10   >e-8   >e-6   >e-4   >e-2     >1   >100");
  fio::fwrite(io, "(9i7)", count);
}

void RDVECD(int iunit, int n, double* x, int irec) {
  if (n < 1) return;
  // No status variable is passed, unlike in RDVEC, so handling a failed transfer is left to the
  // file layer.
  fio::dread(iunit, irec, x, std::size_t(n) * sizeof(double));
}

void RDVEC(int iunit, int n, double* x) {
  if (n <= 0) return;
  int ios = 0;
  fio::uread(iunit, x, std::size_t(n) * sizeof(double), &ios);
  if (ios != 0) vec_fail("Error reading from unit ", iunit, " in subr rdvec");
}

void WRVEC(int iunit, int n, const double* x) {
  if (n <= 0) return;
  int ios = 0;
  fio::uwrite(iunit, x, std::size_t(n) * sizeof(double), &ios);
  if (ios != 0) vec_fail("Error writing to unit", iunit, " in subr wrvec");
}

void RDVEC2(int iunit, double* x, int lda, int n, int m) {
  // Column j starts (j-1)*lda reals in, computed in 64 bits so that large arrays do not overflow
  // an int. With lda > n the reals between columns are left untouched.
  for (int j = 1; j <= m; ++j) RDVEC(iunit, n, x + std::int64_t(j - 1) * lda);
}

void WRVEC2(int iunit, const double* x, int lda, int n, int m) {
  for (int j = 1; j <= m; ++j) WRVEC(iunit, n, x + std::int64_t(j - 1) * lda);
}

void RDIVEC2(int iunit, std::int32_t* ia, int lda, int n, int m) {
  // WRIVEC2 has the same test, so an empty array neither writes nor consumes records and later
  // reads stay in step with the file.
  if (n <= 0) return;
  for (int j = 1; j <= m; ++j) fio::uread(iunit, ia + std::int64_t(j - 1) * lda, std::size_t(n) * 4);
}

void WRIVEC2(int iunit, const std::int32_t* ia, int lda, int n, int m) {
  if (n <= 0) return;
  for (int j = 1; j <= m; ++j) fio::uwrite(iunit, ia + std::int64_t(j - 1) * lda, std::size_t(n) * 4);
}

void RDIVEC(int iunit, int n, std::int32_t* ia) {
  if (n < 1) return;
  fio::uread(iunit, ia, std::size_t(n) * 4);
}

void WRIVEC(int iunit, int n, const std::int32_t* ia) {
  if (n < 1) return;
  fio::uwrite(iunit, ia, std::size_t(n) * 4);
}

void DUMPNXN() {
  const int io = iout.iout;
  fio::lwrite(io);
  fio::lwrite(io, " ionbyn info: ");
  fio::lwrite(io, " mxstrip,mtrip,nstrip,numnxn,nxnlook: ", stripsz.mxstrip, stripsz.mtrip, striplay.nstrip,
              nxndir.numnxn, nxndir.nxnlook);
  fio::lwrite(io);
  fio::lwrite(io, " records not printed below are not used at all:");
  // The listing may run with a layout that is not set up, so the count is forced into
  // 0..kMaxChunks before it drives the loop.
  const int nstrip = std::clamp<int>(striplay.nstrip, 0, kMaxChunks);
  for (int k = 1; k <= kMaxMatrix; ++k) {
    const int base = nxndir.indnxn(k);
    if (base < 0) continue;
    fio::lwrite(io);
    fio::lwrite(io, " user label; indnxn; actual records:", k, base);
    fio::Items recs;
    // The numbers shown are record numbers for matrices on file but work-array offsets for those
    // kept in memory.
    for (int j = 1; j <= nstrip && base + j <= kMaxSlots; ++j) recs.add(nxndir.inxn(base + j));
    fio::write_list(io, recs);
  }
}
