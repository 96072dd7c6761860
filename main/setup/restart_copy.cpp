// The section copiers of the restart input writer: they read the input file
// (unit 12) again and carry sections over into the next job's input, and the
// small writers of &atomic pKa rows, orbital rows, &nbyn and whole files.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/input/input_reader.hpp"
#include "main/runtime/charutil.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/setup/restart.hpp"
#include "main/win32/fio.hpp"

namespace {

constexpr int kInput = punit::iogeo;
constexpr std::size_t kLine = 132;  // columns the line reader reads


char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = lower(c);
  return r;
}

// Next record of unit 12 as 132 columns (a longer record is cut, a shorter
// one padded). False at the end of the file or on a read error.
bool read_line(std::string& line) {
  int ios = 0;
  fio::read_record(kInput, line, &ios);
  if (ios != 0) return false;
  line.resize(kLine, ' ');
  return true;
}

void rewind_input() {
  if (fio::is_open(kInput)) fio::rewind(kInput);
}

void put(int unit, std::string_view rec) { fio::write_record(unit, rec); }

// Up to the last non-blank character.
std::string_view upto_last(std::string_view s) { return trim_right(s); }

// Position (1-based) of the first '$' or '&' at or after position from, 0
// when none.
std::size_t find_delim(std::string_view s, std::size_t from) {
  for (std::size_t i = from; i <= s.size(); ++i)
    if (is_section_delimiter(s[i - 1])) return i;
  return 0;
}

// Copies the lines after an opening line as far as the closing delimiter:
// a line without '$' or '&' goes over up to its last non-blank character,
// the closing line up to the delimiter, which is replaced by delim.
void copy_body(int unit, Text section, char delim) {
  std::string line;
  while (true) {
    if (!read_line(line)) BADLIST(section);
    const std::size_t p = find_delim(line, 1);
    if (p == 0) {
      put(unit, upto_last(line));
      continue;
    }
    std::string out = line.substr(0, p - 1);
    out += delim;
    put(unit, out);
    return;
  }
}

[[noreturn]] void no_section(Text name, std::string_view who) {
  GIVEUP();
  fio::lwrite(iout.iout, " error reading section ", name, who);
  fio::lwrite(iout.iout, " end of file reached before section found");
  SPLAT();
}

// Field positions of a line (blank, tab, comma and '=' separate fields).
struct Fields {
  static constexpr int kMax = int(kLine);
  FArray<int, kMax> is, ie;
  int n = 0;
  void cut(std::string_view line) {
    CUTLINE2(line, kMax, View1<int>(is.data(), kMax), View1<int>(ie.data(), kMax), n);
  }
  std::string_view field(std::string_view line, int k) const {
    return line.substr(std::size_t(is(k) - 1), std::size_t(ie(k) - is(k) + 1));
  }
};

// The words of one &coord or &connect line, each in full after one blank
// and padded to four characters, as long as that keeps the line within the
// columns the line reader reads; else the words separated by single blanks.
std::string coord_line(std::string_view line, const Fields& f) {
  std::string out;
  for (int k = 1; k <= f.n; ++k) {
    std::string_view w = f.field(line, k);
    out += ' ';
    out += w;
    if (w.size() < 4) out.append(4 - w.size(), ' ');
  }
  if (out.size() <= kLine) return out;
  out.clear();
  for (int k = 1; k <= f.n; ++k) {
    out += ' ';
    out += f.field(line, k);
  }
  if (out.size() > kLine) out.erase(0, 1);
  return out;
}

// Fortran's text(1:5) == name: the first five characters against the name,
// blank-padded.
bool head5(std::string_view field, std::string_view name) {
  std::string f = lowered(field.substr(0, std::min<std::size_t>(field.size(), 5)));
  return text_equal(f, name);
}

bool header_word(std::string_view field) {
  static constexpr std::array<std::string_view, 17> kHeads = {
      "frag", "isoto", "multi", "forma", "charg", "daf", "grid", "basis", "mass",
      "cov",  "vdw2",  "vdw",   "fun",   "nops",  "mulk", "atom", "esp"};
  for (std::string_view h : kHeads)
    if (head5(field, h)) return true;
  return false;
}

}  // namespace

void KEYCOPY(int unit, Text name) {
  Words80 words;
  int ipos = 0, nw = 0;
  KEYFIND(words, name, ipos, nw, 0);
  if (ipos == 0) return;

  std::string out;
  auto flush = [&]() {
    if (out.empty()) return;
    if (out.size() > kLine) out.resize(kLine);
    put(unit, out);
    out.clear();
  };
  int first = ipos + 1;
  while (true) {
    const int n = std::min(nw, 40);
    for (int k = first; k <= n; k += 2) {
      const FixedStr<80>& key = words(k);
      if (is_section_delimiter(key.c[0])) {
        flush();
        return;
      }
      if (k + 1 > n) continue;  // a keyword without value
      const std::string_view kt = key.trimmed();
      if (kt == "esolv0" || kt == "itrvec" || kt == "iqst" || kt == "idoabe" || kt == "ipkat") continue;
      out += kt;
      out += '=';
      out += words(k + 1).trimmed();
      out += ' ';
    }
    flush();
    RDLINE(kInput, words, nw, 0);
    if (nw == 0) BADLIST(name);
    first = 1;
  }
}

void COPYSEC(int unit, Text name, Text delim) {
  const std::string_view nm = trim_right(name);
  const char d = delim.empty() ? '&' : delim[0];
  rewind_input();
  std::string line;
  while (true) {
    if (!read_line(line)) no_section(name, " in copysec");
    const std::size_t last = trimmed_length(line);
    for (std::size_t i = 1; i + nm.size() <= last; ++i) {
      if (!is_section_delimiter(line[i - 1])) continue;
      if (lowered(std::string_view(line).substr(i, nm.size())) != nm) continue;
      // The name must end there: &del does not open a &delh section.
      const std::size_t after = i + nm.size() + 1;
      if (after <= last) {
        const char c = line[after - 1];
        if (c != ' ' && c != '\t' && c != ',' && !is_section_delimiter(c)) continue;
      }
      std::string out = line.substr(i - 1, last - i + 1);
      out[0] = d;
      const std::size_t p = find_delim(line, i + 1);
      if (p > 0) {
        out = line.substr(i - 1, p - i);
        out[0] = d;
        out += d;
        put(unit, out);
        return;
      }
      put(unit, out);
      copy_body(unit, name, d);
      return;
    }
  }
}

void COPYSECTION(int unit, Text oldname, Text delim, Text newname) {
  const std::string_view oldn = trim_right(oldname);
  const char d = delim.empty() ? '&' : delim[0];
  rewind_input();
  std::string line;
  while (true) {
    if (!read_line(line)) no_section(oldname, " in copysection");
    const std::size_t p = find_delim(line, 1);
    if (p == 0) continue;
    const std::size_t last = trimmed_length(line);
    // The word after the delimiter runs to the next blank or tab.
    std::size_t e = p;  // last position of the word
    while (e + 1 <= last && line[e] != ' ' && line[e] != '\t') ++e;
    if (lowered(std::string_view(line).substr(p, e - p)) != oldn) continue;

    std::string out(1, d);
    out += trim_right(newname);
    if (e < last) {
      const std::size_t q = find_delim(line, e + 1);
      if (q > 0) {
        out += line.substr(e, q - e - 1);
        out += d;
        put(unit, out);
        return;
      }
      out += line.substr(e, last - e);
    } else {
      out += ' ';
    }
    put(unit, out);
    copy_body(unit, oldname, d);
    return;
  }
}

void COPYCOORD(int unit, Text name, Text delim) {
  Words80 words;
  int ipos = 0, nw = 0;
  KEYFIND(words, name, ipos, nw, 0);
  if (ipos == 0) return;
  const char d = delim.empty() ? '&' : delim[0];
  put(unit, std::string(1, d) + std::string(trim_right(name)));

  std::string line;
  Fields f;
  while (read_line(line)) {
    f.cut(line);
    if (f.n == 0) {
      put(unit, upto_last(line));
      continue;
    }
    if (is_section_delimiter(line[std::size_t(f.is(1) - 1)])) {
      put(unit, std::string(1, d));
      return;
    }
    put(unit, coord_line(line, f));
  }
  fio::lwrite(iout.iout, "error writing &coord section to restart file");
}

void COPYATOMIC(int unit, Text name, Text delim) {
  Words80 words;
  int ipos = 0, nw = 0;
  KEYFIND(words, name, ipos, nw, 0);
  if (ipos == 0) {
    GIVEUP();
    fio::lwrite(iout.iout, "Unable to copy &atomic section into restart file");
    SPLAT();
  }
  const char d = delim.empty() ? '&' : delim[0];
  put(unit, std::string(1, d) + "atomic ");

  std::string line;
  Fields f;
  bool first = true;
  int atcol = 0;
  while (read_line(line)) {
    f.cut(line);
    if (f.n == 0) {
      put(unit, upto_last(line));
      continue;
    }
    if (is_section_delimiter(line[std::size_t(f.is(1) - 1)])) {
      PKATOMIC(unit);
      put(unit, std::string(1, d));
      return;
    }
    if (first || header_word(f.field(line, 1))) {
      first = false;
      atcol = 0;
      for (int k = 1; k <= f.n; ++k)
        if (lowered(f.field(line, k)) == "atom") atcol = k;
      put(unit, upto_last(line));
      continue;
    }
    if (atcol == 0 || atcol > f.n) {
      put(unit, upto_last(line));
      continue;
    }
    const std::string_view ref = f.field(line, atcol);
    int iatom = 0, iflag = 0;
    ORIGAT(molsize.natom + 1, ref, iatom, iflag, int(ref.size()));
    if (iflag == 1) {
      put(unit, upto_last(line));
      continue;
    }
    std::string out = line.substr(0, std::size_t(f.is(atcol) - 1));
    out += atlabel.atlab(iatom).trimmed();
    out += upto_last(std::string_view(line).substr(std::size_t(f.ie(atcol))));
    put(unit, out);
  }
  fio::lwrite(iout.iout, "Error writing &atomic section to restart file");
}

void ORIGAT(int natom1, Text text, int& iatom, int& iflag, int ltext) {
  const std::string_view t = text.substr(0, std::size_t(std::clamp<int>(ltext, 0, int(text.size()))));
  const int natom = natom1 - 1;
  iatom = 0;
  iflag = 0;
  if (!t.empty() && t[0] >= '0' && t[0] <= '9') {
    int ival = 0;
    GETINT(t, ival, 1);
    if (ival >= 1 && ival <= natom) {
      iatom = ival;
      iflag = 1;
      return;
    }
  } else {
    for (int i = 1; i <= natom; ++i) {
      if (text_equal(t, atlabel.atlab0(i).view())) {
        iatom = i;
        return;
      }
    }
  }
  GIVEUP();
  fio::lwrite(iout.iout, " error in origat: undefined atom: ", t);
  SPLAT();
}

void PKATOMIC(int unit) {
  if (pkaflg.itypk != 1) return;
  put(unit, "atom basis");
  for (int i = 1; i <= molsize.natom; ++i) {
    const int c = pkacls.ivnew(i);
    if (c != 2 && c != 3) continue;
    FixedStr<16> b = atbasnm.bname(i);
    const std::size_t n = trimmed_length(b.view());
    if (n < 16) b.c[n] = '+';
    fio::fwrite(unit, "(a,1x,a)", atlabel.atlab(i), b);
  }
}

void PRTLNG(int n, const double* v, int incv, int unit) {
  const int imax = n > 0 ? ISAMAX(n, v, incv) : 0;
  const double x = imax > 0 ? std::fabs(v[std::size_t(imax - 1) * std::size_t(incv)]) : 0.0;
  std::string_view layout = "(4f19.15)";
  if (x >= 1000000.0) layout = "(3f26.14)";
  else if (x >= 100000.0) layout = "(4f19.11)";
  else if (x >= 10000.0) layout = "(4f19.12)";
  else if (x >= 1000.0) layout = "(4f19.13)";
  else if (x >= 100.0) layout = "(4f19.14)";
  fio::Items items;
  for (int i = 0; i < n; ++i) items.add(v[std::size_t(i) * std::size_t(incv)]);
  fio::write(unit, layout, items);
}

void INSAVOJK(int unit, double* work) {
  const int nfb = basdim.nfb;
  int ios = 0;
  auto check = [&]() {
    if (ios != 0) WRERROR(unit, "insavojk");
  };
  fio::write_record(unit, "&nbyn", &ios);
  check();
  struct M {
    std::string_view title;
    int irec;
  };
  for (const M m : {M{"J-AO", 3102}, M{"K-AO", 3103}, M{"F-CO", 3104}}) {
    if (m.irec == 3104 && nxndir.indnxn(m.irec) < -1) continue;
    fio::write(unit, "(a,2i5)", fio::Items(m.title, nfb, nfb), &ios);
    check();
    RDSTRIP(nfb, nfb, m.irec, 0, work);
    for (int j = 0; j < nfb; ++j) {
      const std::span<const double> col(work + std::size_t(j) * std::size_t(nfb), std::size_t(nfb));
      fio::write(unit, "(4f19.15)", fio::Items(col), &ios);
      check();
    }
  }
  fio::write_record(unit, "&", &ios);
  check();
}

void INSERTF(int unit, int iunit) {
  if (fio::is_open(iunit)) fio::rewind(iunit);
  std::string line;
  while (true) {
    int ios = 0;
    fio::read_record(iunit, line, &ios);
    if (ios != 0) return;
    if (line.size() > kLine) line.resize(kLine);
    fio::write_record(unit, upto_last(line), &ios);
    if (ios != 0) WRERROR(unit, "insertf");
  }
}
