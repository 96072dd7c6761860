// The keyword settings listing and the per-atom settings table.
#include "main/input/input_listing.hpp"

#include <initializer_list>
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/input/input_gen.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

namespace {

// Prints the job's settings as text and changes none of them. INPRT writes basis, charge and
// multiplicity, then picks groups by the level in ip(24). The groups take values straight from the
// shared setting blocks and hand them with their labels to small line writers, each built around
// one Fortran layout. Those writers use the unit that out() returns, while PALLAT, called from
// method_groups, writes on the unit it is given and checks its writes for errors.
struct Entry {
  std::string_view label;
  int value;
};

// Looked up at each call because the iout1 keyword of &gen can change the unit.
int out() { return iout.iout; }

// Free-format lines: a heading, or a blank line (one blank).
void heading(std::string_view text) { fio::lwrite(out(), text); }
void blank() { fio::lwrite(out(), " "); }

// Integer settings, up to three a line, in 4- or 7-character fields.
void int3(std::initializer_list<Entry> e, bool wide = false) {
  // Labels and values alternate to match the a and i edits of the layout. The a edit has no width,
  // so a label takes its own length; filling short names with dots to seven characters, as in
  // "iguess.", keeps the columns in line.
  fio::Items items;
  for (const Entry& x : e) {
    items.add(x.label);
    items.add(x.value);
  }
  fio::write(out(), wide ? "(3(4x,a,'...',i7))" : "(3(4x,a,'...',i4))", items);
}
void int3w(std::initializer_list<Entry> e) { int3(e, true); }

// One real setting a line with up to three values.
template <class... R>
void real3(std::string_view label, R... v) {
  // Seven decimals are kept: 5.0e-6 prints as 0.0000050, and anything smaller than 5.0e-8 in size
  // prints as zero. Such thresholds belong in exp2 or exp1.
  fio::fwrite(out(), "(4x,a,'...',3f15.7)", label, double(v)...);
}
// Small reals, up to two values.
template <class... R>
void exp2(std::string_view label, R... v) {
  // The 1p scale factor puts one digit before the point, so 0.00045 prints as 4.500E-04.
  fio::fwrite(out(), "(4x,a,'...',5x,1p,2e12.3)", label, double(v)...);
}
void exp1(std::string_view label, double v) { fio::fwrite(out(), "(4x,a,'...',1pe12.3)", label, v); }
void text(std::string_view t) { fio::fwrite(out(), "(4x,a)", t); }
template <class... R>
void coef(R... v) {
  fio::fwrite(out(), "(8f10.6)", double(v)...);
}
template <class A>
void list10(std::string_view label, const A& values) {
  fio::fwrite(out(), "(2x,a,10i5)", label, values);
}

// The coefficients of one functional description.
void dft_block(std::string_view title, bool correlation_line, double hf, const FArray<double, 9>& exl,
               const FArray<double, 9>& exnl, const FArray<double, 9>& corl, const FArray<double, 9>& cornl) {
  text(title);
  if (hf != 0.0) fio::fwrite(out(), "(a,f10.6)", "    Exact Exchange ", hf);
  text("Exchange Functional Coefficients:");
  text("Local-functional    Non-local");
  text("Slater    Xalpha    Becke88    PW-GGAIIX");
  // The members printed are the nonzero digits that DECODEDFT accepts: 1 and 9 for local exchange,
  // 1 and 4 for nonlocal exchange, and below 1 to 4 and 1, 2, 4 for correlation. A new member
  // needs a column here as well as a place in those lists.
  coef(exl(1), exl(9), exnl(1), exnl(4));
  // Only this heading depends on the flag; the correlation coefficients are printed either way.
  if (correlation_line) text("Correlation Functional Coefficients:");
  text("Local-functional------------------");
  text("VWN       VWN5      PZ81      PW91");
  coef(corl(1), corl(2), corl(3), corl(4));
  text("Non-local---------------");
  text("Perdew86    LYP     PW-GGAIIC");
  coef(cornl(1), cornl(2), cornl(4));
  fio::write_record(out(), "");
}

void keygen_group() {
  heading(" keygen settings ");
  int3({{"ihamtyp", hamopt.ihamtyp}, {"numd...", gsssrc.numd}, {"iout1..", iout.iout}});
  int3({{"iguess.", gsssrc.iguess}, {"idecon.", gsssrc.idecon}, {"incdip.", kw133.incdip}});
  int3({{"ldips..", kw133.ldips}, {"icfit..", molsize.icfit}, {"mulken.", kw133.mulken}});
  int3({{"isymm..", symflag.isymm}, {"ihfgvb.", taskflg.ihfgvb}, {"newcon.", convfac.newcon}});
  int3({{"nmder..", hessopt.nmder}, {"igeopt.", taskflg.igeopt}, {"igonly.", taskflg.igonly}});
  int3({{"mp2....", taskflg.mp2}, {"lmp2...", taskflg.lmp2}, {"isqm...", kw155.isqm}});
  int3({{"igcphf.", kw190.igcphf}, {"igmp2..", kw190.igmp2}});
  int3({{"isolv..", taskflg.isolv}, {"iheter.", lmpdel.iheter}, {"idelocv", lmpdel.idelocv}});
  int3({{"lewdot.", methflg.lewdot}, {"igvball", methflg.igvball}, {"igvbsel", methflg.igvbsel}});
  int3({{"lewstr.", methflg.lewstr}, {"ivanset", methflg.ivanset}, {"ipolar.", kw108.ipolar}});
  int3({{"iordboy", kw134.iordboy}, {"ixtrboy", kw134.ixtrboy}});
  int3({{"irder..", hessopt.irder}, {"icavity", kw111.icavity}, {"idoabe...", kw150.idoabe}});
  int3({{"ntemp..", kw154.ntemp}, {"ifreq..", hessopt.ifreq}, {"ifreqfrag", hessopt.freqfrag}});
  // massav, like qstinit below, comes from kwextra, which the state file does not carry, so it can
  // be listed only in the setup run that read it.
  int3({{"nogas..", linflag.nogas}, {"massav.", kwextra.massav}, {"isurf...", kw111.isurf}});
  int3({{"itypk..", pkaflg.itypk}, {"ipkat..", pkaflg.ipkat}, {"nohpk..", pkaflg.ipkanohp}});
  int3({{"loclmp2c", kw26.loclmp2c}, {"loclmp2v", kw26.loclmp2v}});
  // The iboys keyword shows up here: a value of 2 puts 2 in locpostv and -1 in locpostc, unless a
  // later keyword changes them.
  int3({{"locpostc", kw26.locpostc}, {"locpostv", kw26.locpostv}});
  real3("tmpini.", kw154.tmpini);
  real3("tmpstp.", kw154.tmpstp);
  real3("press..", kw154.press);
  real3("srlrc..", kw183.srlrc);
  real3("srlru..", kw183.srlru);
  real3("efield.", kw108.efield);
  real3("qstinit", kwextra.qstinit);
  real3("pertnd.", hessopt.pertnd);
  real3("scalfr.", kw155.scalfr);
  real3("rndsym.", kw171.rndsym(1), kw171.rndsym(2), kw171.rndsym(3));
  exp2("cfitsvd", kw145.cfitsvd);
  exp2("cfitrhs", kw145.cfitrhs);
  exp2("cfiterr", kw145.cfiterr);
  // Functional codes have up to five digits, such as 22111, which would not fit the 4-character
  // fields.
  int3w({{"idft...", taskflg.idft}, {"jdft...", kw28.jdft}});

  // Tested against zero, not for a positive value, because the negative codes select functionals
  // too.
  if (taskflg.idft != 0)
    dft_block("Density Functional Parameters", true, kw29.xhf, kw29.xexl, kw29.xexnl, kw29.xcorl, kw29.xcornl);
  if (kw28.jdft != 0)
    dft_block("Post-SCF Density Functional Parameters", false, kw27.yhf, kw27.yexl, kw27.yexnl, kw27.ycorl,
              kw27.ycornl);
}

void section_groups() {
  // The groups of this function are printed without asking whether their sections were given.
  blank();
  heading(" keydaf settings ");
  int3({{"idafcon", dafcon.idafcon}, {"idafsav", dafcon.idafsav}});
  list10("naydaf", dafcon.naydaf);
  real3("rdaferr", dafcon.rdaferr);

  blank();
  heading(" keytweak settings ");
  int3({{"mtest..", kw147.mtest}, {"nosuper", gsssrc.nosuper}, {"mxrwr..", kw148.mxrwr}});
  int3({{"mxpage.", kw148.mxpage}, {"mxstrip", stripsz.mxstrip}, {"mxpr...", kw148.mxpr}});
  int3({{"ndisk..", kw149.ndisk}});
  int3w({{"nbuck..", kw148.nbuck}, {"nbcmax.", kw148.nbcmax}});

  blank();
  heading(" keygvb settings ");
  int3({{"npair..", paircnt.npair}});
  blank();
  heading(" keylmp2 settings ");
  int3({{"nlmpair..", lmppair.nlmpair}});
  blank();
  heading(" keydeloc settings ");
  int3({{"natdeloc..", lmpdel.ndeloc}});
  blank();
  heading(" keygeo settings ");
  int3({{"iunit..", kw64.iunit}});
  real3("ang123.", kw64.ang1, kw64.ang2, kw64.ang3);
  real3("covfac.", bondtab.covfac);
  // grid_group and method_groups open with a heading and no blank line, so the text before them
  // has to end with one.
  blank();
}

void grid_group() {
  heading(" keygrid settings ");
  exp1("wispc..", kw115.wispc);
  int3({{"ldens..", kw33.ldens}});
  exp1("denspc.", kw33.denspc);
  blank();
  static constexpr std::string_view head = "(2x,a,4x,a,2x,a,2x,a,2x,a)";
  fio::fwrite(out(), head, " grid ", "daf set", "nls", "grid set", "Q type");
  fio::fwrite(out(), head, "------", "-------", "---", "--------", "------");
  // The order is that of the grid index: level[k - 1] names entry k of the four tables, so k = 5
  // is the charge grid. The names are filled to nine characters because the a edit below has no
  // width and the numbers would shift otherwise.
  static constexpr std::string_view level[10] = {"coarse   ", "medium   ", "fine     ", "ultrafine", "charge   ",
                                                 "gradient ", "density  ", "DFT-fine ", "DFT-med. ", "DFT-grad "};
  for (int k = 1; k <= 10; ++k)
    fio::fwrite(out(), "(2x,a,i5,i7,i8,i9)", level[k - 1], kw106.dgrid(k), kw106.lgrid(k), kw118.ggrid(k),
                kw118.iqdisk(k));
  blank();
  // Depends on the SCF functional alone; a post-SCF functional in jdft does not bring these tables
  // out.
  if (taskflg.idft != 0) {
    list10("idftgrdm", kw30.idfgrdm);
    list10("ndftgrdm", kw30.ndfgrdm);
    list10("idftgrdf", kw30.idfgrdf);
    list10("ndftgrdf", kw30.ndfgrdf);
    list10("idftgrdg", kw30.idfgrdg);
    list10("ndftgrdg", kw30.ndfgrdg);
    list10("idftgrdu", kw30.idfgrdu);
    list10("ndftgrdu", kw30.ndfgrdu);
    blank();
  }
}

void method_groups() {
  heading(" keyscf settings ");
  int3({{"maxit..", kw89.maxit}, {"idiag..", kw107.idiag}, {"iconv..", kw89.iconv}});
  int3({{"jksep..", kw107.jksep}, {"itwice.", kw107.itwice}, {"noauto.", kw94.noauto}});
  int3({{"noatcor", kw94.noatcor}, {"noupdat", kw94.noupdat}, {"nops...", kw94.nops}});
  int3({{"maxdiis", kw93.maxdiis}, {"iteravg", kw93.iteravg}, {"istavg.", kw93.istavg}});
  int3({{"icomp..", kw35.icomp}, {"iacc...", kw107.iacc}, {"ipopsym", kw107.ipopsym}});
  int3({{"lastwv.", kw89.lastwv}, {"idenavg", kw90.idenavg}, {"ipvirt.", kw100.ipvirt}});
  int3({{"irohf..", kw89.irohf}});
  real3("econv..", kw89.econv);
  real3("dconv..", kw89.dconv);
  real3("stdiis.", kw93.stdiis);
  real3("vshift.", kw90.vshift);

  blank();
  heading(" keyopt settings ");
  int3({{"maxitg.", optset.maxitg}, {"inhess.", optset.inhess}, {"intopt.", optset.intopt}});
  int3({{"ihuptyp", optset.ihuptyp}, {"nogdiis", optset.nogdiis}, {"iaccg..", optset.iaccg}});
  int3({{"irefhup", optset.irefhup}, {"nhesref", optset.nhesref}, {"ilagr..", optset.ilagr}});
  int3({{"nooptr.", kw138.nooptr}, {"noopta.", kw138.noopta}, {"nooptt.", kw138.nooptt}});
  int3({{"irfo...", kw138.irfo}, {"ifollow", optset.ifollow}, {"itrvec.", optset.itrvec}});
  int3({{"itradj.", kw138.itradj}, {"itrcut.", kw138.itrcut}, {"igrado.", optset.igrado}});

  blank();
  heading(" geometry convergence criteria:  maximum      rms");
  // gconv holds maximum and rms in pairs, odd entries for the maximum and even ones for the rms.
  // Entry 7, the energy criterion, stands alone.
  exp2("gradient..........", optset.gconv(1), optset.gconv(2));
  exp2("gdiis error vector", optset.gconv(3), optset.gconv(4));
  exp2("displacement......", optset.gconv(5), optset.gconv(6));
  exp2("total energy......", optset.gconv(7));

  blank();
  heading(" trust radius adjustment parameters:");
  exp2("trust..", kw138.trust);
  real3("tradmx.", kw138.tradmx);
  real3("tradmn.", kw138.tradmn);
  real3("tremx..", kw138.tremx);
  real3("treok..", kw138.treok);
  real3("trescal", kw138.trescal);
  real3("trgmx..", kw138.trgmx);

  blank();
  heading(" keysolv settings ");
  int3({{"kesep..", kw113.kesep}, {"idelver", kw113.idelver}});
  real3("sconv..", solvset.sconv);
  real3("dlphsc.", solvset.dlphsc);
  real3("epsin..", solvset.epsin);
  real3("epsout.", solvset.epsout);
  real3("rionst.", solvset.rionst);
  real3("exrad..", solvset.exrad);
  real3("radprb.", solvset.radprb);

  blank();
  heading(" keynerg settings ");
  real3("esolv0.", solvset.esolv0(1));

  blank();
  heading(" NBO analysis settings ");
  int3({{"nboden.", kw205.nboden}});

  blank();
  PALLAT(out());
  blank();
}

void atom_flags() {
  blank();
  fio::lwrite(out(), "   Atom  Basis   Grid    Daf Charge   Frag  ");
  // Prints the stored integers themselves, where PALLAT reduces the grid, daf and charge switches
  // to Y or N.
  for (int i = 1; i <= molsize.natom; ++i)
    fio::fwrite(out(), "(7i7)", i, atomtab.iatbas(i), atomtab.iatgrd(i), atomtab.iatdaf(i), atomtab.iatnuc(i),
                atomtab.iatfl5(i));
  blank();
}

// ESP values at or below this are the "not set" marker of &atomic.
constexpr double kEspUnset = -123456784.0;

}  // namespace

void INPRT() {
  fio::fwrite(out(), "(2x,a,2x,a)", "basis set:           ", atbasnm.basis.view());
  fio::fwrite(out(), "(2x,a,2x,i3)", "net molecular charge:", paircnt.molchg);
  fio::fwrite(out(), "(2x,a,2x,i3)", "multiplicity:        ", paircnt.multip);
  blank();

  // Level 1 or lower gives the three lines above, plus the grid group if uset(4) is 1. Levels 2 to
  // 4 print all groups except the atom flags, which need 5 or more.
  const int level = kwopts.ip(24);
  if (level > 1) {
    keygen_group();
    section_groups();
  }
  if (uset.uset(4) == 1 || level > 1) grid_group();
  if (level > 1) method_groups();
  if (level > 4) atom_flags();
}

void PALLAT(int unit) {
  auto put = [unit](std::string_view layout, const fio::Items& items) {
    // Passing ios brings a failed write back here, so that WRERROR can report it under the name of
    // this routine.
    int ios = 0;
    fio::write(unit, layout, items, &ios);
    if (ios != 0) WRERROR(unit, "pallat");
  };
  auto yn = [](int flag) -> std::string_view { return flag != 0 ? "Y" : "N"; };

  const int natom = molsize.natom;
  // Turns the stored radii from bohr into angstrom for printing: with a factor of about 0.529 a
  // radius of 2.0 appears as 1.058. The mass is printed unscaled.
  const double bohr = convfac.bohr;
  put("(2x,a,4x,a,3x,a,4x,a,5x,a,2x,a,2x,a,2x,a,3x,a)",
      fio::Items("atom", "vdw", "vdw2", "cov", "mass", "grid", "daf", "charge", "basis"));
  for (int i = 1; i <= natom; ++i) {
    std::string_view basis = atbasnm.bname(i).trimmed();
    // An atom without a basis name gets a single blank, so the last column never receives an empty
    // text.
    if (basis.empty()) basis = atbasnm.bname(i).view().substr(0, 1);
    put("(2x,a4,3f7.3,1x,f8.3,4x,a,4x,a,6x,a,4x,a)",
        fio::Items(atlabel.atlab(i).view(), atprop.vdw(i) * bohr, atprop.vdw2(i) * bohr, atprop.cov(i) * bohr,
                   atprop.atmass(i), yn(atomtab.iatgrd(i)), yn(atomtab.iatdaf(i)), yn(atomtab.iatnuc(i)), basis));
  }

  auto lewis_set = [](int i) {
    // The integers iformal and atini2 use 999 for "not given", so a formal charge of 0 counts as a
    // setting. For atinr1 and iatfl5 the neutral value is 0, and an explicit 0 there does not
    // bring the atom into the table.
    return atinfo.iformal(i) != 999 || atinfo.atini2(i) != 999 || atsetr.atesp(i) > kEspUnset ||
           atinfo.atinr1(i) != 0.0 || atomtab.iatfl5(i) != 0;
  };
  bool any = false;
  for (int i = 1; i <= natom && !any; ++i) any = lewis_set(i);
  // Leaves before the heading is written, so the second table never appears without rows; zero
  // atoms end here too.
  if (!any) return;

  int ios = 0;
  // blank() would write on the unit from out(), which need not be the one passed in.
  fio::write_list(unit, fio::Items(" "), &ios);
  if (ios != 0) WRERROR(unit, "pallat");
  put("(2x,a,2x,a,2x,a,5x,a,4x,a,4x,a)", fio::Items("atom", "formal", "multip", "esp", "mulk", "frag"));
  for (int i = 1; i <= natom; ++i) {
    if (!lewis_set(i)) continue;
    // A number this large does not fit f8.3, so the column shows a letter. Both layouts use ten
    // columns up to the mulk value, 8 + 1 + 1 here and 2 + 8 in the other, which keeps the rows
    // aligned; change them together.
    if (atsetr.atesp(i) < kEspUnset)
      put("(2x,a4,1x,i5,3x,i5,8x,a,1x,f8.3,3x,i5)",
          fio::Items(atlabel.atlab(i).view(), atinfo.iformal(i), atinfo.atini2(i), "Y", atinfo.atinr1(i),
                     atomtab.iatfl5(i)));
    else
      put("(2x,a4,1x,i5,3x,i5,2x,2f8.3,3x,i5)",
          fio::Items(atlabel.atlab(i).view(), atinfo.iformal(i), atinfo.atini2(i), atsetr.atesp(i),
                     atinfo.atinr1(i), atomtab.iatfl5(i)));
  }
}
