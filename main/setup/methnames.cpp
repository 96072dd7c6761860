// Method names and babel command files.
#include "main/setup/methnames.hpp"

#include <array>
#include <algorithm>
#include <string>
#include <string_view>

#include "main/blocks/input.hpp"
#include "main/blocks/runtime.hpp"
#include "main/runtime/charutil.hpp"
#include "main/runtime/constants.hpp"
#include "main/win32/fio.hpp"

namespace {

// The named functionals of the negative codes -1 .. -5.
constexpr std::array<std::string_view, 5> kNamed = {
    "Customized Functional", "G92/BHandH", "G92/BHandHLYP", "G92/Becke3P86", "G92/Becke3LYP",
};

// Entry k (1-based) of a name table; outside the table there is no name.
template <std::size_t N>
std::string_view entry(const std::array<std::string_view, N>& t, long long k) {
  // The long long index lets callers negate any int code without overflow, even the lowest one.
  // Code -5 becomes 5 and gives "G92/Becke3LYP"; -6 gives an empty name, which add then drops.
  return (k >= 1 && k <= static_cast<long long>(N)) ? t[static_cast<std::size_t>(k - 1)] : std::string_view{};
}

// Appends text behind the last non-blank of name(1..n).
void add(TextRef name, int n, std::string_view text) {
  if (text.empty()) return;
  ADDSTRG(name, n, text, static_cast<int>(text.size()));
}

void blank_out(TextRef name, int n) {
  // A negative n blanks nothing, and an n beyond the field stops at its end, so the loop stays
  // inside name.
  const std::size_t m = n < 0 ? 0 : std::min<std::size_t>(name.size(), static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < m; ++i) name[i] = ' ';
}

// The SCF method name behind what is already in name; lmp2 > 0 puts "LMP2"
// in place of "HF" (the SPARMETH form).
void scf_name(TextRef name, int n, int idft, int npair, int iopen, bool lmp2) {
  // Negative codes are settled here, so the switch sees only zero and positive ones. No R or RO
  // prefix goes before a functional name in either case.
  if (idft < 0) {
    add(name, n, entry(kNamed, -static_cast<long long>(idft)));
    return;
  }
  switch (idft) {
    case 0:
      add(name, n, iopen == 0 ? "R" : "RO");
      // Pairs win over LMP2: with npair = 2, iopen = 0 and lmp2 set, the name is "RGVB", not
      // "RLMP2".
      add(name, n, npair > 0 ? "GVB" : (lmp2 ? "LMP2" : "HF"));
      return;
    case 101: add(name, n, "SVWN"); return;
    case 1311: add(name, n, "BP"); return;
    case 2011: add(name, n, "BLYP"); return;
    case 22111: add(name, n, "B3LYP"); return;
    case 21411: add(name, n, "B3P86"); return;
    case 24411: add(name, n, "B3GGA2"); return;
    default: add(name, n, "DFT"); return;
  }
}

int whole(TextRef name) { return static_cast<int>(name.size()); }

}  // namespace

void SCFMETH(TextRef name, int idft, int npair, int iopen) {
  blank_out(name, whole(name));
  scf_name(name, whole(name), idft, npair, iopen, false);
}

void SPARMETH(TextRef name, int idft, int npair, int iopen, int lmp2, [[maybe_unused]] int mp2) {
  blank_out(name, whole(name));
  // METHODOUT strips this "T:" mark before printing. The name has to be blanked first, because add
  // appends behind whatever text is already there.
  add(name, whole(name), "T:");
  scf_name(name, whole(name), idft, npair, iopen, lmp2 > 0);
}

void DFTNAM(TextRef name, int n, int code, int npair, int iopen) {
  blank_out(name, n);
  if (code < 0) {
    add(name, n, entry(kNamed, -static_cast<long long>(code)));
    return;
  }
  if (code == 0) {
    add(name, n, npair > 0 ? "GVB" : (iopen <= 0 ? "HF" : "ROHF"));
    return;
  }
  static constexpr std::array<std::string_view, 9> kLocalX = {"Slater", "", "", "", "", "", "", "", "Xalpha"};
  static constexpr std::array<std::string_view, 4> kGradX = {"Becke88", "", "", "PW-GGAIIX"};
  static constexpr std::array<std::string_view, 4> kLocalC = {"VWN", "VWN5", "PZ81", "PW91"};
  static constexpr std::array<std::string_view, 4> kGradC = {"Perdew86", "LYP", "", "PW-GGAIIC"};
  static constexpr std::array<std::string_view, 2> kHybrid = {"Half_and_Half", "Becke_3_Parameter"};
  // The code is read from the units digit up: local exchange, gradient exchange, local
  // correlation, gradient correlation, then the hybrid as all that remains. 22111 gives d1 = d2 =
  // d3 = 1 and d4 = d5 = 2, hence "DFT=Becke_3_Parameter/HF+Slater+Becke88+VWN+LYP (B3LYP)".
  const int d1 = code % 10;
  const int d2 = code / 10 % 10;
  const int d3 = code / 100 % 10;
  const int d4 = code / 1000 % 10;
  const int d5 = code / 10000;
  if (iopen > 0) add(name, n, "RO");
  add(name, n, "DFT=");
  if (d5 > 0) {
    add(name, n, entry(kHybrid, d5));
    add(name, n, "/");
  }
  // Exact exchange is named for every hybrid, and also when no local exchange is chosen: code 100
  // reads "DFT=HF+VWN".
  if (d5 > 0 || d1 == 0) {
    add(name, n, "HF");
    add(name, n, "+");
  }
  const std::array<std::string_view, 4> parts = {entry(kLocalX, d1), entry(kGradX, d2), entry(kLocalC, d3),
                                                 entry(kGradC, d4)};
  const std::array<int, 4> digit = {d1, d2, d3, d4};
  for (std::size_t k = 0; k < 4; ++k) {
    // A zero digit means that part is absent and must not leave a "+" of its own: 2011 has d3 = 0
    // and reads "DFT=Slater+Becke88+LYP (BLYP)".
    if (digit[k] <= 0) continue;
    add(name, n, parts[k]);
    add(name, n, "+");
  }
  // Each part brings its own "+", and at least one is written, since d1 is either 0 (HF) or
  // positive (a loop part). The last one is blanked here, before the switch, so that the short
  // name follows the final part directly.
  const int last = LNBLNK(view_of(name).substr(0, static_cast<std::size_t>(n)));
  if (last > 0) name[static_cast<std::size_t>(last - 1)] = ' ';
  switch (code) {
    case 22111: add(name, n, " (B3LYP)"); break;
    case 21411: add(name, n, " (B3P86)"); break;
    case 24411: add(name, n, " (B3GGA-II)"); break;
    case 2011: add(name, n, " (BLYP)"); break;
    default: break;
  }
}

namespace {

// The babel lines are run by a shell: only letters, digits and "._+-" may
// reach them.
bool shell_safe(std::string_view s) {
  // An empty string passes, which is what lets a request without a file name through to
  // babel_file.
  for (char ch : s) {
    const bool alnum = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (!(alnum || ch == '.' || ch == '_' || ch == '+' || ch == '-')) return false;
  }
  return true;
}

// Writes one babel command file. Line k: head, option k, two blanks, job,
// "." and file name k when not blank, tail.
void babel_file(std::string_view file, std::string_view head, std::string_view job, std::string_view tail,
                int count, const FArray<FixedStr<16>, 100>& option, const FArray<FixedStr<16>, 100>& fname) {
  constexpr int unit = punit::iotmp;
  fio::OpenSpec conn;
  conn.file = std::string(file);
  conn.form = fio::Form::Formatted;
  conn.position = fio::Position::Rewind;
  fio::open(unit, conn);
  // The option and name tables hold 100 entries, so a larger count is cut there. With a count of
  // zero the file is still opened and ended, which leaves it empty.
  for (int k = 1; k <= std::min(count, 100); ++k) {
    const std::string_view opt = option(k).trimmed();
    const std::string_view nam = fname(k).trimmed();
    // The test sits inside the loop, so one bad option or name drops only its own line, while a
    // bad job name drops them all with a warning for each. The warnings go to the output unit, not
    // to the listing's unit.
    if (!shell_safe(job) || !shell_safe(opt) || !shell_safe(nam)) {
      fio::lwrite(iout.iout, "Warning: babel request " + std::to_string(k) + " not written to " +
                                 std::string(file) +
                                 ": the job name and the request may hold only letters, digits and ._+-");
      continue;
    }
    std::string line;
    // The 3 covers the two blanks and the "." that are added besides the five pieces.
    line.reserve(head.size() + opt.size() + job.size() + nam.size() + tail.size() + 3);
    line.append(head).append(opt).append("  ").append(job);
    // With option "pdb", job "h2o" and name "pdb", the first file's line is "babel -itolm
    // restart.in -opdb  h2o.pdb"; with a blank name it ends at "h2o".
    if (!nam.empty()) line.append(".").append(nam);
    line.append(tail);
    fio::write_record(unit, line);
  }
  // Nothing of an earlier job's file may survive behind the lines written.
  fio::endfile(unit);
  fio::close(unit);
}

}  // namespace

void PRTBABEL(int iunit) {
  const int len = LNBLNK(inphdr.jobnam.view());
  // The lower-case form is a local copy, so the job name in the shared block keeps its case. jobl
  // is a view into this copy and is valid only until the routine returns.
  FixedStr<256> lower = inphdr.jobnam;
  LOWCASE(lower, len);
  const std::string_view job = inphdr.jobnam.view().substr(0, static_cast<std::size_t>(len));
  const std::string_view jobl = lower.view().substr(0, static_cast<std::size_t>(len));
  // The head ends in "-o" without a blank because the option is joined straight to it. Both files
  // are rewritten on each call, so a second run of the listing replaces the lines instead of
  // doubling them.
  babel_file("babel.com", "babel -itolm restart.in -o", job, "", babelset.nbabel, babelset.babel1,
             babelset.babel2);
  babel_file("babelg.com", "babel -ix out.xyz -o", jobl, " -split", babelset.nbabelg, babelset.babelg1,
             babelset.babelg2);
  // The listing's unit gets only this empty record, and only when something was requested, even if
  // every request was refused.
  if (babelset.nbabel > 0 || babelset.nbabelg > 0) fio::lwrite(iunit);
}
