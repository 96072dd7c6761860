// The basis-set library reader: the marks of basis names (POLDIF, FIXPLDF);
// the search for a basis set and an element block in small hand-made
// libraries (name matching with and without marks, element symbols, backup
// sets, several BASIS lines over one set); the shells, primitives, offsets
// and block classes of a block (sp lines, split shells, skipped levels,
// decontraction, MGVB factors); the ECP block; the limits of the per-atom
// tables; and every fatal message.
#include "main/basis/basis_read.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "main/blocks/geometry.hpp"
#include "main/blocks/runtime.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;
using Ints = std::vector<std::int32_t>;
using Reals = std::vector<double>;

// The fixture writes its library as fort.11 and the read errors below expect "unit 11", so these
// tests hold only while this constant is 11.
constexpr int kLib = punit::iobas;

// The per-atom tables of one call, each its own allocation of the size the
// reader may use, filled with values no call stores.
struct Basis {
  // The scalars start at -9, a value no test expects, so a result the call failed to store shows
  // up as a mismatch.
  std::int32_t ncon = -9, nash = -9, nd = -9, lpmax = -9, lpcor = -9;
  FixedStr<16> bname;
  // Entries past the last stored one keep -7. Many tests therefore compare one element more than
  // the count, such as eight entries of lash when nash is 7, to show that the reader stopped in
  // time.
  Ints nprsh = Ints(150, -7), lash = Ints(150, -7), iftru = Ints(150, -7), kss = Ints(150, -7),
       ecppow = Ints(150, -7), nlp = Ints(16, -7);
  // The real tables use -7.0 for the same purpose; 150 is the entry limit that the table-limit
  // tests fill exactly.
  Reals zash = Reals(150, -7.0), coef = Reals(150, -7.0), smgvb = Reals(150, -7.0), ecpcof = Reals(150, -7.0),
        ecpexp = Reals(150, -7.0);
};

template <class T>
std::vector<T> first(const std::vector<T>& v, int n) {
  // There is no range check, so n must not exceed the table's size: 150, or 16 for nlp.
  return std::vector<T>(v.begin(), v.begin() + n);
}

// iat is an index into atomtab.iatno, not an atomic number; a test sets iatno(iat) first to choose
// the element. With idecon at 0 the pieces of a split shell stay separate, and with -1 they are
// joined.
Basis readbs(int iat, std::string_view name, int idecon = 0) {
  Basis b;
  // bname goes both ways: it carries the requested name in and holds the name of the set actually
  // used when the call returns.
  b.bname = name;
  READBS(iat, b.ncon, b.nprsh.data(), b.bname, b.zash.data(), b.coef.data(), b.lash.data(), b.smgvb.data(), b.nash,
         b.iftru.data(), b.kss.data(), b.nd, b.lpmax, b.lpcor, b.nlp.data(), b.ecppow.data(), b.ecpcof.data(),
         b.ecpexp.data(), idecon);
  return b;
}

// A text padded with blanks (or cut) to n characters.
std::string pad(std::string s, std::size_t n = 16) {
  // The default of 16 is the width of the basis name field. Messages that quote an input word use
  // 80, and the printed BASIS lines use 132.
  s.resize(n, ' ');
  return s;
}
// An integer as the free-format writer writes it: 12 columns.
std::string i12(int n) {
  std::string s = std::to_string(n);
  // A 32-bit int takes at most 11 characters with its sign, so the subtraction cannot wrap below
  // zero.
  return std::string(12 - s.size(), ' ') + s;
}
// Several fatal messages end with this line, so its spacing is kept in one place; atom 2 gives
// eleven blanks and then the digit.
std::string atom_line(int iat) { return "  for atom " + i12(iat) + " .  Check basis set file."; }

// n primitive lines "z c" with z = base + i, c = i / 10.
std::string prims(int n, int base = 100) {
  std::string s;
  for (int i = 1; i <= n; ++i) {
    s += ' ';
    s += std::to_string(base + i);
    s += ".0 0.";
    // Only the last digit of i goes into the coefficient: i = 3 gives 0.3, i = 10 gives 0.0 and i
    // = 38 gives 0.8. The exponents keep growing, so long shells are checked by exponent.
    s += std::to_string(i % 10);
    s += '\n';
  }
  return s;
}

std::string repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

class ReadBs : public JobTest<> {
 protected:
  void SetUp() override {
    // The base SetUp has to come first, because the lines after it use dir_.
    JobTest::SetUp();
    dir_.use_units({kLib});
    // A unit left connected by an earlier test would still point at that test's file, so it is
    // closed before the new directory is used.
    if (fio::is_open(kLib)) fio::close(kLib);
    PREPL();
    // At print level 1 the search prints nothing, which lets tests expect an empty output; the
    // search-step test raises the level to 5.
    kwopts.ip(1) = 1;
    // Atoms 1 to 10 start as hydrogen, so a test sets an atomic number only for the atoms that
    // should be something else.
    for (int i = 1; i <= 10; ++i) atomtab.iatno(i) = 1;
  }
  // The library under the default name of its unit, not yet connected.
  void library(const std::string& text) {
    // Closing first lets one test replace the library several times: the next call connects the
    // unit again and reads the new text instead of the old file.
    if (fio::is_open(kLib)) fio::close(kLib);
    // The temporary stream is destroyed at the end of the statement, so the text is flushed and
    // the file closed before the reader opens it. Binary mode keeps the line ends as written.
    std::ofstream(dir_ / "fort.11", std::ios::binary) << text;
  }
  Lines out() { return dir_.lines("out"); }
};

// ---------------------------------------------------------------------------
// Marks of basis names

TEST(BasisMarks, PoldifBlanksAndCountsEveryMarkAndClosesTheGaps) {
  struct Case {
    const char* in;
    int n;
    const char* out;
    int npol, ndif;
  };
  // In the case with n = 3 only "a*b" is scanned. The mark goes, b moves left and a blank fills
  // the third place, so the untouched tail "*c*" follows "ab ". The count is then 1, although the
  // word holds three asterisks.
  const Case cases[] = {
      {"6-31+g**", 16, "6-31g", 2, 1},
      {"6-31++g**", 16, "6-31g", 2, 2},
      {"*+sto*3g+", 16, "sto3g", 2, 2},
      {"cc-pvdz", 16, "cc-pvdz", 0, 0},
      {"a *b+ c", 16, "a b c", 1, 1},   // blanks of the name stay where they are
      {"a*b*c*", 3, "ab *c*", 1, 0},    // only the first n characters are scanned
      {"****************", 16, "", 16, 0},
  };
  for (const Case& c : cases) {
    FixedStr<16> name(c.in);
    // Both counts start at -1, so an expected 0 shows that the routine stored it.
    std::int32_t npol = -1, ndif = -1;
    POLDIF(name, c.n, npol, ndif);
    EXPECT_EQ(name.view(), pad(c.out)) << c.in;
    EXPECT_EQ(npol, c.npol) << c.in;
    EXPECT_EQ(ndif, c.ndif) << c.in;
  }
}

TEST(BasisMarks, FixpldfKeepsTheFirstMarksOfEachKind) {
  struct Case {
    const char* in;
    int n, npol, ndif;
    const char* out;
  };
  // The counts are upper limits: 5 and 5 on a name with two marks of each kind add nothing. In
  // "+*+*x+*" with one * and two + allowed, the first three marks stay, the second * goes, and
  // after x both remaining marks go, giving "+*+x".
  const Case cases[] = {
      {"6-31++g**", 16, 1, 0, "6-31g*"},
      {"6-31++g**", 16, 2, 2, "6-31++g**"},
      {"6-31++g**", 16, 0, 1, "6-31+g"},
      {"6-31++g**", 16, 5, 5, "6-31++g**"},
      {"+*+*x+*", 16, 1, 2, "+*+x"},
      {"a**b**", 3, 0, 0, "a  b**"},  // the tail beyond n is left alone
  };
  for (const Case& c : cases) {
    FixedStr<16> name(c.in);
    FIXPLDF(name, c.n, c.npol, c.ndif);
    EXPECT_EQ(name.view(), pad(c.out)) << c.in << " " << c.npol << " " << c.ndif;
  }
}

// ---------------------------------------------------------------------------
// Finding the basis set and the element

const char* const kSplitValence =
    "Lines before the first set are ignored\n"
    "basis-like line whose names are not asked for\n"
    "BASIS 6-31g** 6d\n"
    "H\n"
    "s 0 3\n"
    " 18.7311370  0.0334946\n"
    "  2.8253944  0.2347270\n"
    "  0.6401217  0.8137573\n"
    "s 0 1\n"
    "  0.1612778  1.0000000\n"
    "p 2 1\n"
    "  1.1000000  1.0000000\n"
    "****\n"
    "C\n"
    "s 0 2\n"
    " 3047.5249 0.0018347\n"
    "  457.36952 0.0140373\n"
    "sp 0 2\n"
    "  7.8682724  -0.1193324  0.0689991\n"
    "  1.8812885,-0.1608542,0.3164240\n"
    "d 1 1\n"
    "  0.8D0 1.0\n"
    "****\n";

TEST_F(ReadBs, ReadsTheShellsOfTheRequestedElement) {
  library(kSplitValence);
  // Atom 2 is made carbon while atom 1 stays hydrogen, so a reader using the wrong index would
  // return the hydrogen shells that stand first in the library.
  atomtab.iatno(2) = 6;
  // The set offers two polarization levels and the request has one mark, so shells up to level 1
  // are read and the returned name is cut to one mark. Upper case in the request does not matter.
  const Basis c = readbs(2, "6-31G*");
  EXPECT_EQ(c.bname.view(), pad("6-31g*"));
  EXPECT_EQ(c.nd, 6);
  // The s line gives one shell, the sp line an s and a p shell, and the d line one: four shells
  // from three lines.
  EXPECT_EQ(c.ncon, 4);
  EXPECT_EQ(first(c.nprsh, 5), (Ints{2, 2, 2, 1, -7}));
  // An sp line stores its exponents twice, once for s and once for p: 2 + 2 + 2 + 1 = 7.
  EXPECT_EQ(c.nash, 7);
  EXPECT_EQ(first(c.lash, 8), (Ints{1, 1, 1, 1, 2, 2, 3, -7}));
  EXPECT_EQ(first(c.zash, 7), (Reals{3047.5249, 457.36952, 7.8682724, 1.8812885, 7.8682724, 1.8812885, 0.8}));
  EXPECT_EQ(first(c.coef, 7), (Reals{0.0018347, 0.0140373, -0.1193324, -0.1608542, 0.0689991, 0.3164240, 1.0}));
  // A line without a scaling factor gets 1 for each of its primitives, so the table is filled up
  // to nash in any case.
  EXPECT_EQ(first(c.smgvb, 8), (Reals{1, 1, 1, 1, 1, 1, 1, -7}));
  // s: one function; sp: s at 1, p at 2..4; d after them at 5.
  EXPECT_EQ(first(c.iftru, 7), (Ints{0, 0, 1, 1, 2, 2, 5}));
  EXPECT_EQ(first(c.kss, 8), (Ints{-1, -1, -1, -1, -1, -1, -1, -7}));
  // An lpmax of -1 means that no core potential was read; a set with a potential returns 0 or
  // more.
  EXPECT_EQ(c.lpmax, -1);
  EXPECT_EQ(c.lpcor, 0);
  // nlp is cleared over all 16 entries even without a core potential, while the term tables,
  // checked through ecppow below, are left as they were.
  EXPECT_EQ(c.nlp, Ints(16, 0));
  EXPECT_EQ(first(c.ecppow, 1), Ints{-7});
  EXPECT_EQ(out(), Lines{});
}

TEST_F(ReadBs, EveryCallSearchesFromTheTopOfTheLibrary) {
  library(kSplitValence);
  atomtab.iatno(1) = 6;
  atomtab.iatno(2) = 1;
  EXPECT_EQ(readbs(1, "6-31g**").ncon, 4);
  // Hydrogen lies above the carbon block just read; both shells of level 2
  // and the p line are read with two marks.
  const Basis h2 = readbs(2, "6-31g**");
  // The two s lines and the p line give three shells, with 3 + 1 + 1 = 5 primitives.
  EXPECT_EQ(h2.ncon, 3);
  EXPECT_EQ(first(h2.lash, 5), (Ints{1, 1, 1, 1, 2}));
  EXPECT_EQ(first(h2.iftru, 5), (Ints{0, 0, 0, 1, 2}));
  EXPECT_EQ(h2.bname.view(), pad("6-31g**"));
  // A name without marks matches the name word 6-31g**: the level-0 shells
  // are read, the polarization shell skipped.
  const Basis h0 = readbs(2, "6-31g");
  EXPECT_EQ(h0.bname.view(), pad("6-31g"));
  EXPECT_EQ(h0.ncon, 2);
  EXPECT_EQ(h0.nash, 4);
  // The -7.0 in fifth place shows that the exponent 1.1 of the skipped p shell was not stored.
  EXPECT_EQ(first(h0.zash, 5), (Reals{18.7311370, 2.8253944, 0.6401217, 0.1612778, -7.0}));
}

TEST_F(ReadBs, FewerMarksThanTheSetOffersSkipTheHigherLevels) {
  library(
      "basis 6-31++g** 5d\n"
      "c\n"
      "s 0 1\n"
      " 10.0 1.0\n"
      "sp -2 2\n"         // skipped: one number read from each line
      " 0.01 0.5 0.6\n"
      " 0.02 0.7 0.8\n"
      "sp -1 1\n"
      " 0.0438 1.0 1.0\n"
      "d 2 2\n"           // skipped
      " 1.5 0.5\n"
      " 0.5 0.5\n"
      "d 1 1\n"
      " 0.8 1.0\n"
      "f 2 1\n"           // skipped, the last line of the block
      " 0.7 1.0\n"
      "****\n");
  atomtab.iatno(1) = 6;
  // One + and one * admit the levels -1 to 1. The lines at -2 and 2 are passed over, but their
  // primitive lines still have to be consumed so that the next shell line is found.
  const Basis c = readbs(1, "6-31+g*");
  EXPECT_EQ(c.bname.view(), pad("6-31+g*"));
  EXPECT_EQ(c.nd, 5);
  EXPECT_EQ(c.ncon, 4);
  EXPECT_EQ(first(c.nprsh, 4), (Ints{1, 1, 1, 1}));
  EXPECT_EQ(first(c.lash, 4), (Ints{1, 1, 2, 3}));
  EXPECT_EQ(first(c.zash, 4), (Reals{10.0, 0.0438, 0.0438, 0.8}));
  // Skipped shells take up no function numbers: s at 0, the sp pair at 1 and 2, and d at 5
  // directly after the three p functions.
  EXPECT_EQ(first(c.iftru, 4), (Ints{0, 1, 2, 5}));
}

TEST_F(ReadBs, NameWordsMatchOnlyWithTheirMarksRemovedAndNotBeginningWithAMark) {
  library(
      "basis +sto-3g *sto-3g\n"
      "h\n"
      "s 0 1\n"
      " 1.0 1.0\n"
      "****\n"
      "basis minimal sto-3g*+\n"
      "h\n"
      "s 0 1\n"
      " 2.0 1.0\n"
      "****\n");
  const Basis h = readbs(1, "sto-3g");
  // The name returned is the first one on the BASIS line, not the word that matched. The first set
  // is passed over because both of its words begin with a mark.
  EXPECT_EQ(h.bname.view(), pad("minimal"));
  EXPECT_EQ(first(h.zash, 1), Reals{2.0});
  // A request beginning with a mark is stripped and compared the same way.
  EXPECT_EQ(first(readbs(1, "+sto-3g").zash, 1), Reals{2.0});
  EXPECT_EQ(readbs(1, "+sto-3g").bname.view(), pad("minimal"));
}

TEST_F(ReadBs, OptionWordsEndTheNamesAndTheLastDWordCounts) {
  library(
      "basis one 6d 5d two\n"
      "basis three 5d 6d\n"
      "basis four ecpfoo five\n"
      "h\n"
      "s 0 1\n"
      " 1.0 1.0\n"
      "****\n"
      "ecp\n"            // no "ecp" word above: never read
      "basis two\n"
      "h\n"
      "s 0 1\n"
      " 2.0 1.0\n"
      "****\n"
      "basis five\n"
      "h\n"
      "s 0 1\n"
      " 3.0 1.0\n"
      "****\n");
  const Basis one = readbs(1, "one");
  // Both 6d and 5d stand on this line and the later one holds, giving 5; the next line has them
  // the other way round and gives 6.
  EXPECT_EQ(one.nd, 5);
  EXPECT_EQ(first(one.zash, 1), Reals{1.0});
  const Basis three = readbs(1, "three");
  EXPECT_EQ(three.nd, 6);
  EXPECT_EQ(first(three.zash, 1), Reals{1.0});
  EXPECT_EQ(three.lpmax, -1);
  // Words after an option word are no names: these come from the later sets.
  EXPECT_EQ(first(readbs(1, "two").zash, 1), Reals{2.0});
  EXPECT_EQ(first(readbs(1, "five").zash, 1), Reals{3.0});
  const Basis four = readbs(1, "four");
  EXPECT_EQ(four.lpmax, -1);  // "ecpfoo" ends the names but asks for no ECP
  // Without a 5d or 6d word before the names end, nd is 5.
  EXPECT_EQ(four.nd, 5);
}

TEST_F(ReadBs, OnlyAnAllUpperOrAllLowerKeywordStartsABasisSet) {
  library(
      "Basis mixed\n"
      "h\n"
      "s 0 1\n"
      " 1.0 1.0\n"
      "****\n"
      "BASISmixed\n"   // five characters BASIS: a BASIS line of the name basismixed
      "h\n"
      "s 0 1\n"
      " 2.0 1.0\n"
      "****\n");
  // The whole first word is taken in lower case as a name, so a request for "basismixed" finds the
  // line that runs the keyword and the name together.
  EXPECT_EQ(first(readbs(1, "basismixed").zash, 1), Reals{2.0});
  // "Not found in file" means that no BASIS line offers the name. When the set exists but lacks
  // the element, the message reads "not found for atom" instead.
  EXPECT_EQ(dir_.fatal_message([] { readbs(1, "mixed"); }),
            Lines{"  basis set " + pad("mixed") + " not found in file"});
}

TEST_F(ReadBs, ElementLinesMatchTheirTwoCharacterSymbol) {
  library(
      "basis b1\n"
      "He\n"
      "s 0 1\n"
      " 1.0 1.0\n"
      "****\n"
      "H\n"
      "s 0 1\n"
      " 2.0 1.0\n"
      "****\n"
      "basis b2\n"
      "H    comment after the symbol\n"
      "s 0 1\n"
      " 3.0 1.0\n"
      "****\n"
      "HE\n"
      "s 0 1\n"
      " 4.0 1.0\n"
      "++\n"
      "basis b3\n"
      "hello\n"         // the symbol he, not h
      "s 0 1\n"
      " 5.0 1.0\n"
      "****\n");
  atomtab.iatno(1) = 1;
  atomtab.iatno(2) = 2;
  // The He block stands first and also begins with h, but its symbol is "he"; the hydrogen symbol
  // is h followed by a blank, so the search goes on to the block with 2.0.
  EXPECT_EQ(first(readbs(1, "b1").zash, 1), Reals{2.0});
  EXPECT_EQ(first(readbs(2, "b1").zash, 1), Reals{1.0});
  EXPECT_EQ(first(readbs(1, "b2").zash, 1), Reals{3.0});
  // This block ends with "++", which closes it just as the asterisks do.
  EXPECT_EQ(first(readbs(2, "b2").zash, 1), Reals{4.0});
  EXPECT_EQ(first(readbs(2, "b3").zash, 1), Reals{5.0});
  // "hello" gives the symbol "he", so the set has helium and no hydrogen, and the request fails
  // for the atom rather than for the set.
  EXPECT_EQ(dir_.fatal_message([] { readbs(1, "b3"); }),
            Lines{"  basis set " + pad("b3") + " not found for atom " + i12(1)});
}

TEST_F(ReadBs, OnlyTheFirstLineAfterASeparatorStartsABlock) {
  library(
      "basis b\n"
      "c\n"
      "s 0 1\n"
      " 1.0 1.0\n"
      "h 0 1\n"          // an h shell of carbon, not a hydrogen block
      " 2.0 1.0\n"
      "****\n"
      "\n"               // a blank line is a line: the next one is the second
      "h\n"
      "s 0 1\n"
      " 3.0 1.0\n"
      "****\n"
      "h\n"
      "s 0 1\n"
      " 4.0 1.0\n"
      "****\n");
  atomtab.iatno(1) = 6;
  const Basis c = readbs(1, "b");
  // The h line stays part of carbon's block and becomes a shell of type code 6, because the line
  // before it is a primitive and not a separator.
  EXPECT_EQ(first(c.lash, 2), (Ints{1, 6}));
  EXPECT_EQ(first(c.iftru, 2), (Ints{0, 1}));
  // Hydrogen is found at 4.0. The value 2.0 belongs to carbon's h shell, and 3.0 stands under an h
  // that is the second line after its separator, the blank one being the first.
  EXPECT_EQ(first(readbs(2, "b").zash, 1), Reals{4.0});
}

TEST_F(ReadBs, SeveralBasisLinesShareTheBlocksBelowThem) {
  library(
      "basis first\n"
      "BASIS second 6d\n"
      "basis third ecp\n"
      "h\n"
      "s 0 1\n"
      " 1.0 1.0\n"
      "****\n"
      "h 0 0\n"
      "****\n"
      "c\n"
      "s 0 1\n"
      " 2.0 1.0\n"
      "****\n"
      "basis other\n"
      "o\n"
      "s 0 1\n"
      " 3.0 1.0\n"
      "****\n");
  // Each BASIS line brings its own options: "first" keeps the default of 5 and "second" gets 6,
  // although both use the same blocks.
  EXPECT_EQ(readbs(1, "first").nd, 5);
  EXPECT_EQ(readbs(1, "first").lpmax, -1);
  EXPECT_EQ(readbs(1, "second").nd, 6);
  EXPECT_EQ(readbs(1, "second").bname.view(), pad("second"));
  const Basis third = readbs(1, "third");
  // The line "h 0 0" is the header of hydrogen's core potential. It sets lpmax and lpcor to 0 and
  // has no projections, and it is read only for "third", whose line has the ecp word.
  EXPECT_EQ(third.lpmax, 0);
  EXPECT_EQ(third.lpcor, 0);
  EXPECT_EQ(first(third.zash, 1), Reals{1.0});
  atomtab.iatno(1) = 6;
  // The search for carbon passes over the potential block too, even for a name whose line does not
  // ask for potentials.
  EXPECT_EQ(first(readbs(1, "first").zash, 1), Reals{2.0});
  // A later BASIS line ends the set: oxygen belongs to "other" only.
  atomtab.iatno(1) = 8;
  EXPECT_EQ(dir_.fatal_message([] { readbs(1, "first"); }),
            Lines{"  basis set " + pad("first") + " not found for atom " + i12(1)});
  EXPECT_EQ(first(readbs(1, "other").zash, 1), Reals{3.0});
}

TEST_F(ReadBs, AnElementMissingFromTheSetComesFromItsBackups) {
  library(
      "basis small* backup none tiny big**\n"
      "h\n"
      "s 0 1\n"
      " 1.0 1.0\n"
      "****\n"
      "basis tiny\n"
      "h\n"
      "s 0 1\n"
      " 2.0 1.0\n"
      "****\n"
      "basis none\n"
      "h\n"
      "s 0 1\n"
      " 9.0 1.0\n"
      "****\n"
      "basis big** 6d backup extra\n"
      "li\n"
      "s 0 1\n"
      " 3.0 1.0\n"
      "p 1 1\n"
      " 0.5 1.0\n"
      "d 2 1\n"
      " 0.3 1.0\n"
      "****\n"
      "basis extra\n"
      "c\n"
      "s 0 1\n"
      " 5.0 1.0\n"
      "****\n");
  atomtab.iatno(1) = 3;
  // "none" has no lithium, "tiny" neither; "big" has it, read with the one
  // mark of the request.
  const Basis li = readbs(1, "small*");
  // The backup is listed as big**, but the single mark of the request carries over to it, so the
  // name comes back as big* and the d shell of level 2 is skipped.
  EXPECT_EQ(li.bname.view(), pad("big*"));
  EXPECT_EQ(li.nd, 6);
  EXPECT_EQ(li.ncon, 2);
  EXPECT_EQ(first(li.zash, 2), (Reals{3.0, 0.5}));
  // The backups of a set found as a backup are not tried: "extra" has
  // carbon, but only "big" lists it.
  atomtab.iatno(1) = 1;
  EXPECT_EQ(first(readbs(1, "small").zash, 1), Reals{1.0});
  EXPECT_EQ(first(readbs(1, "tiny").zash, 1), Reals{2.0});  // not a name of the line that lists it
  // The element is in the requested set itself, so the 6d on the backup's line has no effect.
  EXPECT_EQ(readbs(1, "small").nd, 5);
  atomtab.iatno(1) = 6;
  // The message names the last backup tried, without its marks, and not the name that was
  // requested.
  EXPECT_EQ(dir_.fatal_message([] { readbs(1, "small*"); }),
            Lines{"  basis set " + pad("big") + " not found for atom " + i12(1)});
  // Asked for directly, "big" has backups of its own, and nd comes from the
  // line that holds the element.
  const Basis c = readbs(1, "big");
  EXPECT_EQ(c.bname.view(), pad("extra"));
  EXPECT_EQ(c.nd, 5);
  EXPECT_EQ(first(c.zash, 1), Reals{5.0});
}

TEST_F(ReadBs, OnlyFortyWordsOfABasisLineAreSeen) {
  // Word 38 is "backup", the names after it are words 39, 40 and 41: the
  // 41st is never tried.
  std::string line = "basis main";
  // The words "basis main", 35 times " n" and " backup b39 b40 b41" take 10 + 70 + 19 = 99
  // columns, so it is the word limit and not the line length that cuts off b41.
  for (int k = 3; k <= 37; ++k) line += " n";  // within the 132 columns
  line += " backup b39 b40 b41\n";
  library(line +
          "h\ns 0 1\n 1.0 1.0\n****\n"
          "basis b39\nh\ns 0 1\n 2.0 1.0\n****\n"
          "basis b40\nh\ns 0 1\n 3.0 1.0\n****\n"
          "basis b41\nc\ns 0 1\n 4.0 1.0\n****\n");
  atomtab.iatno(1) = 6;
  // Sets b39 and b40 hold only hydrogen. The set b41 does have carbon, yet the message names b40,
  // which proves that the last word was not seen.
  EXPECT_EQ(dir_.fatal_message([] { readbs(1, "main"); }),
            Lines{"  basis set " + pad("b40") + " not found for atom " + i12(1)});
  // The names end at "backup"; the backup names are the sets of their own
  // BASIS lines.
  atomtab.iatno(1) = 1;
  EXPECT_EQ(first(readbs(1, "n").zash, 1), Reals{1.0});
  EXPECT_EQ(first(readbs(1, "b40").zash, 1), Reals{3.0});
  // Here b41 is found through its own BASIS line, so the failure concerns the element: that set
  // holds carbon and the atom is hydrogen.
  EXPECT_EQ(dir_.fatal_message([] { readbs(1, "b41"); }),
            Lines{"  basis set " + pad("b41") + " not found for atom " + i12(1)});
}

TEST_F(ReadBs, AtHighPrintLevelsEverySearchStepIsShown) {
  library(
      "basis a backup b\n"
      "h\ns 0 1\n 1.0 1.0\n****\n"
      "basis b\n"
      "c\ns 0 1\n 2.0 1.0\n****\n");
  atomtab.iatno(1) = 6;
  kwopts.ip(1) = 5;
  const Basis c = readbs(1, "A");
  EXPECT_EQ(c.bname.view(), pad("b"));
  // The first name is shown as typed, in upper case. The second attempt starts from the top of the
  // file again, which is why the line of set a appears twice before the line of set b.
  EXPECT_EQ(out(), (Lines{"  Try to find basis            1 " + pad("A"),
                          "  BASIS LINE: " + pad("basis a backup b", 132),
                          "  Try to find basis            2 " + pad("b"),
                          "  BASIS LINE: " + pad("basis a backup b", 132),
                          "  BASIS LINE: " + pad("basis b", 132)}));
}

TEST_F(ReadBs, AMissingLibraryEndsTheRunNamingItsFile) {
  // No library was written and the unit is closed, so the first read has no file to open. The
  // message goes to the output file and not to standard error, hence the empty pattern here and
  // the check of out() afterwards.
  EXPECT_EXIT(readbs(1, "sto-3g"), ::testing::ExitedWithCode(2), "");
  const Lines lines = out();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("unit 11"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("fort.11"), std::string::npos) << lines[0];
}

// ---------------------------------------------------------------------------
// Shells and primitives

const char* const kSpLine =
    "basis b\n"
    "c\n"
    "sp 0 3 1\n"
    " 1.0 0.1 0.2\n"
    " 2.0 0.3 0.4\n"
    " 3.0 0.5 0.6\n"
    " 4.0 0.7 0.8\n"
    "d 0 1\n"
    " 0.5 1.0\n"
    "****\n";

TEST_F(ReadBs, AnSpLineGivesAnSAndAPShellPerPiece) {
  library(kSpLine);
  atomtab.iatno(1) = 6;
  const Basis c = readbs(1, "b");
  // The counts 3 and 1 split the four primitives into two pieces, each giving an s and then a p
  // shell; with the d shell that makes five. Each exponent is stored once for s and once for p, so
  // nash is 4 + 4 + 1 = 9.
  EXPECT_EQ(c.ncon, 5);
  EXPECT_EQ(first(c.nprsh, 5), (Ints{3, 3, 1, 1, 1}));
  EXPECT_EQ(c.nash, 9);
  EXPECT_EQ(first(c.lash, 10), (Ints{1, 1, 1, 2, 2, 2, 1, 2, 3, -7}));
  EXPECT_EQ(first(c.zash, 9), (Reals{1, 2, 3, 1, 2, 3, 4, 4, 0.5}));
  EXPECT_EQ(first(c.coef, 9), (Reals{0.1, 0.3, 0.5, 0.2, 0.4, 0.6, 0.7, 0.8, 1.0}));
  // One true sp function for both pieces: s at 0, p at 1; the d line after
  // the four functions.
  EXPECT_EQ(first(c.iftru, 9), (Ints{0, 0, 0, 1, 1, 1, 0, 1, 4}));
  EXPECT_EQ(first(c.kss, 9), Ints(9, -1));
}

TEST_F(ReadBs, DecontractionOffJoinsThePiecesOfEveryLine) {
  library(kSpLine);
  atomtab.iatno(1) = 6;
  // With -1 the counts 3 and 1 become one shell of four primitives, first for s and then for p.
  // Shells drop from five to three, while nash stays 9 and the function offsets keep the same
  // numbering.
  const Basis c = readbs(1, "b", -1);
  EXPECT_EQ(c.ncon, 3);
  EXPECT_EQ(first(c.nprsh, 4), (Ints{4, 4, 1, -7}));
  EXPECT_EQ(c.nash, 9);
  EXPECT_EQ(first(c.lash, 9), (Ints{1, 1, 1, 1, 2, 2, 2, 2, 3}));
  EXPECT_EQ(first(c.zash, 9), (Reals{1, 2, 3, 4, 1, 2, 3, 4, 0.5}));
  EXPECT_EQ(first(c.coef, 9), (Reals{0.1, 0.3, 0.5, 0.7, 0.2, 0.4, 0.6, 0.8, 1.0}));
  EXPECT_EQ(first(c.iftru, 9), (Ints{0, 0, 0, 0, 1, 1, 1, 1, 4}));
}

TEST_F(ReadBs, SplitShellsTakeTheirBlockClassesInOrder) {
  library(
      "basis b\n"
      "h\n"
      "d 0 2 1 - 3 4\n" + prims(3, 0) +
      "d 0 2 1 - 3\n" + prims(3, 10) +
      "p 0 1 1 - 5 6 7\n" + prims(2, 20) +  // a surplus class is ignored
      "s 0 2 - 9\n" + prims(2, 30) +
      "s 0 1 -3 4\n" + prims(1, 40) +        // "-3" is the dash word
      "s 0 1 1\n" + prims(2, 50) +
      "****\n");
  const Basis h = readbs(1, "b");
  EXPECT_EQ(h.ncon, 10);
  EXPECT_EQ(first(h.nprsh, 10), (Ints{2, 1, 2, 1, 1, 1, 2, 1, 1, 1}));
  EXPECT_EQ(h.nash, 13);
  // Classes after the dash go to the pieces in order. For "2 1 - 3 4" the two primitives of the
  // first piece get 3 and the single one of the second gets 4. A piece without a class gets -1, as
  // in "2 1 - 3", and so do lines without a dash.
  EXPECT_EQ(first(h.kss, 13), (Ints{3, 3, 4, 3, 3, -1, 5, 6, 9, 9, 4, -1, -1}));
  EXPECT_EQ(first(h.lash, 13), (Ints{3, 3, 3, 3, 3, 3, 2, 2, 1, 1, 1, 1, 1}));
  // All pieces of a line share its true function.
  EXPECT_EQ(first(h.iftru, 13), (Ints{0, 0, 0, 6, 6, 6, 12, 12, 15, 15, 16, 17, 17}));
  EXPECT_EQ(first(h.zash, 13), (Reals{1, 2, 3, 11, 12, 13, 21, 22, 31, 32, 41, 51, 52}));

  const Basis joined = readbs(1, "b", -1);
  EXPECT_EQ(joined.ncon, 6);
  EXPECT_EQ(first(joined.nprsh, 6), (Ints{3, 3, 2, 2, 1, 2}));
  // Joining drops the classes altogether: even "s 0 2 - 9", which has a single piece, returns -1
  // here.
  EXPECT_EQ(first(joined.kss, 13), Ints(13, -1));
}

TEST_F(ReadBs, EveryShellTypeHasItsCodeAndFunctionCount) {
  library(
      "basis b\n"
      "h\n"
      "s 0 1\n 1 1\n" "p 0 1\n 2 1\n" "d 0 1\n 3 1\n" "f 0 1\n 4 1\n" "g 0 1\n 5 1\n"
      "h 0 1\n 6 1\n" "i 0 1\n 7 1\n" "j 0 1\n 8 1\n" "k 0 1\n 9 1\n" "S 0 1\n 10 1\n"
      "****\n");
  const Basis h = readbs(1, "b");
  // The code is L + 1, so s is 1 and k is 9; the last line shows that an upper-case S counts as s.
  EXPECT_EQ(first(h.lash, 10), (Ints{1, 2, 3, 4, 5, 6, 7, 8, 9, 1}));
  // Offsets are the running sums of (L+1)(L+2)/2.
  EXPECT_EQ(first(h.iftru, 10), (Ints{0, 1, 4, 10, 20, 35, 56, 84, 120, 165}));
}

TEST_F(ReadBs, MgvbFactorsScaleEveryPrimitiveOfTheirLine) {
  library(
      "basis b\n"
      "h\n"
      "s 0 2 mgvb 1.25\n" + prims(2) +
      "p 0 2 - 2 mgvb 0.5 mgvb 0.75\n" + prims(2) +  // the first factor is part of the description
      "sp 0 1 MGVB 2\n"
      " 5.0 0.1 0.2\n"
      "d 0 1\n" + prims(1) +
      "****\n");
  const Basis h = readbs(1, "b");
  EXPECT_EQ(h.ncon, 5);
  EXPECT_EQ(first(h.nprsh, 5), (Ints{2, 2, 1, 1, 1}));
  // When a line has two mgvb words the last factor is the one stored, 0.75. The factor 2.0 of the
  // sp line appears twice, once for the s primitive and once for the p primitive.
  EXPECT_EQ(first(h.smgvb, 8), (Reals{1.25, 1.25, 0.75, 0.75, 2.0, 2.0, 1.0, -7.0}));
  EXPECT_EQ(first(h.kss, 7), (Ints{-1, -1, 2, 2, -1, -1, -1}));
  // There is one message for each mgvb word in the order of reading, so the p line reports both of
  // its factors although only the second is kept.
  EXPECT_EQ(out(), (Lines{"  MGVB scaling factor    1.2500000000000000     ",
                          "  MGVB scaling factor   0.50000000000000000     ",
                          "  MGVB scaling factor   0.75000000000000000     ",
                          "  MGVB scaling factor    2.0000000000000000     "}));
}

TEST_F(ReadBs, PrimitiveLinesAreReadFreeFormat) {
  library(
      "basis b\n"
      "h\n"
      "s 0 4\n"
      " 1.5\n"                          // continued on the next line
      " 0.25\n"
      " 2.5E-1 , 0.5 surplus words\n"   // the rest of a line is not read
      " 3.0d0,0.75,9.0\n"
      " .5D+1 1\n"
      "s -1 2\n"                        // skipped: one number of each line
      " 7.0 and the rest\n"
      " 8.0\n"
      "p 0 1\n"
      " 6 0.125\n"
      "****\n");
  const Basis h = readbs(1, "b");
  // The first shell takes its four primitives from five lines, because the first value pair is
  // split over two. In the skipped shell one number per line is enough, so the line holding only
  // 8.0 does not pull in the p line after it.
  EXPECT_EQ(first(h.zash, 5), (Reals{1.5, 0.25, 3.0, 5.0, 6.0}));
  EXPECT_EQ(first(h.coef, 5), (Reals{0.25, 0.5, 0.75, 1.0, 0.125}));
}

TEST_F(ReadBs, AShellLineOfMoreThanFortyWordsKeepsForty) {
  // s 0 and forty counts: the splitter keeps words 1..40, so 38 pieces.
  library("basis b\nh\ns 0" + repeat(" 1", 40) + "\n" + prims(38) + "****\n");
  const Basis h = readbs(1, "b");
  EXPECT_EQ(h.ncon, 38);
  EXPECT_EQ(h.nash, 38);
  // The last exponent is 100 + 38, which shows that all 38 pieces read their own line.
  EXPECT_EQ(h.zash[37], 138.0);
}

// ---------------------------------------------------------------------------
// Effective core potentials

const char* const kFeBlock =
    "fe\n"
    "s 0 1\n"
    " 1.0 1.0\n"
    "****\n";
// The header holds the symbol, lpmax and lpcor. The projections follow with the one for lpmax
// first, here F for 3, and then s, p and d in rising order. Each term line gives power, exponent
// and coefficient.
const char* const kFeEcp =
    "FE 3 10\n"
    "F\n"
    "1 100.0 -10.0\n"
    "2 20.0 -1.0\n"
    "s\n"
    "0 50.0 3.0\n"
    "1 10.0 20.0\n"
    "2 5.0 -5.0\n"
    "p-projection\n"
    "2 4.0 2.0\n"
    "d\n"
    "2,3.0,1.5\n"
    "++\n";

TEST_F(ReadBs, AnEcpBlockGivesTheProjectionsAndTheirTerms) {
  library(std::string("basis lanl ecp\n") + kFeBlock + kFeEcp +
          "h\ns 0 1\n 7.0 1.0\n****\nh 0 0\n****\n");
  atomtab.iatno(4) = 26;
  const Basis fe = readbs(4, "lanl");
  EXPECT_EQ(fe.lpmax, 3);
  EXPECT_EQ(fe.lpcor, 10);
  // The counts follow the order in the file: two terms for f, three for s, and one each for p and
  // d. "p-projection" is accepted as p.
  EXPECT_EQ(fe.nlp, (Ints{2, 3, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The terms of all projections lie one after another in a single table, so the parts are told
  // apart only through nlp: entries 0 and 1 belong to f, 2 to 4 to s, then one each for p and d.
  EXPECT_EQ(first(fe.ecppow, 8), (Ints{1, 2, 0, 1, 2, 2, 2, -7}));
  EXPECT_EQ(first(fe.ecpexp, 7), (Reals{100, 20, 50, 10, 5, 4, 3}));
  EXPECT_EQ(first(fe.ecpcof, 7), (Reals{-10, -1, 3, 20, -5, 2, 1.5}));
  EXPECT_EQ(fe.ncon, 1);
  // The element search passes over the ECP block to the next element.
  const Basis h = readbs(1, "lanl");
  EXPECT_EQ(first(h.zash, 1), Reals{7.0});
  EXPECT_EQ(h.lpmax, 0);
  EXPECT_EQ(h.nlp, Ints(16, 0));
}

TEST_F(ReadBs, WithoutTheEcpWordAnEcpBlockIsNotRead) {
  library(std::string("basis lanl 6d\n") + kFeBlock + kFeEcp);
  atomtab.iatno(1) = 26;
  const Basis fe = readbs(1, "lanl");
  // The potential for iron is in the file, but its BASIS line lacks the ecp word, so the results
  // are those of a set without potentials.
  EXPECT_EQ(fe.lpmax, -1);
  EXPECT_EQ(fe.lpcor, 0);
  EXPECT_EQ(fe.nlp, Ints(16, 0));
  EXPECT_EQ(first(fe.ecppow, 1), Ints{-7});
}

// ---------------------------------------------------------------------------
// Limits of the per-atom tables

TEST_F(ReadBs, TheTablesHoldOneHundredFiftyEntries) {
  atomtab.iatno(1) = 1;
  // One hundred s and fifty p primitives fill the tables exactly; one more is a fatal error,
  // tested below. The last exponent is 300 + 50.
  library("basis b\nh\ns 0 100\n" + prims(100) + "p 0 50\n" + prims(50, 300) + "****\n");
  Basis h = readbs(1, "b");
  EXPECT_EQ(h.nash, 150);
  EXPECT_EQ(h.lash[149], 2);
  EXPECT_EQ(h.zash[149], 350.0);

  // Each sp primitive takes two places, so 25 of them fill the 50 that are left.
  library("basis b\nh\ns 0 100\n" + prims(100) + "sp 0 25\n" + repeat(" 1.0 0.5 0.5\n", 25) + "****\n");
  h = readbs(1, "b");
  EXPECT_EQ(h.ncon, 3);
  EXPECT_EQ(h.nash, 150);
  EXPECT_EQ(h.zash[149], 1.0);

  // A shell with no primitives still counts as a shell. That reaches the shell limit of 150
  // without storing a primitive, and iftru stays untouched because it is filled per primitive.
  library("basis b\nh\n" + repeat("s 0 0\n", 150) + "****\n");
  h = readbs(1, "b");
  EXPECT_EQ(h.ncon, 150);
  EXPECT_EQ(h.nash, 0);
  EXPECT_EQ(h.iftru[0], -7);

  // The potential's terms have the same limit of 150, counted apart from the single primitive of
  // the basis block.
  library("basis b ecp\nh\ns 0 1\n 1.0 1.0\n****\nh 0 0\ns\n" + repeat("2 1.0 1.0\n", 150) + "****\n");
  h = readbs(1, "b");
  EXPECT_EQ(h.nlp[0], 150);
  EXPECT_EQ(h.ecppow[149], 2);
}

// ---------------------------------------------------------------------------
// Fatal errors

struct Fatal {
  // This label is handed to SCOPED_TRACE, so a failing row can be found by its text.
  const char* what;
  std::string library;
  // This is the atomic number given to atom 2 for the row; the expected messages name atom 2
  // throughout.
  int z;
  const char* name;
  int idecon;
  // The output must equal these lines exactly, so an extra or missing line fails the row as well.
  Lines message;
};

// Too many primitives and too many shells end with the same three lines; too many terms in a core
// potential have a different first line.
const Lines kTooMany = {"  Too many primitive gaussian functions/atom.", "  Parameter nsh needs to be increased",
                        "  in order to use this basis set."};
const Lines kEcpFormat = {"  Illegal format found while reading ECP info", atom_line(2)};
const Lines kReadError = {" Error reading from unit 11 in subr readbs"};

// The block is a hydrogen one, so a row that sets z to 6 asks for an element the set lacks.
std::string hset(const std::string& name, const std::string& shells) {
  return "basis " + name + "\nh\n" + shells + "****\n";
}
// The hydrogen shells are complete, so a failure comes from the potential. The block is appended
// without a closing line: a row adds its own asterisks or leaves them out to reach the end of the
// file.
std::string ecp(const std::string& block) { return "basis e ecp\nh\ns 0 1\n 1.0 1.0\n****\n" + block; }

TEST_F(ReadBs, EveryFailureEndsTheRunWithItsMessage) {
  const std::string ok = "s 0 1\n 1.0 1.0\n";
  // Refused marks print the name as typed, whereas a missing set prints it in lower case without
  // marks. The sp row for 151 primitives has no primitive lines at all: 100 + 2 * 26 = 152 is
  // refused before any would be read. Likewise 149 empty s shells plus an sp line make 151 shells.
  // In the row for the eleventh projection, the local s and then s to k make ten, so l is one too
  // many.
  const std::vector<Fatal> cases = {
      {"set not in the file", hset("sto-3g", ok), 1, "6-31G*", 0,
       {"  basis set " + pad("6-31g") + " not found in file"}},
      {"no polarization", hset("6-31g", ok), 1, "6-31G*", 0,
       {"  Illegal polarization for this basis set", "  Atom            2  Basis : " + pad("6-31G*"),
        "  No polarization allowed"}},
      {"one polarization level", hset("6-31g*", ok), 1, "6-31g**", 0,
       {"  Illegal polarization for this basis set", "  Atom            2  Basis : " + pad("6-31g**"),
        "  Only * option allowed"}},
      {"two polarization levels", hset("6-31g**", ok), 1, "6-31g***", 0,
       {"  Illegal polarization for this basis set", "  Atom            2  Basis : " + pad("6-31g***"),
        "  Only * or ** options allowed"}},
      {"three polarization levels", hset("xy***", ok), 1, "xy****", 0,
       {"  Illegal polarization for this basis set", "  Atom            2  Basis : " + pad("xy****")}},
      {"both refused, polarization first", hset("x", ok), 1, "x+*", 0,
       {"  Illegal polarization for this basis set", "  Atom            2  Basis : " + pad("x+*"),
        "  No polarization allowed"}},
      {"no diffuse functions", hset("6-31g", ok), 1, "6-31+g", 0,
       {"  Illegal diffuse functions for this basis set", "  Atom            2  Basis : " + pad("6-31+g"),
        "  No diffuse functions allowed"}},
      {"one diffuse level", hset("6-31+g", ok), 1, "6-31++g", 0,
       {"  Illegal diffuse functions for this basis set", "  Atom            2  Basis : " + pad("6-31++g"),
        "  Only + option allowed"}},
      {"two diffuse levels", hset("6-31++g", ok), 1, "6-31+++g", 0,
       {"  Illegal diffuse functions for this basis set", "  Atom            2  Basis : " + pad("6-31+++g"),
        "  Only + or ++ options allowed"}},
      {"three diffuse levels", hset("xy+++", ok), 1, "xy++++", 0,
       {"  Illegal diffuse functions for this basis set", "  Atom            2  Basis : " + pad("xy++++")}},
      {"element not in the set", hset("x", ok), 6, "X", 0,
       {"  basis set " + pad("x") + " not found for atom " + i12(2)}},
      {"element in no backup", hset("x 6d backup y", ok) + hset("y", ok), 6, "x", 0,
       {"  basis set " + pad("y") + " not found for atom " + i12(2)}},
      {"end of file in a block", "basis x\nh\n" + ok, 1, "x", 0,
       {"  the asterisks marking the end of the basis set", "  for atom            2  were not found.  Check basis set."}},
      {"one-word shell line", hset("x", "s\n"), 1, "x", 0,
       {"  number of exponents not found while reading basis", atom_line(2)}},
      {"two-word shell line", hset("x", "s 0\n 1.0 1.0\n"), 1, "x", 0,
       {"  number of exponents not found while reading basis", atom_line(2)}},
      {"mgvb without its factor", hset("x", "s 0 1 mgvb\n 1.0 1.0\n"), 1, "x", 0,
       {"  MGVB scaling factor missing while reading basis", atom_line(2)}},
      {"unknown shell type first", hset("x", "l 0 1\n 1.0 1.0\n"), 1, "x", 0,
       {"  Illegal shell type while reading basis: l", atom_line(2)}},
      {"unknown shell type later", hset("x", ok + "dx 1 1\n 1.0 1.0\n"), 1, "x", 0,
       {"  Illegal shell type while reading basis: dx", atom_line(2)}},
      {"151 primitives", hset("x", "s 0 100\n" + prims(100) + "p 0 51\n" + prims(51)), 1, "x", 0, kTooMany},
      {"151 primitives by an sp piece", hset("x", "s 0 100\n" + prims(100) + "sp 0 26\n"), 1, "x", 0, kTooMany},
      {"151 primitives decontracted", hset("x", "s 0 100 51\n" + prims(151)), 1, "x", -1, kTooMany},
      {"151 shells", hset("x", repeat("s 0 0\n", 151)), 1, "x", 0, kTooMany},
      {"151 shells by the p part", hset("x", repeat("s 0 0\n", 149) + "sp 0 0\n"), 1, "x", 0, kTooMany},
      {"bad primitive number", hset("x", "s 0 1\n 1.0 abc\n"), 1, "x", 0, kReadError},
      {"end of file in primitives", "basis x\nh\ns 0 2\n 1.0 1.0\n", 1, "x", 0, kReadError},
      {"end of file in skipped primitives", "basis x\nh\ns 1 2\n 1.0 1.0\n", 1, "x", 0, kReadError},
      {"block shorter than its shell", hset("x", "s 0 2\n 1.0 1.0\n"), 1, "x", 0, kReadError},
      {"level not an integer", hset("x", "s one 1\n 1.0 1.0\n"), 1, "x", 0,
       {"  Expected the following to be an integer:", "   \"" + pad("one", 80) + "\""}},
      {"count not an integer", hset("x", "s 0 1.5\n 1.0 1.0\n"), 1, "x", 0,
       {"  Expected the following to be an integer:", "   \"" + pad("1.5", 80) + "\""}},
      {"class not an integer", hset("x", "s 0 1 - c\n 1.0 1.0\n"), 1, "x", 0,
       {"  Expected the following to be an integer:", "   \"" + pad("c", 80) + "\""}},
      {"mgvb factor not a number", hset("x", "s 0 1 mgvb big\n 1.0 1.0\n"), 1, "x", 0,
       {"  Error while reading input.", "  Expected the following to be a real number:", pad("big", 80)}},
      {"ECP header of two words", ecp("h 0\n****\n"), 1, "e", 0, kEcpFormat},
      {"ECP header of another element", ecp("he 0 2\n****\n"), 1, "e", 0, kEcpFormat},
      {"end of file before the ECP header", ecp(""), 1, "e", 0, kEcpFormat},
      {"end of file in the ECP block", ecp("h 1 0\np\n2 1.0 1.0\n"), 1, "e", 0, kEcpFormat},
      {"ECP line of two words", ecp("h 1 0\np\n2 1.0\n****\n"), 1, "e", 0, kEcpFormat},
      {"ECP line of four words", ecp("h 1 0\np\n2 1.0 1.0 1.0\n****\n"), 1, "e", 0, kEcpFormat},
      {"ECP term before a projection", ecp("h 1 0\n2 1.0 1.0\n****\n"), 1, "e", 0, kEcpFormat},
      {"ECP projections f, s, d", std::string("basis e ecp\n") + kFeBlock + "fe 3 10\nf\n2 1 1\ns\n2 1 1\nd\n2 1 1\n****\n",
       26, "e", 0, {"  Illegal ordering of projections in ECP file", atom_line(2)}},
      {"first projection not the local one", ecp("h 1 0\ns\n2 1.0 1.0\n****\n"), 1, "e", 0,
       {"  Illegal ordering of projections in ECP file", atom_line(2)}},
      {"local projection beyond k", ecp("h 9 0\ns\n2 1.0 1.0\n****\n"), 1, "e", 0,
       {"  Illegal ordering of projections in ECP file", atom_line(2)}},
      {"eleventh projection", ecp("h 0 0\ns\ns\np\nd\nf\ng\nh\ni\nj\nk\nl\n****\n"), 1, "e", 0,
       {"  Illegal ordering of projections in ECP file", atom_line(2)}},
      {"151st ECP term", ecp("h 0 0\ns\n" + repeat("2 1.0 1.0\n", 151) + "****\n"), 1, "e", 0,
       {"  Too many exponents in ECP.", "  Parameter nsh needs to be increased", "  in order to use this basis set."}},
      {"ECP power not an integer", ecp("h 0 0\ns\nr2 1.0 1.0\n****\n"), 1, "e", 0,
       {"  Expected the following to be an integer:", "   \"" + pad("r2", 80) + "\""}},
      {"lpcor not an integer", ecp("h 0 ten\n****\n"), 1, "e", 0,
       {"  Expected the following to be an integer:", "   \"" + pad("ten", 80) + "\""}},
      {"ECP exponent not a number", ecp("h 0 0\ns\n2 x 1.0\n****\n"), 1, "e", 0,
       {"  Error while reading input.", "  Expected the following to be a real number:", pad("x", 80)}},
  };
  for (const Fatal& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row writes a fresh library and closes the unit, so the rows do not depend on their
    // order.
    library(c.library);
    atomtab.iatno(2) = c.z;
    // The name is copied into a local string that outlives the call, because the lambda captures
    // it by reference and passes it on as a view.
    const std::string name = c.name;
    const int idecon = c.idecon;
    // The lambda returns nothing and drops the tables: after a fatal error only the printed lines
    // are left to compare.
    EXPECT_EQ(dir_.fatal_message([&] { readbs(2, name, idecon); }), c.message);
  }
}

}  // namespace
