// The job settings listing, continued: initial guess, SCF convergence and
// parameters, the geometry optimizer's details, properties, solvation
// parameters, basis and Hamiltonian requests, program limits, Q storage of
// the grids, geometry units and the cutoff multiplier.
#include <string>
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/input/input_gen.hpp"
#include "main/setup/fault_internal.hpp"
#include "main/win32/fio.hpp"

namespace fault {
namespace {

void guess(int u) {
  const int iguess = gsssrc.iguess;
  // True when the guess is for the GVB wavefunction itself. When ihfgvb is not 0 an HF
  // wavefunction comes first, as method() reports, so the guess is described as an HF one.
  const bool gvb = paircnt.npair > 0 && taskflg.ihfgvb == 0;
  if (iguess == 0)
    fio::fwrite(u, kNote, "HF Initial guess: diagonalize one-electron", " Hamiltonian");
  else if (iguess == 1)
    fio::fwrite(u, kNote,
                gvb ? "GVB Initial guess: read from Torvex .in file" : "HF Initial guess: read from Torvex .in file");
  else if (iguess == 3)
    fio::fwrite(u, kNote,
                gvb ? "GVB Initial guess: read from GVB2P5 .trn file" : "HF Initial guess: read from GVB2P5 .trn file");
  else if (iguess != 10)
    fio::fwrite(u, kNoteI4, "HF Initial guess: option number ", iguess);
  if (kw35.icomp == 1) fio::fwrite(u, kNote, "Save T,J,K from last iteration in .in file ");
  if (kw35.icomp == 2) fio::fwrite(u, kNote, "Compare current matrices to T,J,K in .in file ");
}

void convergence(int u) {
  const int iconv = kw89.iconv;
  const int npair = paircnt.npair;
  if (iconv == 0) fio::fwrite(u, kNote, "DIIS off: diagonalize Fock matrix");
  if (iconv == 3) fio::fwrite(u, kNote, "DIIS off: use OCBSE convergence method");
  // Method 4 is named here only for jobs without GVB pairs; with pairs the line is left out.
  if (iconv == 4 && npair == 0) fio::fwrite(u, kNote, "GVBDIIS convergence method");
  if (iconv == 6) fio::fwrite(u, kNote, "Generalized Conjugate Gradient convergence");

  const int ihamtyp = hamopt.ihamtyp;
  // The ROHF scheme is not listed for jobs with GVB pairs, nor for Hamiltonian types 3 and 5, in
  // which the user supplies the Hamiltonian.
  if (npair != 0 || ihamtyp == 3 || ihamtyp == 5) return;
  std::string_view how;
  switch (kw89.irohf) {
    // irohf 0 names no scheme of its own and takes it from iconv: 3 gives OCBSE, 4 gives GVBDIIS.
    // Any other iconv leaves the text empty, and the test after the switch then drops the whole
    // line, as it does for an irohf with no case.
    case 0: how = iconv == 3 ? "OCBSE method" : iconv == 4 ? "GVBDIIS method" : ""; break;
    case 1: how = "Guest and Saunders"; break;
    case 3: how = "Davidson"; break;
    case 4: how = "Binkley, Pople, Dobosh"; break;
    case 5: how = "McWeeny and Diercksen"; break;
    case 6: how = "Faegri and Manne"; break;
    case 7: how = "Fock_beta"; break;
    case 8: how = "Fock_alpha"; break;
    default: break;
  }
  // lwrite takes no layout, so the text brings its own leading blank. The view is turned into a
  // string because a literal and a string_view cannot be joined with +.
  if (!how.empty()) fio::lwrite(u, " ROHF calculation using " + std::string(how));
}

void scf_parameters(int u) {
  // Two kinds of test are mixed in this function. Rows using us depend on a flag and print
  // whatever the value is; the others compare the value itself with a default, such as 48
  // iterations.
  const FArray<std::int32_t, 100>& us = uset.uset;
  if (us(11) != 0) fio::lwrite(u, "Start DIIS when error < ", kw93.stdiis);
  if (kw89.maxit != 48) fio::fwrite(u, kNoteI4, "Maximum number of SCF iterations: ", kw89.maxit);
  if (kw89.lastwv == 1) fio::fwrite(u, kNote, "Don't skip diagonalization on the last iteration");
  if (us(19) != 0) fio::fwrite(u, kNoteF6, "Level shift virtual orbitals by ", kw90.vshift);
  if (us(20) != 0 && kw90.idenavg != 0) fio::fwrite(u, kNote, "Use density averaging for pre-DIIS iteration");
  // ipvirt is a count with one special value: -1 stands for all virtuals, a positive number is
  // printed as it is, and 0 gives no line.
  if (us(21) != 0 && kw100.ipvirt == -1) fio::fwrite(u, kNote, "Include all virtuals in output");
  if (us(21) != 0 && kw100.ipvirt > 0) fio::fwrite(u, kNoteI4, "Include ", kw100.ipvirt, " virtuals in output");
  if (us(13) > 0) fio::fwrite(u, kNoteE10, "Energy convergence criterion:", kw89.econv, " hartrees");
  if (us(16) > 0) fio::fwrite(u, kNoteE10, "RMS density matrix convergence criterion:", kw89.dconv);
  // Separate J and K storage is mentioned only for a plain SCF job: no MP2, no functional in the
  // SCF or after it, and no GVB pairs.
  if (taskflg.mp2 == 0 && kw28.jdft == 0 && taskflg.idft == 0 && kw107.jksep == 1 && paircnt.npair == 0)
    fio::fwrite(u, kNote, "The J and K operators will be stored separately");
  if (kw94.noatcor == 1) fio::fwrite(u, kNote, "Analytic corrections turned off");
  if (kw94.noupdat == 1) fio::fwrite(u, kNote, "Fock matrix updating turned off");
  if (kw107.iacc == 1) fio::fwrite(u, kNote, "highest accuracy cutoffs used in SCF");
  if (kw107.iacc == 2) fio::fwrite(u, kNote, "high accuracy cutoffs used in SCF");
  static constexpr std::string_view kGrid[] = {
      "Coarse grid used for all SCF iterations", "Medium grid used for all SCF iterations",
      "Fine grid used for all SCF iterations", "Ultrafine grid used for all SCF iterations"};
  // Values 1 to 4 pick the grid, so 3 takes kGrid[2], the fine grid. The check keeps other values,
  // such as 0, from indexing outside the table.
  if (kw94.noauto >= 1 && kw94.noauto <= 4) fio::fwrite(u, kNote, kGrid[kw94.noauto - 1]);
}

void optimizer(int u) {
  // Forces-only jobs, with igeopt -1, leave here too, as they take no geometry steps.
  if (taskflg.igeopt <= 0) return;
  const optset_blk& o = optset;
  if (o.maxitg != 100) fio::fwrite(u, kNoteI4, "Maximum number of geometry steps: ", o.maxitg);
  if (o.iaccg == 1) fio::fwrite(u, kNote, "Tight geometry convergence criteria");
  if (o.iaccg == 3) fio::fwrite(u, kNote, "Loose geometry convergence criteria");
  if (o.iaccg == 4) fio::fwrite(u, kNote, "Energy-priority geometry convergence criteria");
  if (o.igrado == 1) fio::fwrite(u, kNote, "Optimize geometry using gradients only");
  // gconv holds pairs of maximum and rms limits in the order of the two column titles: 1 and 2 for
  // the gradient, 3 and 4 for the GDIIS error, 5 and 6 for the displacement. The energy has the
  // single limit 7. The GDIIS row is left out when that extrapolation is off.
  if (uset.uset(14) == 1) {
    fio::fwrite(u, kNote, "geometry convergence criteria:  maximum      rms");
    fio::fwrite(u, kParam, "gradient..........", o.gconv(1), o.gconv(2));
    if (o.nogdiis == 0) fio::fwrite(u, kParam, "gdiis error vector", o.gconv(3), o.gconv(4));
    fio::fwrite(u, kParam, "displacement......", o.gconv(5), o.gconv(6));
    fio::fwrite(u, kParam, "total energy......", o.gconv(7));
  }
  // Codes without a case, 0 and 3 among them, print nothing.
  switch (o.inhess) {
    case -2: fio::fwrite(u, kNote, "Initial Hessian: Rappe guess"); break;
    case -1: fio::fwrite(u, kNote, "Initial Hessian: Fischer-Almlof guess"); break;
    case 1: fio::fwrite(u, kNote, "Initial Hessian: unit matrix"); break;
    case 2: fio::fwrite(u, kNote, "Initial Hessian: from previous calculation"); break;
    case 4: fio::fwrite(u, kNote, "Initial Hessian: numerical 2nd derivatives"); break;
    case 5: fio::fwrite(u, kNote, "Initial Hessian:  analytic 2nd derivatives"); break;
    default: break;
  }
  if (o.ihuptyp == 0) fio::fwrite(u, kNote, "Hessian-updating turned off");
  // BFGS updating is listed in verbose mode alone, while the other update schemes are listed
  // whenever they are chosen.
  if (o.ihuptyp == 1 && verbose()) fio::fwrite(u, kNote, "BFGS Hessian-updating used");
  if (o.ihuptyp == 2) fio::fwrite(u, kNote, "Powell Hessian-updating used");
  if (o.ihuptyp == 3) fio::fwrite(u, kNote, "mixed Murtagh-Sargent/Powell Hessian-updating used");
  if (o.ihuptyp == 4) fio::fwrite(u, kNote, "Murtagh-Sargent Hessian-updating used");
  if (o.nogdiis == 0) fio::fwrite(u, kNote, "Geometry DIIS extrapolation used");
  if (o.nogdiis == 1 && verbose()) fio::fwrite(u, kNote, "Geometry DIIS turned off");
  // Entry 74 of uset is used as a number here: above 0 it means that the user picked coordinates
  // to refine along. It is independent of nhesref, so both refinement lines can appear.
  const int nrefsel = uset.uset(74);
  if (o.nhesref > 0) fio::fwrite(u, kNoteI4, "Refine initial Hessian along", o.nhesref, " lowest mode(s)");
  // kHead indents by one column and the text brings two blanks of its own, which lines it up with
  // the kNote rows, indented by three.
  if (nrefsel > 0) fio::fwrite(u, kHead, "  Refine initial Hessian along", " user-selected coordinates");
  // The update scheme is of interest only if something is refined. With nhesref 0 and nrefsel 2
  // the function goes on to the switch; with both at 0 it stops here.
  if (o.nhesref <= 0 && nrefsel <= 0) return;
  switch (o.irefhup) {
    case 0: fio::fwrite(u, kNote, "Hessian refinement will use column replacement"); break;
    case 1: fio::fwrite(u, kNote, "Hessian refinement will use BFGS updates"); break;
    case 2: fio::fwrite(u, kNote, "Hessian refinement will use Powell updates"); break;
    case 3: fio::fwrite(u, kHead, "  Hessian refinement will use mixed ", "Murtagh-Sargent/Powell updates"); break;
    // Scheme 4 is treated as the default and shown in verbose mode alone.
    case 4:
      if (verbose()) fio::fwrite(u, kHead, "  Hessian refinement will use ", "Murtagh-Sargent updates");
      break;
    default: break;
  }
}

void properties(int u) {
  const int ldips = kw133.ldips;
  // Value 2 needs the keyword to have been written by the user, while 3 to 5 are listed however
  // they were set. The registry is asked first, so its lookup is counted for every value of ldips.
  if (user_set("ldips") && ldips == 2)
    fio::fwrite(u, kNote, "Dipole moments will be calculated");
  else if (ldips == 3)
    fio::fwrite(u, kNote, "Dipole & Quadrupole moments will be calculated");
  else if (ldips == 4)
    fio::fwrite(u, kNote, "Dipole, Quadrupole, and Octapole moments", " will be calculated");
  else if (ldips == 5)
    fio::fwrite(u, kNote, "Dipole, Quadrupole, Octapole, and Hexadecapole", " moments will be calculated");

  const int icfit = molsize.icfit;
  if (user_set("icfit") && icfit == 1)
    fio::fwrite(u, kNote, "Electrostatic potential fit to point charges", " on atomic centers");
  // Asks for icfit again instead of reusing the earlier answer, so each row keeps its own registry
  // lookup.
  if (user_set("icfit") && icfit == 2) {
    fio::fwrite(u, kNote, "Electrostatic potential fit to point charges", " on atomic centers");
    fio::fwrite(u, kNote, "   and bond midpoints");
  }

  const int incdip = kw133.incdip;
  // The decimal digits of incdip are separate switches, where 1 means yes: units for the dipole,
  // tens for the quadrupole, hundreds for the octapole. 101 gives 1, 0 and 1, so dipole and
  // octapole are constrained and the quadrupole is not. The total charge is fixed in each of these
  // cases. -1 is no digit pattern and has its own row below.
  if (incdip > 0) {
    // The blank after "no" makes both answers three characters wide.
    const auto answer = [](bool yes) { return yes ? "yes" : "no "; };
    fio::fwrite(u, kNote, "Electrostatic potential fitting constrained to reproduce");
    fio::fwrite(u, kNote, "  total charge:                ", "yes");
    fio::fwrite(u, kNote, "  dipole moment:               ", answer(incdip % 10 == 1));
    fio::fwrite(u, kNote, "  traceless quadrupole moment: ", answer(incdip / 10 % 10 == 1));
    fio::fwrite(u, kNote, "  traceless octapole moment:   ", answer(incdip / 100 % 10 == 1));
  }
  if (incdip == -1) fio::fwrite(u, kNote, "Try all electrostatic potential fitting ", "constraint options.");

  // Grid sets of level 5 (charge) and level 7 (density).
  if (kw118.ggrid(5) == -2) {
    fio::fwrite(u, kNote, "Electrostatic potential computed on rectangular");
    fio::fwrite(u, kNoteF6, "   grid with spacing of ", kw115.wispc, " bohr");
  }
  const int ldens = kw33.ldens;
  if (ldens != 0) {
    // The grid number is printed even when it is the code -3, and the next row then explains that
    // code by giving the spacing of the rectangular grid.
    fio::fwrite(u, kNoteI4, "Electron density computed on grid number", kw118.ggrid(7));
    if (kw118.ggrid(7) == -3) fio::fwrite(u, kNoteF6, "   a rectangular grid with spacing of ", kw33.denspc, " bohr");
    if (ldens == -1)
      fio::fwrite(u, kNote, "   density will be mapped to a 65x65x65", " grid for use with DelPhi/Grasp");
  }
  if (kw133.mulken == 1) fio::fwrite(u, kNote, "Mulliken populations computed by atom");
  if (kw133.mulken == 2) fio::fwrite(u, kNote, "Mulliken populations computed by atom and", " basis function");
}

// Nothing here tests whether solvation is on: each parameter that differs from its default is
// listed, also for a gas phase job. Defaults without an exact binary form, such as 80.37, go
// through sp; 5.0 or 2.0 can be compared as they are. An epsout of 78.4 prints as 7.84E+01.
void solvation(int u) {
  const solvset_blk& s = solvset;
  if (s.sconv != sp(1.5e-4)) fio::fwrite(u, kNoteE10, "Solvation energy convergence criterion:", s.sconv, " hartrees");
  if (s.dlphsc != 5.0) fio::fwrite(u, kNoteE10, "DelPhi scale factor: ", s.dlphsc);
  if (s.epsin != 1.0) fio::fwrite(u, kNoteE10, "Internal dielectric constant: ", s.epsin);
  if (s.epsout != sp(80.37)) fio::fwrite(u, kNoteE10, "Continuum dielectric constant: ", s.epsout);
  if (s.rionst != 0.0) fio::fwrite(u, kNoteE10, "Solvent ionic strength (mol/l): ", s.rionst);
  if (s.exrad != 2.0) fio::fwrite(u, kNoteE10, "Ion exclusion layer thickness (Angstroms): ", s.exrad);
  if (s.radprb != sp(1.4)) fio::fwrite(u, kNoteE10, "Solvent probe molecule radius: ", s.radprb);
}

void basis_and_hamiltonian(int u) {
  // The number of d functions is listed only when entry 1 of uset is above 0, so a value of 5 or 6
  // that was set in another way stays unmentioned.
  if (uset.uset(1) > 0 && gsssrc.numd == 5) fio::fwrite(u, kNote, "Using 5 D orbitals");
  if (uset.uset(1) > 0 && gsssrc.numd == 6) fio::fwrite(u, kNote, "Using 6 D orbitals");
  // idecon has three ranges: negative disables the decontraction, positive turns on the debugging
  // form with its warning, and 0 prints nothing.
  if (gsssrc.idecon <= -1) fio::fwrite(u, kNote, "De-contraction of basis functions disabled");
  if (gsssrc.idecon > 0) {
    fio::fwrite(u, kNote, "Internal decontraction of basis functions ");
    fio::fwrite(u, kNote, "   but no recontraction for SCF purposes");
    fio::fwrite(u, kNote, "   ONLY USE FOR DEBUGGING PURPOSES");
  }
  if (kw134.iordboy == 0) fio::fwrite(u, kNote, "Orbitals not reordered after Boys localization");
  if (kw134.ixtrboy == 1) fio::fwrite(u, kNote, "Correct multiple-bond orbitals after Boys ", "localization");
  // Types 1 and 4 share one text here, although set_scftyp gives them different names, the second
  // with a star. Types 3 and 5 are kept apart by the gvb2p5 input style.
  switch (hamopt.ihamtyp) {
    case 1:
    case 4: fio::fwrite(u, kNote, "Atomic average Hamiltonian calculation", " requested"); break;
    case 2: fio::fwrite(u, kNote, "Open shell singlet calculation requested"); break;
    case 3: fio::fwrite(u, kNote, "User input of Hamiltonian information"); break;
    case 5: fio::fwrite(u, kNote, "User input of Hamiltonian information - gvb2p5 style"); break;
    default: break;
  }
  if (gsssrc.nosuper == 1) fio::fwrite(u, kNote, "Use of sp 'superblocks' disabled");
  if (gsssrc.nosuper == 2) fio::fwrite(u, kNote, "Use of sp 'superblocks' disabled in gradient");
  if (kw147.mtest == 1) fio::fwrite(u, kNote, "Trial run to test memory and disk usage only");
  if (kw147.mtest == 2) fio::fwrite(u, kNote, "Trial run to show job path only");
}

void limits(int u) {
  // The numbers in these comparisons repeat the program's default limits. If a default changes,
  // its number here must change as well, or an untouched job would list the limit as non-default.
  if (stripsz.mxstrip != 200) fio::fwrite(u, kNoteI4, "Maximum columns in NxN strip storage: ", stripsz.mxstrip);
  if (kw148.mxpage != 1000) fio::fwrite(u, kNoteI4, "Memory allocated in scf in chunks of ngblok*", kw148.mxpage);
  if (kw148.mxpr != 100) fio::fwrite(u, kNoteI4, "Maximum pair block size in novoro: ", kw148.mxpr);
  if (kw148.mxrwr != 100) fio::fwrite(u, kNoteI4, "Max. number of dafs done at once in rwrcalc: ", kw148.mxrwr);
  // For nbuck the registry decides instead of a comparison, so the value is listed whenever the
  // user wrote the keyword, whatever it is.
  if (user_set("nbuck")) fio::fwrite(u, kNoteI4, "Maximum size of sub-gridblocks: ", kw148.nbuck);
  if (kw148.nbcmax != 1000000) fio::fwrite(u, kNoteI4, "Maximum memory (words) in overlap/KE code", kw148.nbcmax);
  if (kw149.ndisk != 1000) fio::fwrite(u, kNoteI4, "J and K strips stored in core if nfb*nham < ", kw149.ndisk);

  // Remainder of each level's Q type, with the sign of the Q type.
  const auto r = [](int level) { return kw118.iqdisk(level) % 10; };
  if (r(1) == 0) fio::fwrite(u, kNote, "Q will be computed as needed for coarse grid");
  if (r(2) == 0) fio::fwrite(u, kNote, "Q will be computed as needed for medium grid");
  // The fine grid is reported when its Q is stored on disk, digit 1, whereas the other levels are
  // reported when Q is computed as needed, digit 0.
  if (r(3) == 1) fio::fwrite(u, kNote, "Q will be stored on disk for fine grid");
  if (r(4) == 0) fio::fwrite(u, kNote, "Q will be computed as needed for ultrafine grid");
  if (r(6) == 0) fio::fwrite(u, kNote, "Q will be computed as needed for gradient grid");
}

void remaining(int u) {
  // This local is the code for the geometry's units and has nothing to do with the Fortran unit,
  // which is u here. Code 1 prints nothing.
  const int iunit = kw64.iunit;
  if (iunit == 0) fio::fwrite(u, kNote, "Geometry input in bohrs & radians");
  if (iunit == 2) fio::fwrite(u, kNote, "Geometry input in bohrs & degrees");
  if (iunit == 3) fio::fwrite(u, kNote, "Geometry input in angstroms & radians");
  if (bondtab.covfac != sp(1.2)) fio::fwrite(u, kNoteE10, "Covalent radii fudge factor: ", bondtab.covfac);
  if (user_set("nops") && kw94.nops == 1)
    fio::fwrite(u, kNote, "Fully analytic SCF calculation: ", "pseudospectral method not used");
  // idiag is a switch and a size at once: any nonzero value turns the Lanczos method on and is
  // also the dimension of the Krylov space.
  if (kw107.idiag != 0) {
    fio::fwrite(u, kNote, "Using Lanczos method to obtain updated orbitals");
    fio::fwrite(u, kNoteI4, "  Dimension of Krylov space: ", kw107.idiag);
  }
  if (kw107.itwice == 2 && paircnt.npair == 0) fio::fwrite(u, kNote, "Doing Aijg integrals twice each iteration");
  if (uset.uset(18) == 1 && kw107.ipopsym == 0)
    fio::fwrite(u, kNote, "Allow # of electrons ", "in each symmetry to change during SCF");
  if (uset.uset(18) == 1 && kw107.ipopsym == 1)
    fio::fwrite(u, kNote, "Don't allow # of electrons ", "in each symmetry to change during SCF");
  // The separate terms are mentioned only when kesep alone accounts for them: no finite-field
  // polarizabilities, no applied fields and no solvation. ipolar -1, the CPHF method, still
  // passes.
  if (kw108.ipolar <= 0 && efldtab.nfield == 0 && kw113.kesep == 1 && taskflg.isolv == 0)
    fio::fwrite(u, kNote, "Store KE, NAI, and pt. chg. terms separately");
  if (kw113.idelver != 3) fio::fwrite(u, kNoteI4, "DelPhi version: ", kw113.idelver);

  // The multiplier's exponent stands right behind "10**", in the narrowest
  // of three field widths that its range allows.
  const int ichange = kwextra.ichange;
  // An exponent of 0 would multiply by one and is not listed. Otherwise the width counts the sign:
  // -12 takes three columns, -3 and 12 take two, 3 takes one. A wider field would leave a gap
  // after the asterisks, and a narrower one could not hold the number.
  if (ichange != 0) {
    const std::string_view fmt = ichange < -9                     ? "(3x,a,i3)"
                                 : (ichange <= -1 || ichange > 9) ? "(3x,a,i2)"
                                                                  : "(3x,a,i1)";
    fio::fwrite(u, fmt, "All cutoffs multiplied by 10**", ichange);
  }
}

}  // namespace

// The calls set the order of the lines in the listing. FAULT runs this after the symmetry rows and
// before the closing tables, inside the span where it saves the registry counters, so the lookups
// made here are also undone for a copy on the log.
void fault_options(int iunit) {
  guess(iunit);
  convergence(iunit);
  scf_parameters(iunit);
  optimizer(iunit);
  properties(iunit);
  solvation(iunit);
  basis_and_hamiltonian(iunit);
  limits(iunit);
  remaining(iunit);
}

}  // namespace fault
