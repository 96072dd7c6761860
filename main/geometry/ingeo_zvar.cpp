// Z-variables and geometry scans: the &zvar, &zvar2 and &zvar3 sections.
//
// The section is a stream of entries, each a variable name followed by its
// value, or by the definition of a scan coordinate (a list of values after
// "at", or a regular range given by two of an end value, a step and a point
// count). Plain entries may share a line; a scan runs to the end of its line
// or to its "index" value. Geometries 2 and 3 add to the count of scan
// coordinates; geometry 1, read last, starts it afresh.
#include "main/geometry/ingeo.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <string_view>

#include "main/blocks/geometry.hpp"
#include "main/blocks/limits.hpp"
#include "main/blocks/runtime.hpp"
#include "main/input/nogeo.hpp"
#include "main/runtime/charutil.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"

namespace {

constexpr int kMaxVars = 3 * plimit::npa;  // Z-variables per geometry (600)
constexpr int kMaxScans = 5;               // scan coordinates
constexpr int kMaxPoints = 51;             // values per scan coordinate
constexpr int kMaxWords = 40;              // words kept per input line

// The keywords of the section, matched as whole words, case kept. "s" and
// "S" take a value that nothing uses.
enum Key { kNone = 0, kFrom = 1, kTo = 2, kBy = 3, kIn = 4, kAt = 5, kIndex = 6 };
constexpr int kNumKeys = 8;
constexpr Text kKeys[kNumKeys] = {"from", "to", "by", "in", "at", "index", "s", "S"};

// Styles of a scan coordinate (zvarval.iscan4).
constexpr int kStyleToIn = 1, kStyleToBy = 2, kStyleInBy = 3, kStyleList = 4;

// Fortran INT of a count or an index, held inside the 32-bit range so that a
// huge input value is refused by the range checks instead of overflowing.
int truncated(double x) {
  constexpr double kLimit = 1.0e9;
  if (!(x == x)) return 0;
  return static_cast<int>(std::clamp(x, -kLimit, kLimit));
}

enum class Form { Plain, Range, List };
// What a word did to the entry it belongs to.
enum class Step { Continue, EntryDone, NextEntry };

class ZvarReader {
 public:
  explicit ZvarReader(int igeo) : igeo_(igeo) {}
  void run();

 private:
  void begin_entry(int i);
  Step take(int i);
  void finish_entry();
  void finish_range(int m);
  void list_entry(int m, int style) const;
  void expect_after_value(int key);

  // The digit that follows "&zvar" in the messages of geometries 2 and 3.
  bool has_digit() const { return igeo_ == 2 || igeo_ == 3; }
  void write_line_words() const;
  [[noreturn]] void scan_error(std::string_view reason) const;
  [[noreturn]] void indecipherable() const;
  [[noreturn]] void too_many_variables(int count) const;
  [[noreturn]] void defined_twice(const FixedStr<8>& name) const;
  bool debug() const { return kwopts.ip(70) >= 3; }

  int igeo_;
  Words80 words_;
  int nw_ = 0;  // words of the current line, at most kMaxWords

  // The entry being read.
  bool open_ = false;
  int k_ = 0;      // its variable number
  int iname_ = 0;  // position of its name on the line
  std::array<bool, kNumKeys + 1> seen_{};
  std::array<double, kNumKeys + 1> val_{};
  Form form_ = Form::Plain;
  int expect_ = kNone;  // the keyword the next number belongs to
  int nval_ = 0;        // range values got
  int nlist_ = 0;       // list values got
  int mlist_ = 0;       // scan coordinate of a list scan
};

void ZvarReader::run() {
  zmatdef.nzvar = 0;
  // A count below zero means no scans; one above five refuses any new scan.
  if (igeo_ == 1 || zvarval.nscan < 0) zvarval.nscan = 0;
  const Text section = igeo_ == 2 ? "zvar2" : igeo_ == 3 ? "zvar3" : "zvar";
  int ipos = 0;
  KEYFIND(words_, section, ipos, nw_, 1);
  if (ipos == 0) return;
  int i = ipos + 1;
  while (true) {
    const int n = std::min(nw_, kMaxWords);
    while (i <= n) {
      if (!open_) {
        if (is_section_delimiter(words_(i)(1))) return;
        if (i == n) indecipherable();
        begin_entry(i);
        ++i;
        continue;
      }
      const Step step = take(i);
      if (step == Step::NextEntry) {
        // Word i is the name of the next entry.
        finish_entry();
        continue;
      }
      if (step == Step::EntryDone) finish_entry();
      ++i;
    }
    if (open_) finish_entry();
    RDLINE(punit::iogeo, words_, nw_, 1);
    if (nw_ <= 0) return;
    i = 1;
  }
}

void ZvarReader::begin_entry(int i) {
  const int count = zmatdef.nzvar + 1;
  if (count > kMaxVars) too_many_variables(count);
  const FixedStr<8> name(words_(i).view());
  for (int j = 1; j < count; ++j)
    if (zvarnam.zvnam(j) == name) defined_twice(name);
  zmatdef.nzvar = count;
  k_ = count;
  zvarnam.zvnam(k_) = name;
  zvarnam.zvuse(k_) = 0;
  zvval.zvval(k_) = 0.0;
  zvval.izvfrz(k_) = 0;
  zvval.izvcon(k_) = 0;

  open_ = true;
  iname_ = i;
  seen_.fill(false);
  val_.fill(0.0);
  form_ = Form::Plain;
  expect_ = kNone;
  nval_ = 0;
  nlist_ = 0;
  mlist_ = 0;
}

// The keyword that the next value of a range belongs to, once the value of
// key has been taken.
void ZvarReader::expect_after_value(int key) {
  if (key == kFrom)
    expect_ = kIn;
  else if (nval_ >= 3)
    expect_ = kNone;
  else if (!seen_[kIn])
    expect_ = kIn;
  else if (!seen_[kBy])
    expect_ = kBy;
  else
    scan_error("(deep confusion in vzarbl...)");
}

Step ZvarReader::take(int i) {
  const int u = iout.iout;
  const FixedStr<80>& word = words_(i);
  int key = 0;
  STRLOOKUP(kKeys, kNumKeys, word.view(), key);
  bool number = false;
  double x = 0.0;
  int ifrz = 0, icp = 0, istar = 0;
  if (key == 0) {
    FixedStr<80> bare = word;
    GETFREZ(bare, ifrz, icp, istar);
    int ierr = 0;
    GETREAL2(bare.view(), x, ierr);
    number = ierr == 0;
  }
  if (debug()) fio::fwrite(u, "(a,3i4)", "vzarbl: item,inan,iword = ", i, number ? 0 : 1, key);
  const int pos = i - iname_;  // 1: right after the name

  if (number && pos == 1) {
    // name value: a plain variable, or the start of an implicit range.
    zvval.zvval(k_) = x;
    zvval.izvfrz(k_) = ifrz;
    zvval.izvcon(k_) = istar;
    seen_[kFrom] = true;
    val_[kFrom] = x;
    expect_ = kBy;
    nval_ = 1;
    if (debug()) fio::fwrite(u, "(a,f12.6)", "CASE 1: from = ", x);
    return Step::Continue;
  }
  if (pos == 1) {
    if (debug()) fio::fwrite(u, "(2a)", "CASE 2: keyword = ", word.trimmed());
    if (key == kAt) {
      if (zvarval.nscan >= kMaxScans) scan_error("(too many geometry scan coordinates were defined)");
      mlist_ = ++zvarval.nscan;
      form_ = Form::List;
      seen_[kAt] = true;
      return Step::Continue;
    }
    if (key == kFrom) {
      form_ = Form::Range;
      expect_ = kFrom;
      seen_[kFrom] = true;
      return Step::Continue;
    }
    scan_error("(expected keyword \"at\" or \"from\")");
  }
  if (number && expect_ == kIndex) {
    val_[kIndex] = x;
    if (debug()) fio::fwrite(u, "(a,f12.6)", "CASE 3: index = ", x);
    return Step::EntryDone;
  }
  if (number && form_ == Form::List) {
    if (nlist_ >= kMaxPoints) scan_error({});
    ++nlist_;
    zvarval.scanv(mlist_, nlist_) = x;
    if (nlist_ == 1) zvval.zvval(k_) = x;
    if (debug()) fio::fwrite(u, "(a,i4,f12.6)", "CASE 4: list value = ", nlist_, x);
    return Step::Continue;
  }
  if (number && (form_ == Form::Range || pos == 2)) {
    if (expect_ == kNone) scan_error("(extra data following geometry scan definition)");
    const int got = expect_;
    val_[got] = x;
    seen_[got] = true;
    form_ = Form::Range;
    ++nval_;
    if (got == kFrom) zvval.zvval(k_) = x;
    if (debug()) fio::fwrite(u, "(3a,f12.6)", "CASE 5: ", kKeys[got - 1], " = ", x);
    expect_after_value(got);
    return Step::Continue;
  }
  if (key == kIndex && expect_ == kNone) {
    if (seen_[kIndex]) scan_error("(\"index\" keyword was repeated)");
    seen_[kIndex] = true;
    expect_ = kIndex;
    if (debug()) fio::fwrite(u, "(a)", "CASE 6: index keyword");
    return Step::Continue;
  }
  if (key != 0 && (form_ == Form::Range || (form_ == Form::Plain && pos == 2))) {
    if (expect_ == kNone || seen_[key]) scan_error("(keyword was repeated)");
    seen_[key] = true;
    expect_ = key;
    form_ = Form::Range;
    if (debug()) fio::fwrite(u, "(2a)", "CASE 7: keyword = ", word.trimmed());
    return Step::Continue;
  }
  if (form_ == Form::Plain) {
    if (debug()) fio::fwrite(u, "(2a)", "CASE 8: next variable = ", word.trimmed());
    return Step::NextEntry;
  }
  indecipherable();
}

// Steps and values of a range scan on coordinate m, from the variable's
// value s.
void ZvarReader::finish_range(int m) {
  const double s = zvval.zvval(k_);
  const double to = val_[kTo];
  int n = 0, style = 0;
  double step = 0.0;
  if (seen_[kTo] && seen_[kIn]) {
    n = truncated(val_[kIn]);
    if (n < 2) scan_error("(geometry scan must have at least two steps)");
    if (n > kMaxPoints) scan_error("(too many steps in geometry scan)");
    step = (to - s) / double(n - 1);
    style = kStyleToIn;
  } else if (seen_[kTo] && seen_[kBy]) {
    step = val_[kBy];
    if (step == 0.0) scan_error("(geometry scan step must not be zero)");
    n = truncated((std::fabs(to - s) + sp(1.0e-7)) / std::fabs(step)) + 1;
    if (n > kMaxPoints) scan_error("(too many steps in geometry scan)");
    step = std::copysign(std::fabs(step), to - s);
    style = kStyleToBy;
  } else if (seen_[kIn] && seen_[kBy]) {
    step = val_[kBy];
    n = truncated(val_[kIn]);
    if (n < 1) scan_error("(geometry scan must have at least one point)");
    if (n > kMaxPoints) scan_error("(too many steps in geometry scan)");
    style = kStyleInBy;
  } else {
    scan_error("(incomplete data for setting up geometry scan)");
  }
  for (int j = 1; j <= n; ++j) zvarval.scanv(m, j) = s + double(j - 1) * step;
  zvarval.scanx(m) = step;
  zvarval.iscan1(m) = n;
  zvarval.iscan4(m) = style;
}

void ZvarReader::finish_entry() {
  open_ = false;
  int m = 0;
  if (form_ == Form::Range) {
    if (zvarval.nscan >= kMaxScans) scan_error("(too many geometry scan coordinates were defined)");
    m = ++zvarval.nscan;
    finish_range(m);
  } else if (form_ == Form::List) {
    m = mlist_;
    zvarval.scanx(m) = 0.0;
    zvarval.iscan1(m) = nlist_;
    zvarval.iscan4(m) = kStyleList;
  }
  if (m > 0) {
    const int n = zvarval.iscan1(m);
    const int start = seen_[kIndex] ? truncated(val_[kIndex]) : 1;
    if (start < 1 || start > n) scan_error("(scan start index out of range)");
    zvval.izvfrz(k_) = 1;
    zvval.izvcon(k_) = 0;
    zvarval.iscan5(m) = 0;
    zvarval.iscan3(m) = k_;
    zvarval.iscan2(m) = start;
    zvval.zvval(k_) = zvarval.scanv(m, start);
  }
  if (debug()) list_entry(m, m > 0 ? zvarval.iscan4(m) : 0);
}

void ZvarReader::list_entry(int m, int style) const {
  const int u = iout.iout;
  fio::fwrite(u, "(a,i4,3a,f12.6,2i6)", "zvar", k_, " : ", zvarnam.zvnam(k_), " = ", zvval.zvval(k_),
              zvval.izvfrz(k_), zvval.izvcon(k_));
  if (m == 0) return;
  fio::fwrite(u, "(a,i2,a,i2)", "    Scan coordinate ", m, "  style =", style);
  // scanv(m, n) runs over n with a stride of five: gather the values first.
  const int n = std::clamp(zvarval.iscan1(m), 0, kMaxPoints);
  std::array<double, kMaxPoints> row{};
  for (int j = 1; j <= n; ++j) row[std::size_t(j - 1)] = zvarval.scanv(m, j);
  fio::fwrite(u, "(4x,5f11.6)", std::span<const double>(row.data(), std::size_t(n)));
  fio::fwrite(u, "(a)", "");
}

// The words of the current line, each followed by a blank.
void ZvarReader::write_line_words() const {
  std::string line;
  for (int j = 1; j <= std::min(nw_, kMaxWords); ++j) {
    line += words_(j).trimmed();
    line += ' ';
  }
  fio::fwrite(iout.iout, "(1x,a)", line);
}

void ZvarReader::scan_error(std::string_view reason) const {
  const int u = iout.iout;
  GIVEUP();
  if (has_digit())
    fio::fwrite(u, "(1x,a,i1)", "Bad geometry scan definition in &zvar", igeo_);
  else
    fio::fwrite(u, "(1x,a)", "Bad geometry scan definition in &zvar");
  if (!reason.empty()) fio::fwrite(u, "(1x,a)", reason);
  fio::fwrite(u, "(a)", "");
  write_line_words();
  SPLAT();
}

void ZvarReader::indecipherable() const {
  const int u = iout.iout;
  GIVEUP();
  if (has_digit())
    fio::fwrite(u, "(1x,a,i1)", "Indecipherable line in &zvar", igeo_);
  else
    fio::fwrite(u, "(1x,a)", "Indecipherable line in &zvar");
  fio::fwrite(u, "(a)", "");
  write_line_words();
  SPLAT();
}

void ZvarReader::too_many_variables(int count) const {
  const int u = iout.iout;
  GIVEUP();
  fio::fwrite(u, "(a,i1,a,i4)", " There are too many Z-matrix variables in &zvar", igeo_, ": ", count);
  fio::fwrite(u, "(a,i4,a)", " A maximum of", kMaxVars, " variables are currently allowed.");
  SPLAT();
}

void ZvarReader::defined_twice(const FixedStr<8>& name) const {
  const int u = iout.iout;
  GIVEUP();
  if (has_digit())
    fio::fwrite(u, "(3a,i1)", " Z-matrix variable \"", name.trimmed(), "\" is defined twice in &zvar", igeo_);
  else
    fio::fwrite(u, "(3a)", " Z-matrix variable \"", name.trimmed(), "\" is defined twice in &zvar");
  list_defined_zvars();
  SPLAT();
}

}  // namespace

void VZARBL(int igeo) {
  ZvarReader reader(igeo);
  reader.run();
}

void STRLOOKUP(const Text* table, int n, Text word, int& index) {
  index = 0;
  for (int k = 1; k <= n; ++k) {
    if (text_equal(table[k - 1], word)) {
      index = k;
      return;
    }
  }
}

void CVTSCAN(int m, int kind, double factor) {
  if (m < 1 || m > std::min(zvarval.nscan, kMaxScans) || zvarval.iscan5(m) != 0) return;
  zvarval.iscan5(m) = kind;
  const int n = std::clamp(zvarval.iscan1(m), 0, kMaxPoints);
  for (int j = 1; j <= n; ++j) zvarval.scanv(m, j) *= factor;
  zvarval.scanx(m) *= factor;
}
