// The checks against the guess, the basis set, the grids and the task: the
// guess file and the core electrons of its basis against the current one
// (data/default.basis), the density grid, f functions against gradients, the
// all-analytic option, and the choice between numerical and analytic second
// derivatives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/input/input_checks.hpp"
#include "main/input/input_gen.hpp"
#include "main/input/input_taskchk.hpp"
#include "main/input/keyreg.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/io.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using ::testing::ExitedWithCode;

// An s/p/d basis of 15 functions on two atoms: type codes 1 (s), 2..4 (p),
// 5..10 (d).
void spd_basis() {
  // The ternary gives code 1 to functions 1..5, i-4 to 6..8 (codes 2..4) and i-5 to 9..15 (codes
  // 4..10). The highest code is 10, so the basis holds no f function until with_f overwrites the
  // last entry.
  basdim.nfb = 15;
  for (int i = 1; i <= 15; ++i) bfatom.ibftyp(i) = i <= 5 ? 1 : i <= 8 ? i - 4 : i - 5;
}
// The same with one f function (type code f).
void with_f(int code = 14) { bfatom.ibftyp(basdim.nfb) = code; }

// Shared state for these tests is global: the routines under test read and write the common blocks
// directly. A test therefore calls start() first, changes the blocks it cares about, runs one
// check, and looks at the blocks and the text written on unit 6.
class TaskChecks : public ::testing::Test {
 protected:
  void SetUp() override { SETIONUM(); }
  // Defaults, a closed-shell job in an s/p/d basis, fresh output file.
  void start(int n) {
    // Every call gets its own output name from n, so a row of a table test reads only the lines it
    // caused itself and not those of the row before.
    out_ = std::to_string(n) + ".out";
    dir_.connect(6, out_);
    // The defaults must come first: the assignments below, and those the tests make after start(),
    // would be overwritten if INPDEF ran later.
    INPDEF();
    molsize.natom = 2;
    // The rows of one test run in the same process, so values such as nwox, iecp, ngvbpr and the
    // grid entries would carry over into the next row without these resets.
    chkset = {};
    ecptab.iecp = 0;
    paircnt.ngvbpr = 0;
    std::fill(gridset.nhygrd.begin(), gridset.nhygrd.end(), 0);
    // With this value the guess section is looked for in the input file; tests that want a
    // separate guess file store its path here after start().
    inphdr.hdrval(7) = "NONE";
    spd_basis();
    fio::flush(6);
  }
  std::vector<std::string> output() { return dir_.lines(out_); }
  // EXPECT_EXIT runs its statement in a child process, so changes to the common blocks are lost to
  // the parent. The message survives because the child writes it to the file on unit 6, which is
  // read here afterwards.
  std::vector<std::string> fatal_lines() { return message_lines(output()); }

  // Must stay declared before base_, whose initializer uses it; members are initialized in
  // declaration order.
  JobDir dir_;
  // Files of the test's own: base_ and a suffix.
  const std::string base_ = (dir_ / "job").string();
  std::string out_;
};

// ---------------------------------------------------------------------------
// Guess file.

TEST_F(TaskChecks, GuessOnlyForInputWavefunctions) {
  start(1);
  // With iguess 10 the check has to return before it touches the guess file. The path set next
  // names no existing file, and trying to open it would be fatal, as
  // MissingGuessFileIsFatalAndNotCreated shows for iguess 1.
  gsssrc.iguess = 10;
  inphdr.hdrval(7) = base_ + "_missing.gss";
  ECWVCHK();
  EXPECT_EQ(gsssrc.iguess, 10);
  EXPECT_FALSE(fio::is_open(70));
  EXPECT_TRUE(output().empty());
}

TEST_F(TaskChecks, GuessFromTheInputFileRewindsIt) {
  start(1);
  // The section line is the first line: read past it, it is found only when
  // the file is read again from its top.
  dir_.connect_input(punit::iogeo, "job.in", "&guess basgss=6-31g**\nsecond\nthird\n&\n");
  std::string rec;
  // Two reads leave the unit after "second". If ECWVCHK searched on from here it would not meet
  // the section line, so success depends on the rewind.
  fio::read_record(12, rec);
  fio::read_record(12, rec);
  gsssrc.iguess = 1;
  ECWVCHK();
  // The next record is "second" only if the check rewound the unit and then consumed just the
  // section line.
  fio::read_record(12, rec);
  EXPECT_EQ(rec, "second");
  EXPECT_EQ(gsssrc.iguess, 1);
  EXPECT_FALSE(fio::is_open(70));
  EXPECT_TRUE(output().empty());
}

// The guess basis against the current one, atom by atom: the core electrons
// that the effective core potentials replace (lpcor of the current basis as
// the basis assembly left it, lpcorg as the guess basis is read from
// data/default.basis).
TEST_F(TaskChecks, GuessBasisAgainstTheCurrentBasis) {
  struct Atom {
    // A bas of 0 marks an atom without basis functions, which the comparison skips; z 0 is a dummy
    // atom. lpcor is what the current basis is made to claim.
    int z, bas, lpcor;
    int lpcorg;  // expected guess count; -5: not read
  };
  struct Row {
    const char* name;
    const char* basis;
    const char* line;  // section line
    bool own_file;     // in a GUESSFILE: file, else in the input file
    std::vector<Atom> atoms;
    // Expected value after the call: 1 means the input wavefunction is kept, 10 that it was given
    // up for a newly generated guess.
    int iguess;
    std::vector<std::string> out;
  };
  // Basis names are printed in a field of 16 characters and the comparison includes the trailing
  // blanks: "6-31g*" is followed by ten of them, "6-31g**" by nine.
  const std::string proj631gs = "  Project from guess basis.. 6-31g*          ";
  const std::string proj631gss = "  Project from guess basis.. 6-31g**         ";
  const std::string projlacvp = "  Project from guess basis.. lacvp**         ";
  const std::vector<std::string> cant = {"  Can't transform the input wavefunction",
                                         "  to the current basis set.  Generating new",
                                         "  initial guess for wavefunction instead."};
  // The first list is taken by value, so appending to it leaves the shared message lines unchanged
  // for the other rows.
  auto cat = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The verdict depends on lpcor and lpcorg agreeing on each compared atom. Iron has 10 core
  // electrons replaced in lacvp** but 0 in 6-31g**, so that guess is dropped; from lacvp to
  // lacvp** it is 10 against 10 and the guess stays.
  const std::vector<Row> rows = {
      // Equal names: no basis is read (the library is not even bound).
      {"water, guess in the same basis", "6-31g**", "&guess basgss=6-31G**", false,
       {{8, 1, 0, -5}, {1, 1, 0, -5}, {1, 1, 0, -5}}, 1, {}},
      {"water guessed in 6-31G*, with a dummy atom", "6-31g**", "&guess basgss=6-31g*", false,
       {{8, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, -5}}, 1,
       {proj631gs, "  to current basis set ..... 6-31g**         "}},
      {"iron in lacvp** guessed in 6-31G**", "lacvp**", "&guess basgss=6-31g**", false,
       {{17, 1, 0, 0}, {26, 1, 10, 0}, {17, 1, 0, 0}}, 10,
       cat({proj631gss, "  to current basis set ..... lacvp**         "}, cant)},
      {"the same from a guess file", "lacvp**", "$guess basgss=6-31g**", true,
       {{17, 1, 0, 0}, {26, 1, 10, 0}, {17, 1, 0, 0}}, 10,
       cat({proj631gss, "  to current basis set ..... lacvp**         "}, cant)},
      // Chlorine is read through the backup set of lacvp**, which renames
      // the reader's copy 6-31g**; the iron after it still gets lacvp**.
      {"each atom its own copy of the guess name", "lacvp", "&guess basgss=lacvp**", false,
       {{17, 1, 0, 0}, {26, 1, 10, 10}}, 1, {projlacvp, "  to current basis set ..... lacvp           "}},
      {"an atom without basis functions is not compared", "lacvp**", "&guess basgss=6-31g**", false,
       {{17, 1, 0, 0}, {26, 0, 10, -5}}, 1, {proj631gss, "  to current basis set ..... lacvp**         "}},
  };
  PREPL();
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    start(++n);
    dir_.use_units({punit::iobas, punit::iogeo, punit::iotmp});
    // Only the first row meets both conditions: the others either expect projection lines or end
    // with iguess 10. It runs without a library so that an unwanted attempt to read one does not
    // go unnoticed.
    if (r.iguess == 1 && r.out.empty())
      ::unsetenv("FORT11");
    else
      ::setenv("FORT11", (source_dir() / "data/default.basis").c_str(), 1);
    // The unit may still be open from the previous row; closing it lets the next use of it start
    // from the FORT11 value just set.
    if (fio::is_open(punit::iobas)) fio::close(punit::iobas);
    atbasnm.basis = r.basis;
    molsize.natom = int(r.atoms.size());
    for (int i = 1; i <= molsize.natom; ++i) {
      const Atom& a = r.atoms[std::size_t(i - 1)];
      atomtab.iatno(i) = a.z;
      atomtab.iatbas(i) = a.bas;
      ecptab.lpcor(i) = a.lpcor;
      // -5 cannot be a real count, so an entry that still holds it after the call was never
      // written.
      gsstab.nashg(i) = gsstab.lpcorg(i) = -5;
    }
    const std::string text = std::string(r.line) + "\n    1 Orbital Energy  -20.550000 Occupation  2.000000\n&\n";
    if (r.own_file) {
      std::ofstream(dir_ / "job.gss") << text;
      inphdr.hdrval(7) = (dir_ / "job.gss").string();
      // The input file gets no guess section here, so the basis name in the expected output can
      // only have come from the guess file.
      dir_.connect_input(punit::iogeo, "job.in", "&gen\n&\n");
    } else {
      // The guess section is placed behind a title line and a complete &gen section, so it has to
      // be searched for and is not simply the first record.
      dir_.connect_input(punit::iogeo, "job.in", "JOB: x\n&gen\n&\n" + text);
    }
    gsssrc.iguess = 1;
    ECWVCHK();
    EXPECT_EQ(gsssrc.iguess, r.iguess);
    EXPECT_EQ(output(), r.out);
    EXPECT_FALSE(fio::is_open(punit::iotmp));
    for (int i = 1; i <= molsize.natom; ++i) {
      const Atom& a = r.atoms[std::size_t(i - 1)];
      EXPECT_EQ(gsstab.lpcorg(i), a.lpcorg) << "atom " << i;
      if (a.lpcorg == -5) {
        // An atom that is skipped must keep both planted values, which shows that neither its
        // shells nor its core count were filled in.
        EXPECT_EQ(gsstab.nashg(i), -5) << "atom " << i;
      }
    }
    // Unit 6 is released so that the next start() can connect it to a new file.
    fio::close(6);
  }
  ::unsetenv("FORT11");
}

TEST_F(TaskChecks, GuessSectionMissingFromTheGuessFileIsFatal) {
  start(1);
  dir_.use_units({punit::iotmp});
  const std::string gss = base_ + "_nosection.gss";
  // The section name begins with "&guess" but goes on. A search that compared only the prefix
  // would accept it, so the test requires the whole name to match.
  std::ofstream(gss) << "&guesses basgss=6-31g**\n&\n";
  gsssrc.iguess = 1;
  inphdr.hdrval(7) = gss;
  EXPECT_EXIT(ECWVCHK(), ExitedWithCode(1), "");
  EXPECT_EQ(fatal_lines(), (std::vector<std::string>{"  error reading wavefunction from .gss file",
                                                     "  start of $guess section not found"}));
  std::remove(gss.c_str());
}

TEST_F(TaskChecks, GuessFileIsOpenedAndClosed) {
  start(1);
  const std::string gss = base_ + ".gss";
  {
    std::ofstream f(gss);
    // An empty section names no guess basis. There is then nothing to compare: iguess stays 1 and
    // nothing is printed.
    f << "&guess\n&\n";
  }
  gsssrc.iguess = 1;
  inphdr.hdrval(7) = gss;
  ECWVCHK();
  EXPECT_EQ(gsssrc.iguess, 1);
  EXPECT_FALSE(fio::is_open(70));
  // The guess file is input only; its two lines must be the same after the call.
  EXPECT_EQ(read_lines(gss), (std::vector<std::string>{"&guess", "&"}));
  EXPECT_TRUE(output().empty());
  std::remove(gss.c_str());
}

TEST_F(TaskChecks, MissingGuessFileIsFatalAndNotCreated) {
  start(1);
  const std::string gss = base_ + "_missing.gss";
  // Makes sure the file is absent whatever an earlier run left, since the point is the failure to
  // open it.
  std::remove(gss.c_str());
  gsssrc.iguess = 1;
  inphdr.hdrval(7) = gss;
  EXPECT_EXIT(ECWVCHK(), ExitedWithCode(1), "");
  const std::vector<std::string> got = fatal_lines();
  // Stops the test before got[0] would index an empty vector.
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0], " Error opening file " + gss + " in subr ecwvchk");
  // Opening a missing file for reading must not leave an empty one behind.
  EXPECT_FALSE(fio::file_exists(gss));
}

// ---------------------------------------------------------------------------
// Electron-density grid.

TEST_F(TaskChecks, DensityGrid) {
  const std::vector<std::string> refused = {" The grid selected for computation of the",
                                            " electron density is not available for this",
                                            " basis set & molecule.  Available choices ",
                                            " include the cubic grid (geldens=-3) or the", " DFT grid (geldens=-11)."};
  const struct {
    int geldens;
    // Stored only for geldens 1..10, the indices of the availability table. For the other rows the
    // number is unused, so the 0 beside geldens 11 is never written anywhere.
    int entry;  // availability entry of that grid
    bool fatal;
  } rows[] = {{0, -1000, false}, {-3, -1000, false}, {-11, -1000, false}, {3, -1000, true},
              {3, 2, false},     {10, -1000, true},  {1, -1, false},      {11, 0, true}};
  int n = 0;
  // Values 0, -3 and -11 pass although all entries say -1000. A positive grid needs an entry other
  // than -1000: geldens 3 is refused with -1000 and accepted with 2, and geldens 1 passes even
  // with -1, so the sign alone does not decide. Geldens 11 lies beyond the table and is refused.
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "geldens " << r.geldens << " entry " << r.entry);
    start(++n);
    std::fill(gridset.nhygrd.begin(), gridset.nhygrd.end(), -1000);
    if (r.geldens >= 1 && r.geldens <= 10) gridset.nhygrd(r.geldens) = r.entry;
    kw118.ggrid(7) = r.geldens;
    if (r.fatal) {
      EXPECT_EXIT(EGRDCHK(), ExitedWithCode(1), "");
      EXPECT_EQ(fatal_lines(), refused);
    } else {
      EGRDCHK();
      EXPECT_TRUE(output().empty());
    }
    fio::close(6);
  }
}

// ---------------------------------------------------------------------------
// All-analytic option.

TEST_F(TaskChecks, AllAnalyticAgainstTheMethod) {
  // Only nops 1 triggers the check: the rows with nops 0 and 2 pass despite an MP2 flag. With nops
  // 1, any one of nwox 1, mp2 1 or ipolar -1 is fatal, while ipolar 1 is accepted.
  const struct {
    int nops, nwox, mp2, ipolar;
    bool fatal;
  } rows[] = {{1, 0, 0, 0, false}, {1, 1, 0, 0, true},  {1, 0, 1, 0, true},  {1, 0, 0, -1, true},
              {1, 0, 0, 1, false}, {0, 1, 1, -1, false}, {2, 0, 1, 0, false}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "nops " << r.nops << " nwox " << r.nwox << " mp2 " << r.mp2 << " ipolar "
                                    << r.ipolar);
    start(++n);
    kw94.nops = r.nops;
    chkset.nwox = r.nwox;
    taskflg.mp2 = r.mp2;
    kw108.ipolar = r.ipolar;
    if (r.fatal) {
      EXPECT_EXIT(NOPSCHK(), ExitedWithCode(1), "");
      // The three conflicts share one message, so it is the row, not the text, that tells which
      // option caused the stop.
      EXPECT_EQ(fatal_lines(), (std::vector<std::string>{"  Can't run all-analytical calculations with",
                                                         "  MP2/LMP2, WOX, or",
                                                         "  CPHF/hyperpolarizibilities options"}));
    } else {
      // Returning at all is the assertion here, because a refusal would end the test process.
      NOPSCHK();
    }
    fio::close(6);
  }
}

// ---------------------------------------------------------------------------
// f functions against gradients.

TEST_F(TaskChecks, FFunctionsAgainstGradients) {
  const struct {
    const char* name;
    // The rows touch both ends of the refused range: 11 and 19 stop an optimization, whereas 20
    // passes, as does the plain basis with codes up to 10.
    int fcode;  // type code of the last function; 0: s/p/d only
    // Gradients count as needed for ifreq 1 and for igeopt 1 or -1. With MP2 they are also needed
    // for ldips 2 or incdip 1; without MP2 even ldips 4 is only an energy run and passes.
    int ifreq, igeopt, mp2, ldips, incdip;
    bool fatal;
  } rows[] = {
      {"f basis, optimization", 11, 0, 1, 0, 1, 0, true},
      {"f basis, forces only", 19, 0, -1, 0, 1, 0, true},
      {"f basis, frequencies", 14, 1, 0, 0, 1, 0, true},
      {"f basis, energy", 14, 0, 0, 0, 1, 0, false},
      {"f basis, energy with multipoles", 14, 0, 0, 0, 4, 0, false},
      {"f basis, MP2 energy", 14, 0, 0, 1, 1, 0, false},
      {"f basis, MP2 quadrupoles", 14, 0, 0, 1, 2, 0, true},
      {"f basis, MP2 with multipole constraints", 14, 0, 0, 1, 1, 1, true},
      {"g function, optimization", 20, 0, 1, 0, 1, 0, false},
      {"d basis, optimization", 0, 0, 1, 0, 1, 0, false},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    start(++n);
    // with_f changes the last function only, so the check has to look through the basis up to nfb
    // to find it.
    if (r.fcode) with_f(r.fcode);
    hessopt.ifreq = r.ifreq;
    taskflg.igeopt = r.igeopt;
    taskflg.mp2 = r.mp2;
    kw133.ldips = r.ldips;
    kw133.incdip = r.incdip;
    if (r.fatal) {
      EXPECT_EXIT(FDERCHK(), ExitedWithCode(1), "");
      EXPECT_EQ(fatal_lines(), (std::vector<std::string>{" Can't run f functions and gradients"}));
    } else {
      FDERCHK();
      EXPECT_TRUE(output().empty());
    }
    fio::close(6);
  }
}

// ---------------------------------------------------------------------------
// Second derivatives.

const std::vector<std::string> kNoIrFromInputHessian = {
    "  Can't compute IR intensities from input", "  Hessian with f functions, DFT, LMP2, GVB,",
    "  ECPs, solvation, or all-analytic options.", "  Proceeding with frequency analysis anyway."};

TEST_F(TaskChecks, SecondDerivatives) {
  // setup and check are lambdas without captures that work on the common blocks. The fields isymm
  // and out hold what the loop compares for every row, so a row's own check needs only what is
  // special to it.
  struct Row {
    const char* name;
    std::function<void()> setup;
    std::function<void()> check;
    int isymm;                     // symmetry level afterwards
    std::vector<std::string> out;  // output lines
  };
  const std::vector<Row> rows = {
      {"closed-shell HF frequencies in an s/p/d basis: analytic",
       [] { hessopt.ifreq = 1; },
       [] {
         // The analytic choice is recorded by raising ifreq from 1 to 2, with nmder left at 0 and
         // symmetry switched off. Rows that stay numerical keep ifreq 1 and the symmetry level 8.
         EXPECT_EQ(hessopt.ifreq, 2);
         EXPECT_EQ(hessopt.nmder, 0);
         EXPECT_EQ(symflag.isymm, 0);
       },
       0,
       {}},
      {"analytic without symmetry in use",
       [] {
         hessopt.ifreq = 1;
         symflag.isymm = 0;
       },
       [] { EXPECT_EQ(hessopt.ifreq, 2); },
       0,
       {}},
      {"Hessian at every step, analytic",
       [] {
         // The same step from numerical to analytic codes applies to Hessians inside an
         // optimization: ihuptyp goes from -1 to -2 and inhess from 4 to 5.
         optset.ihuptyp = -1;
         optset.inhess = 4;
       },
       [] {
         EXPECT_EQ(optset.ihuptyp, -2);
         EXPECT_EQ(optset.inhess, 5);
       },
       0,
       {}},
      {"numerical initial Hessian with f functions",
       [] {
         // The f function rules out the analytic route, so inhess stays 4 and nmder becomes 2.
         // Because irder is 1, the dipole order is also raised, from 1 to 2.
         with_f();
         optset.inhess = 4;
         hessopt.irder = 1;
       },
       [] {
         EXPECT_EQ(hessopt.nmder, 2);
         EXPECT_EQ(kw133.ldips, 2);
         EXPECT_EQ(optset.inhess, 4);
         EXPECT_EQ(symflag.isymm, 8);
       },
       8,
       {}},
      {"frequencies with an ECP",
       [] {
         hessopt.ifreq = 1;
         ecptab.iecp = 1;
       },
       [] {
         EXPECT_EQ(hessopt.nmder, 2);
         EXPECT_EQ(hessopt.ifreq, 1);
         EXPECT_EQ(kw133.ldips, 1);  // no IR intensities
       },
       8,
       {}},
      {"frequencies with GVB pairs",
       [] {
         hessopt.ifreq = 1;
         paircnt.ngvbpr = 2;
       },
       [] { EXPECT_EQ(hessopt.nmder, 2); },
       8,
       {}},
      {"frequencies with LMP2, all-analytic, solvation or GVB from the Lewis structure",
       [] {
         // Four obstacles are set together, so this row shows that they lead to numerical
         // derivatives but not which of them would be enough alone.
         hessopt.ifreq = 1;
         taskflg.mp2 = 1;
         kw94.nops = 1;
         taskflg.isolv = 2;
         methflg.igvball = 1;
       },
       [] { EXPECT_EQ(hessopt.nmder, 2); },
       8,
       {}},
      {"IR intensities from the input Hessian with solvation",
       [] {
         // An input Hessian (ifreq -1) leaves nothing to differentiate numerically, so the
         // conflict is settled by dropping irder to 0 with a notice; nmder stays 0 and the
         // frequency run goes on.
         hessopt.ifreq = -1;
         hessopt.irder = 1;
         taskflg.isolv = 2;
       },
       [] {
         EXPECT_EQ(hessopt.irder, 0);
         EXPECT_EQ(hessopt.nmder, 0);
         EXPECT_EQ(hessopt.ifreq, -1);
       },
       8,
       kNoIrFromInputHessian},
      {"IR intensities from the input Hessian, analytic",
       [] {
         hessopt.ifreq = -1;
         hessopt.irder = 1;
       },
       [] {
         EXPECT_EQ(hessopt.irder, 1);
         EXPECT_EQ(hessopt.ifreq, -1);
       },
       0,
       {}},
      {"frequencies from the input Hessian without IR intensities: nothing asked",
       [] { hessopt.ifreq = -1; },
       [] { EXPECT_EQ(symflag.isymm, 8); },
       8,
       {}},
      {"numerical second derivatives: only the dipole order",
       [] {
         // With nmder already 2 the analytic choice is not made, even though this basis would
         // allow it: ifreq stays 1 and symmetry is kept.
         hessopt.nmder = 2;
         hessopt.irder = 1;
         hessopt.ifreq = 1;
       },
       [] {
         EXPECT_EQ(kw133.ldips, 2);
         EXPECT_EQ(hessopt.ifreq, 1);
         EXPECT_EQ(symflag.isymm, 8);
       },
       8,
       {}},
      {"numerical second derivatives keep a higher dipole order",
       [] {
         // The dipole order is raised to at least 2, never lowered: 3 stays 3.
         hessopt.nmder = 2;
         hessopt.irder = 1;
         kw133.ldips = 3;
       },
       [] { EXPECT_EQ(kw133.ldips, 3); },
       8,
       {}},
      {"DFT analytic frequencies with IR intensities from the default",
       [] {
         // irder is assigned directly without being registered as the user's own keyword, so the
         // check may turn it off quietly. The test after this one registers it and gets a fatal
         // error for the same settings.
         taskflg.idft = 22111;
         hessopt.ifreq = 1;
         hessopt.irder = 1;
       },
       [] {
         EXPECT_EQ(hessopt.irder, 0);
         EXPECT_EQ(hessopt.ifreq, 2);
       },
       0,
       {}},
      {"no second derivatives asked",
       [] {
         // An f function matters to this check only when second derivatives are wanted; a plain
         // optimization leaves nmder and the symmetry level alone.
         with_f();
         taskflg.igeopt = 1;
       },
       [] {
         EXPECT_EQ(hessopt.nmder, 0);
         EXPECT_EQ(symflag.isymm, 8);
       },
       8,
       {}},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    start(++n);
    // Runs after start(), which would otherwise reset the row's settings to the defaults.
    r.setup();
    SECNDCHK();
    r.check();
    EXPECT_EQ(symflag.isymm, r.isymm);
    EXPECT_EQ(output(), r.out);
    fio::close(6);
  }
}

TEST_F(TaskChecks, AnalyticDftFrequenciesWithTheUsersIrIntensitiesAreFatal) {
  start(1);
  taskflg.idft = 22111;
  hessopt.ifreq = 1;
  hessopt.irder = 1;
  // This and the next line mark irder as given by the user. What differs from the DFT row above is
  // just this marking, and it turns the silent reset of irder into a fatal error.
  SETUSRIN("irder", 5);
  uset.uset(23) = 1;
  EXPECT_EXIT(SECNDCHK(), ExitedWithCode(1), "");
  EXPECT_EQ(fatal_lines(), (std::vector<std::string>{"  Can't compute IR intensities for analytic",
                                                     "  DFT frequencies.  Alternatives are:",
                                                     "  1) Turn off IR intensities (irder=0).",
                                                     "  2) Use numerical DFT frequencies (nmder=2)."}));
}

}  // namespace
