// The line reader and the item readers of the input syntax.
#include "main/input/input_reader.hpp"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "main/blocks/runtime.hpp"
#include "main/runtime/charutil.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

namespace {

constexpr int kLineLen = 132;     // columns of an input line
constexpr int kMaxWords = 40;     // words kept per line
constexpr int kWordLen = 80;      // characters kept per word
constexpr int kLongestWord = 256; // longer words are refused

constexpr bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '='; }

// The fatal read error of a line reader: the message is an 80-character
// field, so DIE prints it at its full length.
[[noreturn]] void line_read_error(int iunit, std::string_view subr) {
  const std::vector<std::string> rec = fio::format("(a,i3,a)", fio::Items("Error reading from unit", iunit, subr));
  DIE(FixedStr<80>(rec.front()).view());
}

// One warning line when part of an input line is not read: words past the
// 40th, or text past column 132. The input file is read many times over, so
// each such line is reported once per unit.
void warn_cut_line(int iunit, std::string_view rec, bool too_many_words, bool too_long) {
  static std::set<std::pair<int, std::string>, std::less<>> reported;
  if (!reported.emplace(iunit, std::string(rec)).second) return;
  const char* what = too_many_words && too_long ? "more than 40 words and text past column 132"
                     : too_many_words            ? "more than 40 words"
                                                 : "text past column 132";
  const std::string_view head = trim_right(rec.substr(0, std::min<std::size_t>(rec.size(), 40)));
  fio::fwrite(iout.iout, "(5a)", " Warning: input line with ", what, "; the rest is ignored: \"", head, "\"");
}

// Shared tail of the line readers: blanks the slots the line does not have
// and reports a line that was not read whole.
void finish_line(int iunit, std::string_view rec, Words80& words, int nw, bool past_columns) {
  // The slots lie one after the other: the unused ones are blanked at once.
  static_assert(sizeof(FixedStr<80>) == 80);
  if (const int from = std::max(nw, 0) + 1; from <= kMaxWords)
    std::memset(static_cast<void*>(words.data() + (from - 1)), ' ',
                std::size_t(kMaxWords - from + 1) * sizeof(FixedStr<80>));
  if (nw > kMaxWords || past_columns) warn_cut_line(iunit, rec, nw > kMaxWords, past_columns);
}

// Non-blank text beyond the first kLineLen columns of a record.
bool text_past_columns(std::string_view rec) {
  return rec.size() > std::size_t(kLineLen) && trim_right(rec.substr(kLineLen)).size() > 0;
}

// Lower-cased copy of the first n characters after the delimiter of a word,
// cut at their last non-blank.
template <std::size_t N>
FixedStr<N> section_name(const FixedStr<80>& w) {
  FixedStr<N> name(w.view().substr(1, N));
  LOWCASE(name, int(N));
  return name;
}

void find_section(Words80& words, Text name, int& ipos, int& nw, int iflag, int iunit, bool seven) {
  if (fio::is_open(iunit)) fio::rewind(iunit);
  ipos = 0;
  FixedStr<16> target(trim_right(name));
  LOWCASE(target, 16);
  const FixedStr<7> target7(name);
  while (true) {
    RDLINE(iunit, words, nw, iflag);
    if (nw == 0) return;
    const int n = std::min(nw, kMaxWords);
    for (int k = 1; k <= n; ++k) {
      if (!is_section_delimiter(words(k)(1))) continue;
      const bool hit = seven ? section_name<7>(words(k)).view() == target7.view()
                             : section_name<16>(words(k)) == target;
      if (hit) {
        ipos = k;
        return;
      }
    }
  }
}

}  // namespace

template <std::size_t W>
void CUTLINE(Text line, int n, std::span<FixedStr<W>> words, int wlen, int& nw) {
  nw = 0;
  const int last = std::min<int>(std::max(n, 0), int(line.size()));
  const int keep = std::min<int>(wlen, int(W));
  bool in_word = false;
  int count = 0;
  FixedStr<W>* slot = nullptr;
  for (int i = 0; i < last; ++i) {
    const char c = line[std::size_t(i)];
    if (is_separator(c)) {
      in_word = false;
      continue;
    }
    if (!in_word) {
      ++nw;
      if (nw > kMaxWords) return;
      in_word = true;
      count = 0;
      slot = std::size_t(nw) <= words.size() ? &words[std::size_t(nw - 1)] : nullptr;
      if (slot) *slot = FixedStr<W>();
    }
    ++count;
    if (count > kLongestWord) {
      GIVEUP();
      fio::lwrite(iout.iout, " error in cutline: overlong word on following line");
      fio::lwrite(iout.iout, line.substr(0, std::size_t(last)));
      SPLAT();
    }
    if (count <= keep && slot) slot->c[count - 1] = c;
  }
}

template void CUTLINE<80>(Text, int, std::span<FixedStr<80>>, int, int&);
template void CUTLINE<256>(Text, int, std::span<FixedStr<256>>, int, int&);

void RDLINE(int iunit, Words80& words, int& nw, int iflag) {
  nw = 0;
  // Kept from call to call: the input file is read many times over.
  static std::string rec;
  while (true) {
    int ios = 0;
    fio::read_record(iunit, rec, &ios);
    if (ios == fio::kEnd) break;
    if (ios != 0) line_read_error(iunit, " in subr rdline");
    FixedStr<kLineLen> line(rec);
    if (kwopts.ip(194) >= 2) fio::write_record(iout.iout, line.sub(1, 80));
    if (iflag == 0) LOWCASE(line, kLineLen);
    CUTLINE(line.view(), kLineLen, words, kWordLen, nw);
    const bool past = text_past_columns(rec);
    if (nw == 0) {
      if (past) warn_cut_line(iunit, rec, false, true);
      continue;
    }
    finish_line(iunit, rec, words, nw, past);
    return;
  }
  // End of file: no line, no words.
  nw = 0;
  finish_line(iunit, {}, words, 0, false);
}

void RDLINE2(int iunit, Words80& words, int& nw, int iflag) {
  nw = 0;
  std::string rec, line;
  while (true) {
    int ios = 0;
    fio::read_record(iunit, rec, &ios);
    if (ios == fio::kEnd) break;
    if (ios != 0) line_read_error(iunit, " in subr rdline2");
    FixedStr<kLineLen> raw(rec);
    if (kwopts.ip(194) >= 2) fio::write_record(iout.iout, raw.view());
    if (iflag == 0) LOWCASE(raw, kLineLen);
    // The whole expanded line is kept: a range such as 1-5 becomes "1 -5".
    line.clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const char c = raw.c[i];
      if (c == '-' && i > 0 && raw.c[i - 1] >= '0' && raw.c[i - 1] <= '9') line.push_back(' ');
      line.push_back(c);
    }
    if (kwopts.ip(194) >= 3) fio::write_record(iout.iout, line);
    CUTLINE(line, int(line.size()), words, kWordLen, nw);
    const bool past = text_past_columns(rec);
    if (nw == 0) {
      if (past) warn_cut_line(iunit, rec, false, true);
      continue;
    }
    finish_line(iunit, rec, words, nw, past);
    return;
  }
  nw = 0;
  finish_line(iunit, {}, words, 0, false);
}

void GETREAL(Text word, double& x) {
  // The number is read from the first 32 columns; a word that reaches past
  // them, or holds nothing, is not a number.
  constexpr std::size_t kCols = 32;
  const std::size_t n = trimmed_length(word);
  const FixedStr<kCols> field(word);
  double v = 0.0;
  if (n == 0 || n > kCols || fio::read_text(field.view(), "(f32.0)", fio::Targets(v)) != 0) {
    GIVEUP();
    fio::lwrite(iout.iout, " Error while reading input.");
    fio::lwrite(iout.iout, " Expected the following to be a real number:");
    fio::fwrite(iout.iout, "(a)", FixedStr<80>(word).view());
    SPLAT();
  }
  x = v;
}

void GETINT(Text word, int& ival, int istart) {
  const std::size_t from = std::size_t(std::max(istart, 1) - 1);
  const Text rest = from < word.size() ? word.substr(from) : Text();
  const std::size_t b = rest.find_first_not_of(' ');
  if (b != Text::npos) {
    // The token runs to the character before the next blank or tab.
    Text token = rest.substr(b);
    if (const std::size_t e = token.find_first_of(" \t", 1); e != Text::npos) token = token.substr(0, e);
    // "(iN)" with N written as one digit: a longer token cannot be read.
    int v = 0;
    if (token.size() <= 9 &&
        fio::read_text(token, "(i" + std::to_string(token.size()) + ")", fio::Targets(v)) == 0) {
      ival = v;
      return;
    }
  }
  GIVEUP();
  fio::lwrite(iout.iout, " Expected the following to be an integer:");
  fio::fwrite(iout.iout, "(3x,3a)", "\"", rest, "\"");
  SPLAT();
}

void KEYFIND(Words80& words, Text name, int& ipos, int& nw, int iflag) {
  find_section(words, name, ipos, nw, iflag, punit::iogeo, false);
}

void KEYFIND2(Words80& words, Text name, int& ipos, int& nw, int iflag, int iunit) {
  find_section(words, name, ipos, nw, iflag, iunit, true);
}

void BADKEY(const Words80& words, int k, Text section) {
  const std::string_view word = k >= 1 && k <= kMaxWords ? words(k).view().substr(0, 40) : std::string_view();
  GIVEUP();
  fio::fwrite(iout.iout, "(5a)", "  '", trim_right(word), "' is not a valid keyword for the &", trim_right(section),
              " section");
  SPLAT();
}

void BADLIST(Text section) {
  GIVEUP();
  fio::fwrite(iout.iout, "(3a)", " The &", trim_right(section), " section of the input file is incomplete.");
  fio::fwrite(iout.iout, "(2a)", " A blank line was encountered before the", " terminating $ or &.");
  SPLAT();
}
