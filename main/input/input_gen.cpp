// The &gen section of the input file: keyword items, indexed families and
// the babel requests.
#include "main/input/input_gen.hpp"

#include <string_view>

#include "main/blocks/all.hpp"
#include "main/input/input_reader.hpp"
#include "main/input/keyreg.hpp"
#include "main/input/matchat.hpp"
#include "main/runtime/charutil.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

namespace {

constexpr int kMaxWords = 40;
constexpr int kMaxBabel = 100;


bool starts_with(const FixedStr<8>& name, std::string_view prefix) { return name.view().starts_with(prefix); }

// iout1 naming a unit of the programs' own files would send the listing
// into that file.
[[noreturn]] void bad_output_unit(const FixedStr<80>& value) {
  GIVEUP();
  fio::fwrite(iout.iout, "(3a)", "  '", trim_right(value.view().substr(0, 40)),
              "' is not a valid value of iout1 for the &gen section");
  fio::fwrite(iout.iout, "(a)", " The programs use that unit for their own files.");
  SPLAT();
}

// An indexed family item: returns false when the name goes on to the later
// tests (no digit after the prefix of ip, iopt, opt or cut).
bool family_item(const genkw::Family& f, const FixedStr<8>& name, const Words80& words, int k,
                 const FixedStr<80>& value) {
  const std::size_t np = f.prefix.size();
  int digit = 0;
  IMAINT(name.view().substr(np), digit);
  if (digit == 0) return !f.pass_on;

  int n = 0;
  GETINT(words(k).view(), n, int(np) + 1);
  if (n < 1 || n > f.bound) BADKEY(words, k, "gen");
  if (f.ibase) {
    int v = 0;
    GETINT(value.view(), v, 1);
    f.ibase[n - 1] = v;
  } else {
    double v = 0.0;
    GETREAL(value.view(), v);
    f.rbase[n - 1] = v;
  }
  if (f.uset > 0) uset.uset(f.uset) = 1;
  if (f.rbase == cuts.cut.data()) {
    if (n == 20) uset.uset(6) = 1;
    if (n == 25) uset.uset(7) = 1;
    if (n == 28) uset.uset(8) = 1;
  }
  return true;
}

// The special items that have no descriptor of their own kind: returns
// false when the name is not one of them.
bool special_item(const FixedStr<8>& name, const FixedStr<80>& value) {
  if (name == "basis") {
    FixedStr<16> b(value.view());
    LOWERCASE(b);
    for (char& c : b.c)
      if (c == '#') c = '*';
    atbasnm.basis = b;
    uset.uset(15) = 1;
    return true;
  }
  if (name == "ipkat") {
    int iat = 0;
    MATCHAT(molsize.natom + 1, value.view().substr(0, 4), iat);
    pkaflg.ipkat = iat;
    return true;
  }
  if (name == "mfham") {
    fio::fwrite(iout.iout, "(a)", " keyword mfham is obsolete and will be ignored");
    return true;
  }
  if (starts_with(name, "babel")) {
    GETBABEL(name.view(), value.view());
    return true;
  }
  return false;
}

// One keyword of the descriptor table.
void plain_item(const genkw::Key& key, const FixedStr<80>& value) {
  using genkw::Also;
  using genkw::Kind;
  int iv = 0;
  switch (key.kind) {
    case Kind::Int:
      GETINT(value.view(), iv, 1);
      *key.ival = iv;
      break;
    case Kind::Real:
      GETREAL(value.view(), *key.rval);
      break;
    case Kind::Skip:
      GETINT(value.view(), iv, 1);
      break;
    case Kind::OutUnit:
      GETINT(value.view(), iv, 1);
      if (genkw::reserved_unit(iv)) bad_output_unit(value);
      iout.iout = iv;
      break;
  }
  if (key.uset > 0) uset.uset(key.uset) = 1;
  switch (key.also) {
    case Also::None:
      break;
    case Also::Trust:
      SETUSRIN("_trust_", 7);
      break;
    case Also::Trust2:
      SETUSRIN("_trust2_", 8);
      break;
    case Also::Noauto:
      kw95.noauto2 = kw94.noauto;
      break;
    case Also::Iboys:
      kw26.locpostv = iv;
      kw26.locpostc = -1;
      break;
  }
}

// One name-value pair of the section; word k is the name.
void gen_item(const Words80& words, int k, const FixedStr<80>& value) {
  FixedStr<8> name(words(k).view());
  LOWERCASE(name);
  SETUSRIN(name.view(), 8);

  for (const genkw::Family& f : genkw::families())
    if (starts_with(name, f.prefix) && family_item(f, name, words, k, value)) return;
  if (special_item(name, value)) return;
  if (const genkw::Key* key = genkw::find_key(name.view())) {
    plain_item(*key, value);
    return;
  }
  BADKEY(words, k, "gen");
}

}  // namespace

void IMAINT(Text text, int& flag) {
  flag = !text.empty() && text[0] >= '0' && text[0] <= '9' ? 1 : 0;
}

void KEYGEN() {
  Words80 words;
  int ipos = 0, nw = 0;
  KEYFIND(words, "gen", ipos, nw, 1);
  if (ipos == 0) return;

  int first = ipos + 1;
  while (true) {
    const int n = nw < kMaxWords ? nw : kMaxWords;
    // Name-value pairs; a name without a value on its line gets a blank one.
    for (int k = first; k <= n; k += 2) {
      if (is_section_delimiter(words(k)(1))) return;
      const FixedStr<80> value = k + 1 <= n ? words(k + 1) : FixedStr<80>();
      gen_item(words, k, value);
    }
    RDLINE(punit::iogeo, words, nw, 1);
    if (nw == 0) BADLIST("gen");
    first = 1;
  }
}

void GETBABEL(Text name, Text value) {
  const FixedStr<80> arg(value);
  auto fatal = [&](std::string_view line) {
    GIVEUP();
    fio::fwrite(iout.iout, "(a)", line);
    fio::fwrite(iout.iout, "(2a)", " argument: ", arg.view());
    SPLAT();
  };
  // Option and file name end up in command lines for an outside program.
  for (const char c : arg.c) {
    const bool ok = c == ' ' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '+' || c == '-';
    if (!ok) fatal(" Illegal character in babel argument");
  }

  // Before the first dot a character belongs to the output option and the
  // file name, from the dot on to the file name only.
  FixedStr<16> option, file;
  std::size_t nopt = 0, nfile = 0;
  bool dot = false;
  for (const char c : arg.c) {
    if (c == ' ') continue;
    if (c == '.') dot = true;
    if (!dot) {
      if (nopt == 16) fatal(" Babel argument is too long");
      option.c[nopt++] = c;
    }
    if (nfile == 16) fatal(" Babel argument is too long");
    file.c[nfile++] = c;
  }
  if (nopt == 0) {
    GIVEUP();
    fio::fwrite(iout.iout, "(a)", " Illegal call to babel ");
    fio::fwrite(iout.iout, "(a)", " Output option is missing");
    SPLAT();
  }

  const FixedStr<8> key(name);
  const bool plain = key == "babel";
  if (!plain && !(key == "babelg")) {
    GIVEUP();
    fio::fwrite(iout.iout, "(2a)", " Illegal call to babel: ", key.view());
    SPLAT();
  }
  std::int32_t& count = plain ? babelset.nbabel : babelset.nbabelg;
  if (count >= kMaxBabel) {
    GIVEUP();
    fio::fwrite(iout.iout, "(a)", plain ? " too many 'babel' keywords read" : " too many 'babelg' keywords read");
    SPLAT();
  }
  ++count;
  (plain ? babelset.babel1 : babelset.babelg1)(count) = option;
  (plain ? babelset.babel2 : babelset.babelg2)(count) = file;
}
