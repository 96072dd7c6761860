// Text routines on fixed-length, blank-padded fields.
#include "main/runtime/charutil.hpp"

#include <algorithm>
#include <string>

#include "main/blocks/runtime.hpp"
#include "main/runtime/elements.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"
#include "start/frame.hpp"

namespace {
constexpr bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr char to_lower(char c) { return is_upper(c) ? char(c - 'A' + 'a') : c; }
constexpr char to_upper(char c) { return is_lower(c) ? char(c - 'a' + 'A') : c; }

// The first n characters of a field, n clamped to the field.
std::size_t clamp_count(std::size_t size, int n) {
  return n <= 0 ? 0 : std::min(size, static_cast<std::size_t>(n));
}
}  // namespace

void LOWCASE(TextRef text, int n) {
  const std::size_t m = clamp_count(text.size(), n);
  for (std::size_t i = 0; i < m; ++i) text[i] = to_lower(text[i]);
}

void UPCASE(TextRef text, int n) {
  const std::size_t m = clamp_count(text.size(), n);
  for (std::size_t i = 0; i < m; ++i) text[i] = to_upper(text[i]);
}

void LOWERCASE(TextRef text) { LOWCASE(text, LNBLNK(view_of(text))); }
void UPPERCASE(TextRef text) { UPCASE(text, LNBLNK(view_of(text))); }

void CLEN(Text text, int n, int& len) {
  len = LNBLNK(text.substr(0, clamp_count(text.size(), n)));
}
void CLEN1(Text text, int n, int& len) { CLEN(text, n, len); }

int LNBLNK(Text text) { return static_cast<int>(trimmed_length(text)); }

int INBLNK(Text text) {
  const std::size_t p = text.find_first_not_of(' ');
  return p == Text::npos ? 0 : static_cast<int>(p + 1);
}

int IBLNK(Text text) {
  const std::size_t b = text.find(' ');
  if (b == Text::npos) return 0;
  const std::size_t t = text.find('\t');
  return static_cast<int>((t != Text::npos && t < b ? t : b) + 1);
}

void CUTLINE2(Text line, int maxw, View1<int> istart, View1<int> iend, int& nw) {
  nw = 0;
  const int last = LNBLNK(line);
  bool in_word = false;
  for (int i = 1; i <= last; ++i) {
    const char c = line[i - 1];
    const bool sep = c == ' ' || c == '\t' || c == ',' || c == '=';
    if (sep) {
      if (in_word) iend(nw) = i - 1;
      in_word = false;
    } else if (!in_word) {
      // No room for another word: stop here, the word is not recorded.
      if (nw >= maxw) return;
      ++nw;
      istart(nw) = i;
      in_word = true;
    }
  }
  if (in_word) iend(nw) = last;
}

void GETREAL2(Text text, double& x, int& ierr) {
  x = 0.0;
  ierr = 1;
  const int i1 = INBLNK(text);
  if (i1 == 0) return;
  Text token = text.substr(static_cast<std::size_t>(i1 - 1));
  if (const int k = IBLNK(token); k > 0) token = token.substr(0, static_cast<std::size_t>(k - 1));
  // A field that starts with a tab before its first blank has an empty token.
  if (token.empty()) return;
  const char c = token.front();
  const bool starts_number = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+';
  if (!starts_number || token.size() >= 100) return;
  // "(dN.0)": a token without a decimal point reads as a whole number.
  const std::string form = "(d" + std::to_string(token.size()) + ".0)";
  if (kwopts.ip(70) >= 3)
    fio::fwrite(iout.iout, "(6a)", "getreal2: ch,form = \"", text, "\"  \"", form, "\"");
  double v = 0.0;
  if (fio::read_text(token, form, fio::Targets(v)) != 0) return;
  x = v;
  ierr = 0;
}

void GETINT2(Text text, int& ival, int istart, int& ierr) {
  ierr = 0;
  ival = 0;
  const std::size_t from = static_cast<std::size_t>(std::max(istart, 1) - 1);
  const Text rest = from < text.size() ? text.substr(from) : Text();
  const std::size_t b = rest.find_first_not_of(' ');
  // A field of blanks reads as 0.
  if (b == Text::npos) return;
  Text token = rest.substr(b);
  // The token ends at the next blank or tab after its first character, so a
  // leading tab stays in it (and makes it unreadable, as for Fortran).
  if (const std::size_t e = token.find_first_of(" \t", 1); e != Text::npos) token = token.substr(0, e);
  // "(iN)" with N written as one digit: a longer token cannot be read.
  int v = 0;
  if (token.size() <= 9) {
    const std::string form = "(i" + std::to_string(token.size()) + ")";
    if (fio::read_text(token, form, fio::Targets(v)) == 0) {
      ival = v;
      return;
    }
  }
  fio::lwrite(iout.iout, " Expected the following to be an integer:");
  fio::fwrite(iout.iout, "(3x,3a)", "\"", rest, "\"");
  ierr = 1;
}

namespace {
// Characters of text(1..tlen) that are joined: one character as it is, a
// longer text up to its last non-blank.
int joined_length(Text text, int tlen) {
  const Text t = text.substr(0, clamp_count(text.size(), tlen));
  return t.size() == 1 ? 1 : LNBLNK(t);
}

[[noreturn]] void join_error(const char* what, int value) {
  GIVEUP();
  fio::lwrite(iout.iout, what, value);
  SPLAT();
}
}  // namespace

void ADDSTRG(TextRef str, int n, Text text, int tlen) {
  // str(1..n) never reaches past the field itself.
  const int limit = static_cast<int>(clamp_count(str.size(), n));
  const int a = LNBLNK(view_of(str).substr(0, static_cast<std::size_t>(limit)));
  const int m = joined_length(text, tlen);
  if (a + m > limit) join_error(" Error in addstrg ", a + m);
  std::copy_n(text.data(), m, str.data() + a);
}

void CHGSTRG(int k, TextRef str, int n, Text text, int tlen) {
  if (k <= 0) join_error(" Error in chgstrg ", k);
  const int limit = static_cast<int>(clamp_count(str.size(), n));
  const int m = joined_length(text, tlen);
  if (k + m > limit) join_error(" Error in chgstrg ", k + m);
  std::copy_n(text.data(), m, str.data() + k);
}

int NUMATOMIC(Text symbol) {
  FixedStr<2> sym(symbol);
  LOWCASE(sym, 2);
  if (sym == "du") return 0;
  for (int z = 0; z <= kLastElement; ++z)
    if (element_low[z] == sym.view()) return z;
  // Not a two-letter symbol: the first letter alone against the one-letter ones.
  for (int z = 0; z <= kLastElement; ++z)
    if (element_low[z][1] == ' ' && element_low[z][0] == sym(1)) return z;
  const FixedStr<2> given(symbol);
  fio::lwrite(iout.iout, "atomic symbol \"" + given.str() + "\" not recognized");
  plain_stop();
}
