// The basis-set library reader. The library (unit 11) is searched from its
// top for the BASIS line that names the requested set, then for the block of
// the atom's element under it; the block's shell lines and primitive lines
// fill the atom's columns, and an ECP block follows when the BASIS line says
// so. An element missing from the set is looked for in the backup sets that
// the matched BASIS line lists.
#include "main/basis/basis_read.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "main/blocks/constants.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/runtime.hpp"
#include "main/input/input_reader.hpp"
#include "main/runtime/charutil.hpp"
#include "main/runtime/elements.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"

namespace {

constexpr int kUnit = punit::iobas;
constexpr int kMaxPrim = 150;   // nsh: primitives and shells per atom, ECP terms
constexpr int kMaxWords = 40;   // words the line splitter keeps
constexpr int kLineLen = 132;   // columns of a BASIS line
constexpr int kElemLen = 6;     // columns read in the element search
constexpr int kNameLen = 16;    // basis names
constexpr std::string_view kLetters = "spdfghijk";  // projection letters by angular momentum

// Type code of the last s..k shell line read, kept from call to call (an sp
// line leaves it; 0 before the first shell line of the run). A line's
// primitives take their code from it.
int last_type = 0;

// Words of a line as the splitter returned them: a 41st word means the line
// had more than 40, of which 40 are kept.
int kept(int nw) { return std::min(nw, kMaxWords); }

bool starts(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

bool is_separator_line(std::string_view s) { return starts(s, "**") || starts(s, "++"); }

// Next record of the library; false at its end. Any other failure is the
// reader's read error.
bool next_record(std::string& rec) {
  int ios = 0;
  fio::read_record(kUnit, rec, &ios);
  if (ios == fio::kEnd) return false;
  if (ios != 0) RDERROR(kUnit, "readbs");
  return true;
}

// A free-format read of one primitive line (continued on the next lines
// when it holds too few numbers).
void read_numbers(const fio::Targets& t) {
  int ios = 0;
  fio::read_list(kUnit, t, &ios);
  if (ios != 0) RDERROR(kUnit, "readbs");
}

void atom_line(int iat) { fio::lwrite(iout.iout, " for atom ", iat, ".  Check basis set file."); }

// A library line that the reader cannot take: what is wrong, and the atom.
[[noreturn]] void bad_line(int iat, std::string_view what) {
  GIVEUP();
  fio::lwrite(iout.iout, what);
  atom_line(iat);
  SPLAT();
}

[[noreturn]] void too_many(std::string_view what) {
  GIVEUP();
  fio::lwrite(iout.iout, what);
  fio::lwrite(iout.iout, " Parameter nsh needs to be increased");
  fio::lwrite(iout.iout, " in order to use this basis set.");
  SPLAT();
}

// Too few marks on the matched name: the headline, the atom and the name,
// and the marks that the name allows (said for 0, 1 and 2 only).
[[noreturn]] void marks_refused(int iat, const FixedStr<kNameLen>& bname, int allowed, const char* head,
                                const char* const (&by_count)[3]) {
  GIVEUP();
  fio::lwrite(iout.iout, head);
  fio::lwrite(iout.iout, " Atom ", iat, " Basis : ", bname);
  if (allowed >= 0 && allowed <= 2) fio::lwrite(iout.iout, by_count[allowed]);
  SPLAT();
}

// The BASIS line whose names hold the stripped name: its words and the
// marks the matching name allows. The end of the library is fatal.
void find_basis_line(const FixedStr<kNameLen>& stripped, Words80& words, int& nw, int& npol_ok, int& ndif_ok,
                     std::string& rec) {
  while (true) {
    if (!next_record(rec)) {
      GIVEUP();
      fio::lwrite(iout.iout, " basis set ", stripped, " not found in file");
      SPLAT();
    }
    const std::string_view head = std::string_view(rec).substr(0, 5);
    if (head != "BASIS" && head != "basis") continue;
    FixedStr<kLineLen> line(rec);
    LOWCASE(line, kLineLen);
    if (kwopts.ip(1) > 4) fio::lwrite(iout.iout, " BASIS LINE: ", line);
    for (auto& w : words) w = FixedStr<80>();
    CUTLINE(line.view(), kLineLen, words, 80, nw);
    nw = kept(nw);
    // Names run up to the first option word 5d..., 6d... or ecp..., or up
    // to "backup": the backup names are other sets, and taken as names of
    // this line they would find this line again in place of the backup.
    int nname = nw;
    for (int k = 1; k <= nw; ++k) {
      const std::string_view w = words(k).view();
      if (starts(w, "5d") || starts(w, "6d") || starts(w, "ecp") || words(k) == "backup") {
        nname = k - 1;
        break;
      }
    }
    for (int k = 1; k <= nname; ++k) {
      // The first two characters are compared with the marks in place.
      if (words(k).sub(1, 2) != stripped.sub(1, 2)) continue;
      FixedStr<kNameLen> name(words(k).view());
      int np = 0, nd = 0;
      POLDIF(name, kNameLen, np, nd);
      if (name.view() != stripped.view()) continue;
      npol_ok = np;
      ndif_ok = nd;
      return;
    }
  }
}

// Element search below the matched BASIS line: true at the first line of
// the element's block, false when the basis set or the file ends first.
bool find_element(std::string_view sym, std::string& rec) {
  int count = 0;      // lines since the BASIS line or the last separator
  bool head = true;   // still among the BASIS lines of the set
  while (next_record(rec)) {
    FixedStr<kElemLen> line(rec);
    LOWCASE(line, kElemLen);
    if (line.view() == "basis ") {
      if (!head) return false;
      count = 0;
      continue;
    }
    head = false;
    ++count;
    if (is_separator_line(line.view())) {
      count = 0;
      continue;
    }
    if (count == 1 && line.sub(1, 2) == sym) return true;
  }
  return false;
}

// Type code 1 (s) .. 9 (k) of a shell word, 0 for sp, -1 for anything else.
int shell_code(const FixedStr<80>& w) {
  const std::string_view two = w.sub(1, 2);
  if (two == "sp") return 0;
  if (two[1] != ' ') return -1;
  const std::size_t l = kLetters.find(two[0]);
  return l == std::string_view::npos ? -1 : int(l) + 1;
}

}  // namespace

void POLDIF(TextRef name, int n, std::int32_t& npol, std::int32_t& ndif) {
  npol = ndif = 0;
  const std::size_t len = std::min<std::size_t>(std::size_t(std::max(n, 0)), name.size());
  std::size_t to = 0;
  for (std::size_t i = 0; i < len; ++i) {
    const char c = name[i];
    if (c == '*') {
      ++npol;
    } else if (c == '+') {
      ++ndif;
    } else {
      name[to++] = c;
    }
  }
  for (; to < len; ++to) name[to] = ' ';
}

void FIXPLDF(TextRef name, int n, int npol, int ndif) {
  const std::size_t len = std::min<std::size_t>(std::size_t(std::max(n, 0)), name.size());
  int npol_seen = 0, ndif_seen = 0;
  std::size_t to = 0;
  for (std::size_t i = 0; i < len; ++i) {
    const char c = name[i];
    if (c == '*' && ++npol_seen > npol) continue;
    if (c == '+' && ++ndif_seen > ndif) continue;
    name[to++] = c;
  }
  for (; to < len; ++to) name[to] = ' ';
}

void READBS(int iat, std::int32_t& ncon, std::int32_t* nprsh_, FixedStr<16>& bname, double* zash_, double* coef_,
            std::int32_t* lash_, double* smgvb_, std::int32_t& nash, std::int32_t* iftru_, std::int32_t* kss_,
            std::int32_t& nd, std::int32_t& lpmax, std::int32_t& lpcor, std::int32_t* nlp_, std::int32_t* ecppow_,
            double* ecpcof_, double* ecpexp_, int idecon) {
  const View1<std::int32_t> nprsh(nprsh_, kMaxPrim), lash(lash_, kMaxPrim), iftru(iftru_, kMaxPrim),
      kss(kss_, kMaxPrim), nlp(nlp_, 16), ecppow(ecppow_, kMaxPrim);
  const View1<double> zash(zash_, kMaxPrim), coef(coef_, kMaxPrim), smgvb(smgvb_, kMaxPrim),
      ecpcof(ecpcof_, kMaxPrim), ecpexp(ecpexp_, kMaxPrim);
  const std::string_view sym = element_low[atomtab.iatno(iat)];

  Words80 words;
  int nw = 0;
  std::string rec;
  FArray<FixedStr<kNameLen>, kMaxWords> backup;  // the backup names of the requested set
  int nalt = 0;
  int npol = 0, ndif = 0;  // marks requested
  bool ecp = false;

  for (int ialt = 1;; ++ialt) {
    // The library was never opened by name: its first use connects it
    // under the unit's default name, and it must exist.
    if (fio::is_open(kUnit)) {
      fio::rewind(kUnit);
    } else {
      fio::OpenSpec conn;
      conn.status = fio::Status::Old;
      fio::open(kUnit, conn);
    }
    FixedStr<kNameLen> work = ialt == 1 ? bname : backup(ialt - 1);
    if (kwopts.ip(1) > 4) fio::lwrite(iout.iout, " Try to find basis ", ialt, work);
    LOWCASE(work, kNameLen);
    POLDIF(work, kNameLen, npol, ndif);

    int npol_ok = 0, ndif_ok = 0;
    find_basis_line(work, words, nw, npol_ok, ndif_ok, rec);

    nd = 5;
    for (int k = 1; k <= nw; ++k) {
      if (starts(words(k).view(), "5d")) nd = 5;
      if (starts(words(k).view(), "6d")) nd = 6;
    }
    if (npol_ok < npol) {
      static const char* const said[3] = {" No polarization allowed", " Only * option allowed",
                                          " Only * or ** options allowed"};
      marks_refused(iat, bname, npol_ok, " Illegal polarization for this basis set", said);
    }
    if (ndif_ok < ndif) {
      static const char* const said[3] = {" No diffuse functions allowed", " Only + option allowed",
                                          " Only + or ++ options allowed"};
      marks_refused(iat, bname, ndif_ok, " Illegal diffuse functions for this basis set", said);
    }
    bname = words(2);
    FIXPLDF(bname, kNameLen, npol, ndif);

    int iecp = 0, ibackup = 0;
    for (int k = 2; k <= nw; ++k) {
      if (words(k) == "ecp") iecp = k;
      if (words(k) == "backup") ibackup = k;
    }
    ecp = iecp > 0;
    if (ialt == 1 && ibackup > 0) {
      nalt = nw - ibackup + 1;
      for (int k = 1; k < nalt; ++k) {
        backup(k) = words(ibackup + k);
        FIXPLDF(backup(k), kNameLen, npol, ndif);
      }
    }

    if (find_element(sym, rec)) break;
    if (ialt >= nalt) {
      GIVEUP();
      fio::lwrite(iout.iout, " basis set ", work, " not found for atom ", iat);
      SPLAT();
    }
  }

  // The element block: shell lines, each followed by its primitive lines.
  ncon = 0;
  nash = 0;
  int ntrue = 0;  // Cartesian functions of the atom's earlier shell lines
  while (true) {
    RDLINE(kUnit, words, nw, 0);
    if (nw == 0) {
      GIVEUP();
      fio::lwrite(iout.iout, " the asterisks marking the end of the basis set");
      fio::lwrite(iout.iout, " for atom ", iat, " were not found.  Check basis set.");
      SPLAT();
    }
    if (is_separator_line(words(1).view())) break;
    nw = kept(nw);
    if (nw <= 2) bad_line(iat, " number of exponents not found while reading basis");
    const int code = shell_code(words(1));
    if (code < 0) {
      GIVEUP();
      fio::lwrite(iout.iout, " Illegal shell type while reading basis: ", words(1).trimmed());
      atom_line(iat);
      SPLAT();
    }
    const bool is_sp = code == 0;
    if (!is_sp) last_type = code;

    int level = 0;
    GETINT(words(2).view(), level, 1);

    // MGVB factors: the words before the last "mgvb" describe the shell.
    double factor = 1.0;
    int ndesc = nw;
    for (int k = 4; k <= nw; ++k) {
      if (words(k) != "mgvb") continue;
      if (k == nw) bad_line(iat, " MGVB scaling factor missing while reading basis");
      GETREAL(words(k + 1).view(), factor);
      fio::lwrite(iout.iout, " MGVB scaling factor ", factor);
      ndesc = k - 1;
    }

    // Pieces of the contracted function and their block classes.
    FArray<int, kMaxWords> count, klass;
    int npiece = 0, total = 0;
    if (ndesc == 3) {
      npiece = 1;
      GETINT(words(3).view(), count(1), 1);
      klass(1) = -1;
    } else {
      int k = 3;
      for (; k <= ndesc && words(k)(1) != '-'; ++k) {
        ++npiece;
        GETINT(words(k).view(), count(npiece), 1);
        klass(npiece) = -1;
      }
      for (int i = 1, j = k + 1; i <= npiece && j <= ndesc; ++i, ++j) GETINT(words(j).view(), klass(i), 1);
    }
    for (int i = 1; i <= npiece; ++i) total += count(i);
    if (idecon == -1) {
      npiece = 1;
      count(1) = total;
      klass(1) = -1;
    }

    if (level > npol || level < -ndif) {
      for (int i = 0; i < total; ++i) {
        double dropped = 0.0;
        read_numbers(fio::Targets(dropped));
      }
      continue;
    }

    for (int ipc = 1; ipc <= npiece; ++ipc) {
      const int n = count(ipc);
      if (ncon + 1 > kMaxPrim || nash + (is_sp ? 2 * n : n) > kMaxPrim)
        too_many(" Too many primitive gaussian functions/atom.");
      ++ncon;
      nprsh(ncon) = n;
      if (is_sp) {
        if (ncon + 1 > kMaxPrim) too_many(" Too many primitive gaussian functions/atom.");
        ++ncon;
        nprsh(ncon) = n;
      }
      for (int i = 1; i <= n; ++i) {
        const int k = ++nash;
        if (is_sp) {
          read_numbers(fio::Targets(zash(k), coef(k), coef(k + n)));
          lash(k) = 1;
          lash(k + n) = 2;
          zash(k + n) = zash(k);
          smgvb(k) = smgvb(k + n) = factor;
          kss(k) = kss(k + n) = klass(ipc);
          iftru(k) = ntrue;
          iftru(k + n) = ntrue + 1;
        } else {
          read_numbers(fio::Targets(zash(k), coef(k)));
          lash(k) = last_type;
          smgvb(k) = factor;
          kss(k) = klass(ipc);
          iftru(k) = ntrue;
        }
      }
      if (is_sp) nash += n;  // the p copies
    }
    ntrue += is_sp ? 4 : shtab.ncart(last_type);
  }

  lpmax = -1;
  lpcor = 0;
  for (int i = 1; i <= 16; ++i) nlp(i) = 0;
  if (!ecp) return;

  // The ECP block: header, then projections with their terms.
  RDLINE(kUnit, words, nw, 0);
  if (kept(nw) != 3 || words(1).sub(1, 2) != sym) bad_line(iat, " Illegal format found while reading ECP info");
  GETINT(words(2).view(), lpmax, 1);
  GETINT(words(3).view(), lpcor, 1);
  int nproj = 0, nterm = 0;
  while (true) {
    RDLINE(kUnit, words, nw, 0);
    nw = kept(nw);
    if (nw == 0) bad_line(iat, " Illegal format found while reading ECP info");
    if (is_separator_line(words(1).view())) return;
    if (nw == 1) {
      ++nproj;
      // The local projection first, then s, p, d, ... in order.
      const int l = nproj == 1 ? lpmax : nproj - 2;
      if (l < 0 || l >= int(kLetters.size()) || words(1)(1) != kLetters[std::size_t(l)])
        bad_line(iat, " Illegal ordering of projections in ECP file");
      continue;
    }
    if (nw != 3 || nproj == 0) bad_line(iat, " Illegal format found while reading ECP info");
    if (nterm + 1 > kMaxPrim) too_many(" Too many exponents in ECP.");
    ++nterm;
    ++nlp(nproj);
    GETINT(words(1).view(), ecppow(nterm), 1);
    GETREAL(words(2).view(), ecpexp(nterm));
    GETREAL(words(3).view(), ecpcof(nterm));
  }
}
