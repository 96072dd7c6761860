// The job settings listing: the opening lines and the narrative on method,
// correlation, geometry optimization, solvation, derivatives and
// frequencies, polarizabilities and fields, Lewis structures and GVB pairs,
// symmetry and physical constants. Sets the SCF calculation type name.
//
// Every row of the narrative is one test. A row that asks the registry of
// user-set keywords asks it each time the row is tested, so the registry's
// lookup counts do not depend on the other settings of the row.
#include "main/setup/fault.hpp"

#include <algorithm>
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/input/input_checks.hpp"
#include "main/input/input_gen.hpp"
#include "main/input/input_sections.hpp"
#include "main/runtime/charutil.hpp"
#include "main/setup/fault_internal.hpp"
#include "main/setup/methnames.hpp"
#include "main/win32/fio.hpp"

using namespace fault;

namespace {

// SCF calculation type: later rules override earlier ones; with none
// applying the name keeps what it held.
void set_scftyp() {
  // The reference aliases the shared block, so each assignment below changes the name that
  // method() reads straight afterwards and that stays set once the listing is done.
  FixedStr<16>& t = scftyp.scftyp;
  const int multip = paircnt.multip;
  // Without DFT the rules run from general to specific and the last match wins. With multip 3,
  // npair 2 and ihamtyp 2 the name goes from ROHF to GVB and ends as OSS. The DFT branch looks at
  // multip alone, so pairs and ihamtyp leave its name unchanged.
  if (taskflg.idft == 0) {
    if (multip == 1) t = "HF";
    if (multip > 1) t = "ROHF";
    if (paircnt.npair > 0) t = "GVB";
    switch (hamopt.ihamtyp) {
      case 1: t = "ATOMIC-AVG"; break;
      case 2: t = "OSS"; break;
      case 3: t = "USER_HAM"; break;
      case 4: t = "ATOMIC-AVG*"; break;
      case 5: t = "USER_HAM*"; break;
      default: break;
    }
  } else {
    if (multip == 1) t = "DFT";
    if (multip > 1) t = "RODFT";
  }
}

// The coefficients of one functional description.
struct Coefs {
  // The exact exchange factor is copied, but the four arrays are references into the shared
  // blocks. A Coefs is therefore cheap to build in the call itself, and its values are those at
  // the time of printing. Indices run from 1 to 9.
  double hf;
  const FArray<double, 9>& exl;
  const FArray<double, 9>& exnl;
  const FArray<double, 9>& corl;
  const FArray<double, 9>& cornl;
};

// The functional's name; for a user-defined functional (code -1) also its
// coefficients.
void functional(int u, int code, const Coefs& c) {
  // Code 0 means no functional and prints nothing, so method() can call this for both the SCF and
  // the post-SCF functional without a test of its own.
  if (code == 0) return;
  FixedStr<70> name;
  // DFTNAM gets the multiplicity less one, so a singlet passes 0 and a triplet passes 2. It fills
  // the fixed 70-character name, whose used length CLEN then finds.
  DFTNAM(name, 70, code, paircnt.npair, paircnt.multip - 1);
  int n = 0;
  CLEN(name.view(), 70, n);
  // The cast to an unsigned size needs the clamp: a negative n would turn into a huge count and
  // substr would return all 70 characters instead of an empty name.
  fio::fwrite(u, kNote, name.view().substr(0, static_cast<std::size_t>(std::max(n, 0))));
  if (code != -1) return;
  fio::fwrite(u, kHead, "  User Defined Functional:");
  // Exact exchange is listed when it is not zero, while the coefficients below are written even at
  // zero, because each must stand under its column title.
  if (c.hf != 0.0) fio::fwrite(u, kHeadF10, "  Exact Exchange ", c.hf);
  fio::fwrite(u, kHead, "  Exchange Functional Coefficients:");
  fio::fwrite(u, kHead, "  Local-functional    Non-local");
  fio::fwrite(u, kHead, "Slater    Xalpha    Becke88    PW-GGAIIX");
  // The elements are picked to match the four titles just written: 1 and 9 of the local array,
  // then 1 and 4 of the non-local one. kCoef gives each value ten columns, so titles and values
  // must be changed together.
  fio::fwrite(u, kCoef, c.exl(1), c.exl(9), c.exnl(1), c.exnl(4));
  fio::fwrite(u, kHead, "  Correlation Functional Coefficients:");
  fio::fwrite(u, kHead, "Local-functional------------------");
  fio::fwrite(u, kHead, "VWN       VWN5      PZ81      PW91");
  fio::fwrite(u, kCoef, c.corl(1), c.corl(2), c.corl(3), c.corl(4));
  fio::fwrite(u, kHead, "Non-local---------------");
  fio::fwrite(u, kHead, "Perdew86    LYP     PW-GGAIIC");
  // Elements 1, 2 and 4 belong to the three titles above, in that order. The index is a
  // functional's slot in the array and not its position on the line.
  fio::fwrite(u, kCoef, c.cornl(1), c.cornl(2), c.cornl(4));
  fio::write_record(u, "");
}

void method(int u) {
  const int npair = paircnt.npair;
  if (taskflg.igonly > 0) fio::fwrite(u, kNote, "Initial guess only");
  // With GVB pairs, ihfgvb tells where the HF wavefunction for the guess comes from: 1 computes
  // it, 2 takes it from input. The second text also needs iguess from 1 to 3; with any other guess
  // nothing is said.
  if (npair > 0 && taskflg.ihfgvb == 1)
    fio::fwrite(u, kNote, "HF wavefunction will be computed", " for use as GVB initial guess");
  else if (npair > 0 && taskflg.ihfgvb == 2 && gsssrc.iguess >= 1 && gsssrc.iguess <= 3)
    fio::fwrite(u, kNote, "input HF wavefunction will be used", " for generation of GVB initial guess");

  // This has to come before the next row, which tests and prints the name set here. Plain HF
  // counts as the default and is not listed, whereas ROHF, GVB and the DFT names are.
  set_scftyp();
  if (!(scftyp.scftyp == "HF")) fio::fwrite(u, kNote, "SCF calculation type: ", scftyp.scftyp.view());
  if (npair > 0) fio::fwrite(u, kNoteI4, "GVB: ", npair, " pairs");
  functional(u, taskflg.idft, {kw29.xhf, kw29.xexl, kw29.xexnl, kw29.xcorl, kw29.xcornl});

  // As in set_scftyp, the last rule that applies wins. A job with jdft set, multip 3 and nwox
  // above 0 passes through DFT and RODFT and ends as WOX. If no rule applies the name stays blank
  // and the line is dropped.
  FixedStr<16> post;
  const int jdft = kw28.jdft;
  if (jdft != 0) post = "DFT";
  if (jdft != 0 && paircnt.multip > 1) post = "RODFT";
  if (chkset.nwox > 0) post = "WOX";
  if (taskflg.mp2 > 0) post = "LMP2";
  if (!post.blank()) fio::fwrite(u, kNote, "Post-SCF correlation type: ", post.view());
  // This depends on jdft alone, so the functional is still named when the type line above shows
  // WOX or LMP2 in place of DFT. It reads the post-SCF coefficients, a separate block from the SCF
  // ones used earlier.
  functional(u, jdft, {kw27.yhf, kw27.yexl, kw27.yexnl, kw27.ycorl, kw27.ycornl});
}

// The value of mp2 selects the frozen core text and lmp2 the local or the conventional wording.
// The rows are independent, so one job may print several: lmp2 1, mp2 4 and nlmpair 2 give the
// two-line "only" note and then the "will be LMP2 correlated" line.
void mp2_lines(int u) {
  const int mp2 = taskflg.mp2;
  const bool lmp2 = taskflg.lmp2 != 0;
  const int nlmpair = lmppair.nlmpair;
  if (!lmp2 && mp2 == 1) fio::fwrite(u, kNote, "All-electron MP2 energy will be computed");
  if (!lmp2 && mp2 == 2) fio::fwrite(u, kNote, "MP2 energy will be computed with ", "2e frozen core for Li-Ar");
  if (!lmp2 && mp2 == 3) {
    fio::fwrite(u, kNote, "MP2 energy will be computed with ", "2e frozen core for Li-Ne");
    fio::fwrite(u, kNote, "   and 10e frozen core for Na-Ar");
  }
  if (lmp2 && mp2 == 1) fio::fwrite(u, kNote, "All-electron LMP2 energy will be computed");
  if (lmp2 && (mp2 == 2 || mp2 == 3)) {
    fio::fwrite(u, kNote, "LMP2 energy will be computed with ", "2e frozen core for Li-Ne");
    fio::fwrite(u, kNote, "   and 10e frozen core for Na-Ar");
  }
  if (lmp2 && mp2 == 4 && nlmpair > 0) {
    fio::fwrite(u, kNote, "LMP2 energy will be computed using only ");
    fio::fwrite(u, kNote, "   user-specified bonds");
  }
  if (lmp2 && nlmpair > 0) fio::fwrite(u, kNote, "User-specified bonds ", "will be LMP2 correlated");
  if (lmp2 && lmpdel.ndeloc > 0) fio::fwrite(u, kNote, "User-specified bonds ", "will be delocalized in LMP2");
  if (lmp2 && lmpdel.iheter == 1) fio::fwrite(u, kNote, "Heteroatom bonds ", "will be LMP2 correlated");

  // This test is narrower than the flag used above, which accepts any nonzero lmp2: the
  // localization rows need exactly 1 and an mp2 above 0.
  if (!(mp2 > 0 && taskflg.lmp2 == 1)) return;
  const int c = kw26.loclmp2c;
  if (c == 1)
    fio::fwrite(u, kNote, "Core orbitals localized via Boys localization");
  else if (c == 2)
    fio::fwrite(u, kNote, "Core orbitals localized via atomic Pipek-Mezey localization");
  else if (c == 3)
    fio::fwrite(u, kNote, "Core orbitals localized via basis", " function Pipek-Mezey localization");
  // Valence code 0 has a text of its own, while core code 0 above prints nothing. Codes without a
  // branch, such as valence 2, are passed over silently.
  const int v = kw26.loclmp2v;
  if (v == 0)
    fio::fwrite(u, kNote, "Valence orbitals not localized");
  else if (v == 1)
    fio::fwrite(u, kNote, "Valence orbitals localized via Boys localization");
  else if (v == 3)
    fio::fwrite(u, kNote, "Valence orbitals localized via basis", " function Pipek-Mezey localization");
}

// The sign of igeopt steers the whole function: 0 prints nothing, -1 prints the forces line and
// leaves, 1 and up lists the optimizer settings, and 2 and up also reaches the transition vector
// rows at the end.
void optimization(int u) {
  const int igeopt = taskflg.igeopt;
  // Called for real optimizations alone, not for a forces-only job, and ahead of the rows on
  // frozen coordinates.
  if (igeopt > 0) ANYFROZEN();
  if (igeopt == 2) fio::fwrite(u, kNote, "Transition state optimization");
  if (igeopt == -1) {
    fio::fwrite(u, kNote, "Forces will be computed, but geometry ", "will not be optimized");
    return;
  }
  if (igeopt <= 0) return;

  const int intopt = optset.intopt;
  // Codes 1 and 2 are named and every other value of intopt reads as Cartesian, so a new
  // coordinate type needs its own branch here.
  fio::fwrite(u, kNote, "Geometry will be optimized in ",
              intopt == 1   ? "redundant internal coordinates"
              : intopt == 2 ? "z-matrix coordinates"
                            : "Cartesian coordinates");
  const kw138_blk& t = kw138;
  if (t.nooptr == 1) fio::fwrite(u, kNote, "   all bond lengths frozen");
  if (t.noopta == 1) fio::fwrite(u, kNote, "   all bond angles frozen");
  if (t.nooptt == 1) fio::fwrite(u, kNote, "   all torsional angles frozen");
  if (uset.uset(72) > 0) fio::fwrite(u, kNote, "   user-selected coordinates frozen");
  if (uset.uset(73) > 0) fio::fwrite(u, kNote, "   user-selected coordinates constrained to be equal");
  if (lagrtab.nlagr > 0) fio::fwrite(u, kNote, "   user-selected coordinates adjusted to ", "specified values");

  // user_set stands first in the condition on purpose. Were the cheap test on ilagr moved ahead of
  // it, short-circuiting would skip the registry lookup for some settings and the lookup counts
  // would change with them.
  if ((user_set("ilagr") || verbose()) && optset.ilagr == 0)
    fio::fwrite(u, kNote, "Use projection method to ", "maintain geometry constraints");
  else if (optset.ilagr == 1)
    fio::fwrite(u, kNote, "Lagrange multipliers used to maintain ", "geometry constraints");

  const int itradj = t.itradj;
  if ((user_set("itradj") || verbose()) && itradj == 0)
    fio::fwrite(u, kNote, "Optimize geometry with fixed trust radius");
  // The keyword is asked for a second time instead of keeping the first answer, since each row
  // counts its own lookup. Folding the two rows into one call would lower the count by one.
  if ((user_set("itradj") || verbose()) && itradj == -1)
    fio::fwrite(u, kNote, "Simons-Shepard trust radius adjustment");
  if (itradj == 1 || itradj == 2) fio::fwrite(u, kNote, "Culot/Fletcher trust radius adjustment");
  // 0.3 has no exact binary form, so the default goes through sp before the comparison, whereas
  // defaults such as 1.0 are compared directly. A radius the user wrote is listed even if it
  // equals the default.
  if (user_set("trust") || t.trust != sp(0.3)) fio::fwrite(u, kNoteF6, "   initial trust radius: ", t.trust);
  if (itradj > 0 && t.trgmx > 0.0) fio::fwrite(u, kNote, "Also use gradient error to set trust radius");

  if (t.itrcut == 0) {
    fio::fwrite(u, kNote, "Use step truncation to restrict ", "geometry steps");
  } else {
    if ((user_set("itrcut") || verbose()) && t.itrcut == 1)
      fio::fwrite(u, kNote, "Use level-shifting to restrict ", "geometry steps");
  }

  // The parameter table appears when the radius is adjusted and entry 70 or 71 of uset is exactly
  // 1. treok is listed for method 2 alone. Each row gives kParam one number although it has room
  // for two, as a layout ends after its last item.
  if (itradj > 0 && (uset.uset(70) == 1 || uset.uset(71) == 1)) {
    fio::fwrite(u, kNote, "Trust radius adjustment parameters:");
    fio::fwrite(u, kParam, "tradmx............", t.tradmx);
    fio::fwrite(u, kParam, "tradmn............", t.tradmn);
    fio::fwrite(u, kParam, "tremx.............", t.tremx);
    if (itradj == 2) fio::fwrite(u, kParam, "treok.............", t.treok);
    fio::fwrite(u, kParam, "trescal...........", t.trescal);
    fio::fwrite(u, kParam, "trgmx.............", t.trgmx);
  }

  if (t.irfo == 0) fio::fwrite(u, kNote, "RFO level-shifting disabled");
  if (t.irfo == 1 && (verbose() || uset.uset(77) == 1)) fio::fwrite(u, kNote, "RFO level-shifting used");
  if (t.irfo >= 2) fio::fwrite(u, kNote, "P-RFO level-shifting used");

  if (igeopt < 2) return;
  // Zero is the default and is listed in verbose mode alone. Positive values are themselves the
  // Hessian mode number, so 3 prints as mode 3, while negative values are codes, of which -1, -2
  // and -5 have a text.
  const int itrvec = optset.itrvec;
  if (itrvec == 0 && verbose())
    fio::fwrite(u, kNote, "Transition vector is lowest Hessian eigenvector");
  else if (itrvec == -1)
    fio::fwrite(u, kNote, "Transition vector is lowest non-torsional mode");
  else if (itrvec == -2)
    fio::fwrite(u, kNote, "Transition vector is lowest stretching mode");
  else if (itrvec == -5)
    fio::fwrite(u, kNote, "Transition vector is product-reactant geometry change");
  else if (itrvec > 0)
    fio::fwrite(u, kNoteI4, "Transition vector is Hessian mode", itrvec);
  if (optset.ifollow == 1) fio::fwrite(u, kNote, "Eigenvector following turned on");
}

void solvation_and_frequencies(int u) {
  const int isolv = taskflg.isolv;
  if (kw26.locpostv != 0 || kw26.locpostc > 0) fio::fwrite(u, kNote, "Final wavefunction will be localized ");
  if (isolv == 1) fio::fwrite(u, kNote, "Solvation energy will be computed via DelPhi");
  if (isolv == 2) {
    fio::fwrite(u, kNote, "Solvation energy will be computed");
    if (kw111.icavity == 0) fio::fwrite(u, kNote, "  -solute cavity energy will not be included");
    if (kw111.isurf == 0) fio::fwrite(u, kNote, "  -surface area terms will not be included");
  }
  const int nogas = linflag.nogas;
  // nogas matters only for an optimization in solvent, hence the three conditions. Value 1 also
  // shows the gas phase energy that was read, and value 2 says that the input geometry stands for
  // the gas phase one.
  if (nogas > 0 && isolv > 0 && taskflg.igeopt > 0) {
    fio::fwrite(u, kNote, "Solvated optimization will not be ", "preceded by gas phase optimization");
    if (nogas == 1) fio::fwrite(u, kNoteF18, "Gas phase energy from .in file: ", solvset.esolv0(1), " hartrees");
    if (nogas == 2) fio::fwrite(u, kNote, "Input geometry is assumed to be the", " optimized gas-phase geometry");
  }

  const hessopt_blk& h = hessopt;
  if (h.nmder == 1) fio::fwrite(u, kNote, "Numerical 1st derivatives will be computed");
  // For nmder 2 exactly one of this row and the next prints: ihuptyp -1 means the second
  // derivatives are recomputed at each geometry.
  if (h.nmder == 2 && optset.ihuptyp == -1)
    fio::fwrite(u, kNote, "Numerical 2nd derivatives will be", " computed for each geometry");
  if (h.nmder == 2 && optset.ihuptyp != -1) fio::fwrite(u, kNote, "Numerical 2nd derivatives will be computed");
  if (h.nhess == -1) fio::fwrite(u, kNote, " Numerical derivative calculation restarted");

  const int ifreq = h.ifreq;
  if (ifreq != 0) fio::fwrite(u, kNote, "Vibrational frequencies and related properties will be computed");
  if (ifreq == 2) fio::fwrite(u, kNote, "   from analytic second derivatives");
  if (ifreq == -1) fio::fwrite(u, kNote, "   from initial Hessian");
  // The two intensity rows cover opposite cases and need entry 23 of uset to be 1: computed with a
  // negative ifreq, or left out with a positive one. With ifreq 2 and irder 1 neither prints.
  if (h.irder == 1 && ifreq < 0 && uset.uset(23) == 1) fio::fwrite(u, kNote, "IR intensities will be computed");
  if (h.irder == 0 && ifreq > 0 && uset.uset(23) == 1) fio::fwrite(u, kNote, "IR intensities will not be computed");
  if (ifreq != 0 && kw155.scalfr != 1.0)
    fio::fwrite(u, kNoteF6, "Vibrational frequencies will be scaled by a factor of ", kw155.scalfr);
  if (ifreq != 0 && kw155.isqm == 1) fio::fwrite(u, kNote, "Vibrational frequencies will be scaled via SQM method");
  if (kwextra.massav == 1) fio::fwrite(u, kNote, "Naturally occuring average isotopic masses used ");
  const kw154_blk& th = kw154;
  if (ifreq != 0 && th.press != 1.0) fio::fwrite(u, kNoteF6, "Pressure in atmospheres: ", th.press);
  // A different step alone does not trigger this line, because with one temperature it has no
  // effect. With ntemp 3, tmpini 300 and tmpstp 50 it reports 3 temperatures from 300.00 K at
  // intervals of 50.00 K; kThermo breaks the record before the starting value.
  if (ifreq != 0 && (th.ntemp > 1 || th.tmpini != sp(298.15)))
    fio::fwrite(u, kThermo, "Thermochemical data will be computed for", th.ntemp, " temperatures starting at",
                th.tmpini, " K, at intervals of", th.tmpstp, " K");
  if (ifreq != 0 && kwopts.ip(28) >= 2) fio::fwrite(u, kNote, "Thermochemical data will be printed in Joules");
}

void fields(int u) {
  const int ipolar = kw108.ipolar;
  // Set by the finite-field methods, which need the field strength line after their own text. The
  // CPHF method, ipolar -1, leaves it false because it applies no finite field.
  bool field_line = false;
  if (ipolar == -1) fio::fwrite(u, kNote, "(Hyper)polarizabilities will be computed via CPHF equations");
  if (ipolar == 1) {
    fio::fwrite(u, kNote, "Polarizabilities will be computed (3 pt method)");
    field_line = true;
  }
  if (ipolar == 2 || ipolar == 5 || ipolar == 7) {
    fio::fwrite(u, kNote, "Polarizabilities and hyperpolarizabilities ",
                ipolar == 2   ? "will be computed (3 pt method)"
                : ipolar == 5 ? "will be computed (5 pt method)"
                              : "will be computed (7 pt method)");
    field_line = true;
  }
  if (field_line) fio::fwrite(u, kNoteF6, "  using electric field of", kw108.efield, " A.U.");
  const int nfield = efldtab.nfield;
  if (nfield > 0) {
    fio::fwrite(u, kNote, "Applied electric fields to be used (in A.U.):");
    // Fields are numbered from 1 and the first index of efld is the component x, y or z. kField
    // holds three label and value groups, so each field fills one record.
    for (int i = 1; i <= nfield; ++i)
      fio::fwrite(u, kField, "Ex=", efldtab.efld(1, i), "Ey=", efldtab.efld(2, i), "Ez=", efldtab.efld(3, i));
  }
}

void lewis_and_symmetry(int u) {
  const methflg_blk& m = methflg;
  if (m.lewdot == -1)
    fio::fwrite(u, kNote, "Program will halt after Lewis dot analysis");
  else if (m.ivanset == 0 && m.lewdot == 1 && m.igvball == 0)
    fio::fwrite(u, kNote, "Lewis dot structures will be determined");
  // lewdot -1 also passes this test, so the rows on the chosen structure can follow the line
  // saying that the program will halt.
  const bool chosen = m.lewdot != 0 && m.lewstr > 0;
  if (chosen && m.igvball > 0)
    fio::fwrite(u, kNoteI3, "Lewis dot structure number ", m.lewstr, " will be used to set GVB pairs");
  if (chosen && m.ivanset > 0)
    fio::fwrite(u, kNoteI3, "Lewis dot structure number ", m.lewstr, " will be used to assign Van der Waals radii");
  if (chosen && m.igvball == 2) fio::fwrite(u, kNote, "GVB pairs will be used on heteroatoms only");
  // The codes add up 1 for sigma bonds, 2 for pi bonds and 4 for lone pairs. 7 is all three, hence
  // no limit and no text; 5 is 1 + 4 and takes kLimits[4], sigma bonds and lone pairs. The order
  // of the table must follow this sum.
  if (chosen && m.igvbsel != 7) {
    static constexpr std::string_view kLimits[] = {
        "       sigma bonds only",           "       pi bonds only",
        "       sigma and pi bonds",         "       lone pairs only",
        "       sigma bonds and lone pairs", "       pi bonds and lone pairs",
    };
    fio::fwrite(u, kNote, "GVB pairs will be limited to:");
    // The range check keeps the index inside the six entries of the table.
    if (m.igvbsel >= 1 && m.igvbsel <= 6) fio::fwrite(u, kNote, kLimits[m.igvbsel - 1]);
  }

  const int isymm = symflag.isymm;
  // Both symmetry rows ask the registry before looking at isymm, for the same reason as in
  // optimization(). Option 8 prints nothing even when the user wrote it.
  if (user_set("isymm") && isymm == 0) fio::fwrite(u, kNote, "Molecular symmetry not used");
  if (user_set("isymm") && isymm != 0 && isymm != 8) fio::fwrite(u, kNoteI4, "Symmetry option set to:", isymm);
  if (kw150.idoabe != 0) fio::fwrite(u, kNote, "Symmetry restricted to Abelian point group");
  if (convfac.newcon == -1) fio::fwrite(u, kNote, "Physical constants: match GVB2P5 program");
  if (convfac.newcon == 0) fio::fwrite(u, kNote, "Physical constants: match Gaussian 86 program");
}

}  // namespace

void FAULT(int iunit) {
  // When ip(2) is 0 the job summary writes a copy of the listing on the log
  // before the output file gets its own. The copy must leave the job state
  // as the listing on the output file finds it: its registry lookups are not
  // counted. Everything else the listing sets comes out the same each time.
  const int nlook = keyreg.nkylook;
  // Both counters must be saved before the first section runs, since the sections, fault_options
  // included, look up keywords as they print.
  const int nprobe = keyreg.nkyprobe;

  const int u = iunit;
  fio::write_record(u, "");
  fio::fwrite(u, kHead, "Non-default options chosen:");
  method(u);
  mp2_lines(u);
  optimization(u);
  solvation_and_frequencies(u);
  fields(u);
  lewis_and_symmetry(u);
  fault_options(u);
  fault_tables(u);

  // A copy on any unit but the output file puts the counters back. If nkylook is 40 and the copy
  // adds 9, it returns to 40, and the pass on the output file then brings it to 49 as if it had
  // been the first. The SCF type name is not restored, because each pass derives it anew from the
  // same settings.
  if (iunit != iout.iout) {
    keyreg.nkylook = nlook;
    keyreg.nkyprobe = nprobe;
  }
}
