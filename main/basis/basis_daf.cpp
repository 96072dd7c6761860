// Atom types and the dealiasing-function file (unit 9).
//
// An atom type is the pair (element, basis name as given for the atom). The
// file gives, per element and list of basis names, a set of dealiasing
// exponents and integer lists; a set is stored for every atom type whose
// element and reduced basis name (without its '*' and '+' marks, the
// diffuse flag kept apart) it matches. An atom that takes dealiasing
// functions and finds no set switches the whole job to all-analytic.
#include "main/basis/basis_daf.hpp"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "main/basis/basis_read.hpp"
#include "main/blocks/basis.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/input.hpp"
#include "main/blocks/limits.hpp"
#include "main/blocks/runtime.hpp"
#include "main/input/input_reader.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"

namespace {

constexpr int kUnit = punit::iodaf;
constexpr int kMaxTypes = plimit::mxattyp;  // atom types
constexpr int kElements = 103;
constexpr int kMaxEntries = 40;  // mxdl: exponents plus further integers of a set
constexpr int kMaxLists = 10;    // ida and inay lists of a set
constexpr int kMaxParams = 8;    // connectivity parameters of the file
constexpr int kMaxNames = 40;    // names of one basis list
constexpr int kMaxWords = 40;    // words the line reader keeps
constexpr int kHeaderLen = 80;
constexpr int kNameLen = 16;

// Per atom type, while the file is read: the reduced basis name, whether
// the name had a '*' and a '+', and whether a set was stored for the type.
struct TypeWork {
  FixedStr<kNameLen> bas;
  int pol = 0, dif = 0;
  int daf = 0;
};
FArray<TypeWork, kMaxTypes> typwork;

// mxnay of the count line. The connectivity count keeps mxnay - 2 only down
// to 0, so a count line with mxnay 1 is remembered here.
int mxnay_read = 0;

bool print2() { return kwopts.ip(21) >= 2; }
bool print4() { return kwopts.ip(21) >= 4; }

// The atom type of atom i; 0 for an atom without one.
int type_of(int i) {
  const int t = attype.latmtyp(i);
  return atomtab.iatno(i) != 0 && t >= 1 && t <= kMaxTypes ? t : 0;
}

[[noreturn]] void invalid_format() {
  GIVEUP();
  fio::lwrite(iout.iout, " Invalid format in daf file");
  SPLAT();
}

// One list-directed record of values (continued on the next lines until
// all are read). The end of the file inside it is the file layer's own
// end-of-file failure; any other failure is the reader's read error.
void read_values(const fio::Targets& t, std::string_view subr) {
  int ios = 0;
  fio::read_list(kUnit, t, &ios);
  if (ios == fio::kEnd) fio::io_fatal(kUnit, "read", "end of file");
  if (ios != 0) RDERROR(kUnit, subr);
}

// A name reduced like the atom types' names: '*' and '+' removed, the rest
// moved left; pol and dif tell whether it had any of them.
void reduce(FixedStr<kNameLen>& name, int& pol, int& dif) {
  std::int32_t npol = 0, ndif = 0;
  POLDIF(name, kNameLen, npol, ndif);
  pol = npol > 0 ? 1 : 0;
  dif = ndif > 0 ? 1 : 0;
}

// The version after the tag "dafv" of the header; 0 without the tag.
int header_version(const FixedStr<kHeaderLen>& header) {
  const std::string_view h = header.view();
  const std::size_t at = h.find("dafv");
  if (at == std::string_view::npos) return 0;
  std::string field(h.substr(at + 4, 4));
  field.resize(4, ' ');
  std::int32_t v = 0;
  if (fio::read_text(field, "(i4)", fio::Targets(v)) != 0) RDERROR(kUnit, "readaf");
  return v;
}

// Connects the file for reading from its top: rewound when connected,
// otherwise opened under the unit's default name; it must exist.
void open_file() {
  if (fio::is_open(kUnit)) {
    fio::rewind(kUnit);
    return;
  }
  fio::OpenSpec conn;
  conn.status = fio::Status::Old;
  int ios = 0;
  fio::open(kUnit, conn, &ios);
  if (ios != 0) OPERROR2(fio::default_name(kUnit), "readaf", ios);
}

// Marks type m as holding a set; counts it when it had none.
void mark_stored(int m, int& nstored) {
  if (typwork(m).daf == 0) ++nstored;
  typwork(m).daf = 1;
}

}  // namespace

void ATMTYP() {
  attype.ielmtyp = {};
  attype.iatmtyp = {};
  attype.natmtyp = 0;
  const int natom = molsize.natom;
  for (int i = 1; i <= natom; ++i) {
    attype.latmtyp(i) = 0;
    const int z = atomtab.iatno(i);
    if (z == 0) continue;
    int match = 0;
    for (int j = 1; j < i && match == 0; ++j)
      if (atomtab.iatno(j) == z && atbasnm.bname(j) == atbasnm.bname(i)) match = j;
    if (match > 0) {
      attype.latmtyp(i) = attype.latmtyp(match);
      continue;
    }
    ++attype.natmtyp;
    ++attype.iatmtyp(z);
    attype.latmtyp(i) = attype.natmtyp;
    if (attype.natmtyp <= kMaxTypes) attype.ielmtyp(attype.natmtyp) = z;
  }
  if (attype.natmtyp > kMaxTypes) {
    GIVEUP();
    fio::lwrite(iout.iout, " program limits exceeded: too many atom types");
    fio::lwrite(iout.iout, " mxattyp is ", kMaxTypes, " needs to be ", attype.natmtyp);
    SPLAT();
  }
  if (kwopts.ip(27) >= 2) {
    fio::lwrite(iout.iout, " IatmTyp");
    fio::fwrite(iout.iout, "(25i3)", attype.iatmtyp);
    fio::lwrite(iout.iout, " LatmTyp");
    fio::Items types;
    for (int i = 1; i <= natom; ++i) types.add(attype.latmtyp(i));
    fio::write(iout.iout, "(25i3)", types);
  }
}

void READAF() {
  open_file();

  // Header: the version follows the tag; an empty file has no tag.
  FixedStr<kHeaderLen> header;
  {
    std::string rec;
    int ios = 0;
    fio::read_record(kUnit, rec, &ios);
    if (ios != 0 && ios != fio::kEnd) RDERROR(kUnit, "readaf");
    if (ios == 0) header = rec;
  }
  const int iver = header_version(header);
  if (print2()) {
    fio::lwrite(iout.iout, " .daf file version number: ", iver);
    fio::lwrite(iout.iout, " .daf file header line: ");
    fio::lwrite(iout.iout, header);
  }
  if (iver < 200) {
    GIVEUP();
    fio::lwrite(iout.iout, " sorry, old format daf input files are");
    fio::lwrite(iout.iout, " no longer supported.  Check that your");
    fio::lwrite(iout.iout, " data directory contains the current version");
    SPLAT();
  }

  const int ntyp = std::clamp(int(attype.natmtyp), 0, kMaxTypes);
  for (int t = 1; t <= ntyp; ++t) {
    typwork(t).daf = 0;
    for (int ida = 1; ida <= kMaxLists; ++ida)
      for (int inay = 1; inay <= kMaxLists; ++inay)
        for (int k = 1; k <= kMaxEntries; ++k) dafset.dnay(k, t, inay, ida) = 0;
  }

  const int natom = molsize.natom;
  for (int i = 1; i <= natom; ++i) {
    const int t = type_of(i);
    if (t == 0) continue;
    if (print2()) fio::lwrite(iout.iout, i, " ia     ", atbasnm.bname(i));
    TypeWork& w = typwork(t);
    w.bas = atbasnm.bname(i);
    reduce(w.bas, w.pol, w.dif);
    if (print2()) fio::lwrite(iout.iout, t, " iatyp ", w.bas, w.pol, w.dif);
  }

  // Count line: nida, mxnay and the level-1 copy code.
  Words80 words;
  int nw = 0;
  RDLINE(kUnit, words, nw, 0);
  if (nw == 0) invalid_format();
  int nida = 0, mxnay = 0, icode = 0;
  GETINT(words(1), nida, 1);
  GETINT(words(2), mxnay, 1);
  if (nw > 2) GETINT(words(3), icode, 1);
  daftab.dafcopy(1) = icode;
  conpar.naynum = std::max(mxnay - 2, 0);
  mxnay_read = mxnay;

  // The limits go first, so that the connectivity record always fits.
  if (mxnay - 2 > kMaxParams) {
    GIVEUP();
    fio::lwrite(iout.iout, " whoops...redimension dnay, and llist");
    SPLAT();
  }
  if (nida > kMaxLists) {
    GIVEUP();
    fio::lwrite(iout.iout, " whoops...redimension llist");
    fio::lwrite(iout.iout, nida, kMaxLists);
    SPLAT();
  }
  if (nida < 0 || mxnay < 1) invalid_format();

  // Connectivity record; with no values it still takes its line.
  {
    fio::Targets t;
    for (int k = 1; k <= mxnay - 2; ++k) t.add(conpar.conpar(k));
    read_values(t, "readaf");
  }
  if (icode > 0) {
    fio::Targets t;
    for (int z = 1; z <= kElements; ++z) t.add(daftab.dafelem(z, 1));
    read_values(t, "readaf");
  }

  NEWDAF(nida);

  if (print2()) fio::lwrite(iout.iout, " Iexist(ia),ia=1,natom ");

  // An atom that takes dealiasing functions and has no set: the job goes
  // all-analytic, announced once.
  for (int i = 1; i <= natom; ++i) {
    const int t = type_of(i);
    if (atomtab.iatdaf(i) == 0 || t == 0 || typwork(t).daf != 0) continue;
    if (kw94.nops == 0) {
      fio::lwrite(iout.iout, " no dealiasing set available for atom ", i);
      fio::lwrite(iout.iout, " switch to all-analytic calculation");
    }
    kw94.nops = 1;
    cuts.cut(10) = cuts.cut(20);
    for (const int g : {1, 2, 3, 4, 6}) kw118.ggrid(g) = 0;  // gcoarse, gmedium, gfine, gufine, ggrad
    cuts.cut(25) = sp(1.0e-10);
    cuts.cut(28) = sp(1.0e-10);
  }
}

void NEWDAF(int nida) {
  int mxnay = conpar.naynum + 2;
  if (conpar.naynum == 0 && mxnay_read == 1) mxnay = 1;
  nida = std::clamp(nida, 0, kMaxLists);
  mxnay = std::clamp(mxnay, 0, kMaxLists);
  const int ntyp = std::clamp(int(attype.natmtyp), 0, kMaxTypes);
  const int natom = molsize.natom;

  // The current list of basis names, reduced, with their marks.
  FArray<FixedStr<kNameLen>, kMaxNames> names;
  FArray<int, kMaxNames> npol, ndif;
  int nbas = 0;
  bool newlist = true;
  int natmsav = 0;  // atom types holding a set

  Words80 words;
  int nw = 0;
  while (true) {
    RDLINE(kUnit, words, nw, 0);
    if (nw == 0) return;
    nw = std::min(nw, kMaxWords);

    if (words(1).view().substr(0, 5) == "basis") {
      if (newlist) nbas = 0;
      newlist = false;
      for (int k = 2; k <= nw; ++k) {
        if (nbas == kMaxNames) invalid_format();
        ++nbas;
        names(nbas) = words(k);
        reduce(names(nbas), npol(nbas), ndif(nbas));
        if (print2()) fio::lwrite(iout.iout, nbas, " naka ", names(nbas), npol(nbas), ndif(nbas));
      }
      continue;
    }

    // A set: atomic number, exponent count, further integers per list.
    newlist = true;
    if (nw < 3) invalid_format();
    int z = 0, n1 = 0, n2 = 0;
    GETINT(words(1), z, 1);
    GETINT(words(2), n1, 1);
    GETINT(words(3), n2, 1);
    if (z < 1 || z > kElements || n1 < 0 || n2 < 0) invalid_format();

    // The first atom of the element, in input order, whose type one of the
    // names matches (reduced name and diffuse flag); names in list order.
    int t = 0;
    if (attype.iatmtyp(z) > 0) {
      for (int i = 1; i <= natom && t == 0; ++i) {
        const int ti = type_of(i);
        if (atomtab.iatno(i) != z || ti == 0) continue;
        for (int k = 1; k <= nbas; ++k)
          if (names(k) == typwork(ti).bas && ndif(k) == typwork(ti).dif) {
            t = ti;
            break;
          }
      }
    }

    if (t == 0) {
      // Not needed: the exponents and every list are read past.
      std::vector<double> exps(std::size_t(n1), 0.0);
      fio::Targets te;
      for (double& x : exps) te.add(x);
      read_values(te, "newdaf");
      std::vector<std::int32_t> list(std::size_t(n1) + std::size_t(n2), 0);
      fio::Targets tl;
      for (std::int32_t& v : list) tl.add(v);
      for (int k = 1; k <= nida * mxnay; ++k) read_values(tl, "newdaf");
    } else {
      mark_stored(t, natmsav);
      if (print4()) {
        fio::lwrite(iout.iout, " natmsav ", natmsav);
        fio::lwrite(iout.iout, " nat,iatyp   ", z, t);
        fio::lwrite(iout.iout, " n1,n2   ", n1, n2);
      }
      const int n = n1 + n2;
      if (n > kMaxEntries) {
        GIVEUP();
        fio::lwrite(iout.iout, " Recompile with mxdl > ", n);
        SPLAT();
      }
      {
        fio::Targets te;
        for (int k = 1; k <= n1; ++k) te.add(dafset.dafexp(k, t));
        read_values(te, "newdaf");
      }
      if (print4()) {
        fio::Items exps;
        for (int k = 1; k <= n1; ++k) exps.add(dafset.dafexp(k, t));
        fio::write(iout.iout, "(6f12.6)", exps);
      }
      dafset.dafn1(t) = n1;
      dafset.dafn2(t) = n2;
      for (int ida = 1; ida <= nida; ++ida)
        for (int inay = 1; inay <= mxnay; ++inay) {
          if (print4()) fio::lwrite(iout.iout, " ida,inay ", ida, inay);
          fio::Targets tl;
          for (int k = 1; k <= n; ++k) tl.add(dafset.dnay(k, t, inay, ida));
          read_values(tl, "newdaf");
        }

      // The element's other types of the same reduced name and diffuse
      // flag (they differ in polarization marks only) share the set.
      if (attype.iatmtyp(z) > 1) {
        for (int m = 1; m <= ntyp; ++m) {
          if (m == t || attype.ielmtyp(m) != z) continue;
          if (!(typwork(m).bas == typwork(t).bas) || typwork(m).dif != typwork(t).dif) continue;
          mark_stored(m, natmsav);
          dafset.dafn1(m) = n1;
          dafset.dafn2(m) = n2;
          for (int k = 1; k <= n; ++k) dafset.dafexp(k, m) = dafset.dafexp(k, t);
          for (int ida = 1; ida <= kMaxLists; ++ida)
            for (int inay = 1; inay <= kMaxLists; ++inay)
              for (int k = 1; k <= n; ++k) dafset.dnay(k, m, inay, ida) = dafset.dnay(k, t, inay, ida);
        }
      }
    }

    if (natmsav >= ntyp) return;
  }
}
