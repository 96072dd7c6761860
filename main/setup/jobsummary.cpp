// The job summary on the log file, and the formula and molecular-weight
// lines it shares with the geometry driver.
#include "main/setup/jobsummary.hpp"

#include <array>
#include <string>
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/geometry/ingeo.hpp"
#include "main/input/input_checks.hpp"
#include "main/runtime/charutil.hpp"
#include "main/runtime/elements.hpp"
#include "main/runtime/giveup.hpp"
#include "main/setup/fault.hpp"
#include "main/setup/methnames.hpp"
#include "main/win32/fio.hpp"

namespace {

constexpr std::string_view kText = "(2X, A, 2X, A)";
constexpr std::string_view kInt3 = "(2X, A, 2X, I3)";
constexpr std::string_view kInt5 = "(2X, A, 2X, I5)";

// One checked line: a failed write ends the run naming the routine.
template <class... A>
void put(int iunit, std::string_view who, std::string_view layout, const A&... a) {
  int ios = 0;
  fio::write(iunit, layout, fio::Items(a...), &ios);
  if (ios != 0) WRERROR2(iunit, who, ios);
}

void blank(int iunit, std::string_view who) { put(iunit, who, kText, " "); }

// Pairs are present when all pairs are asked for, when the &gvb section
// gave some, or when the checks counted some.
bool has_pairs() { return methflg.igvball > 0 || paircnt.npair != 0 || paircnt.ngvbpr > 0; }

}  // namespace

void INPSUM(int iunit) {
  static constexpr std::string_view who = "ipsum";
  blank(iunit, who);
  put(iunit, who, kText, "Job name:           ", inphdr.jobnam.trimmed());
  blank(iunit, who);
  TASKOUT(iunit);
  blank(iunit, who);
  STORKY(iunit);
  MOLWGT(iunit);
  put(iunit, who, kInt3, "Molecular charge:    ", paircnt.molchg);
  put(iunit, who, kInt3, "Spin multiplicity:   ", paircnt.multip);
  if (molsize.natom <= 1)
    put(iunit, who, kText, "Point Group:        ", "Atomic");
  else
    put(iunit, who, kText, "Point Group:        ", symnam.grpnam);
  blank(iunit, who);
  METHODOUT(iunit);
  FixedStr<16> basis = atbasnm.basis;
  UPPERCASE(basis);
  put(iunit, who, kText, "Basis set:          ", basis);
  // With pure d functions (numd = 5) the surplus Cartesian components of the
  // decontracted set do not count.
  int nbf = dcntab.ntrue;
  if (gsssrc.numd == 5) nbf -= dcntab.n6d;
  put(iunit, who, kInt5, "Basis functions:    ", nbf);
  blank(iunit, who);
  ORBOUT2(iunit);
  blank(iunit, who);
  FAULT(iunit);
  blank(iunit, who);
  blank(iunit, who);
}

void TASKOUT(int iunit) {
  std::string_view task;
  const int igeopt = taskflg.igeopt;
  if (igeopt == 1)
    task = "Geometry optimization";
  else if (igeopt < 0)
    task = "Calculate energy and gradient (\"single-point job\")";
  else if (igeopt == 2)
    task = optset.iqst > 0 && optset.nzmat > 0 ? "LST/QST transition-state search" : "Transition-state search";
  else
    task = "Calculate energy (\"single-point job\")";
  put(iunit, "taskout", kText, "Task:               ", task);
}

void METHODOUT(int iunit) {
  static constexpr std::string_view who = "methodout";
  const bool pairs = has_pairs();
  const int iopen = paircnt.multip - 1;
  const int npair = paircnt.npair;

  FixedStr<70> name;
  SPARMETH(name, taskflg.idft, npair, iopen, taskflg.lmp2, taskflg.mp2);
  std::string_view scf = name.trimmed();
  if (scf.starts_with("T:")) scf.remove_prefix(2);
  put(iunit, who, kText, "SCF method:         ", scf);

  static constexpr std::string_view post = "Post-SCF method:    ";
  if (taskflg.lmp2 > 0) {
    put(iunit, who, kText, post, pairs ? "GVB/LMP2" : "LMP2");
  } else if (taskflg.mp2 > 0) {
    put(iunit, who, kText, post, "MP2");
  } else if (pairs) {
    put(iunit, who, kText, post, chkset.nwox != 0 ? "GVB/WOX" : "GVB");
  } else if (kw28.jdft != 0) {
    FixedStr<70> dft;
    DFTNAM(dft, 70, kw28.jdft, npair, iopen);
    put(iunit, who, kText, post, dft.trimmed());
  }
}

void ORBOUT2(int iunit) {
  // The orbital lines report their failures under the method lines' name.
  static constexpr std::string_view who = "methodout";
  // The electron counts of the wavefunction set-up: total, alpha, beta and
  // the averaged orbitals.
  const int nelec = elecnt.nelec;
  const int nalpha = elecnt.nalpha;
  const int nbeta = elecnt.nbeta;
  const int navg = elecnt.navg;
  const int ihamtyp = hamopt.ihamtyp;

  put(iunit, who, kInt5, "Total electrons:    ", nelec);
  if (ihamtyp <= 2) {
    put(iunit, who, kInt5, "Alpha electrons:    ", nalpha);
    put(iunit, who, kInt5, "Beta electrons:     ", nbeta);
  }
  put(iunit, who, kInt5, "Total orbitals:     ", orbcnt.norb);
  put(iunit, who, kInt5, "Core orbitals:      ", orbcnt.ncore);
  if (ihamtyp == 0 || ihamtyp == 2)
    put(iunit, who, kInt5, "Open-shell orbitals:", orbcnt.nopen);
  else if (ihamtyp == 1 || ihamtyp == 4)
    put(iunit, who, kInt5, "Average orbitals:   ", navg);
  if (paircnt.npair > 0) {
    put(iunit, who, kInt5, "GVB pairs:          ", paircnt.npair);
    put(iunit, who, kInt5, "GVB orbitals:       ", orbcnt.ngvb);
  }
  put(iunit, who, kInt5, "Occupied orbitals:  ", orbcnt.nocc);
  put(iunit, who, kInt5, "Shells:             ", hamshell.nshl);
}

void PROPOUT(int /*iunit*/) {}
