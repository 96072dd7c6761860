// Checks of the settings against the guess, the basis set, the grids and
// the task, run once the basis and the per-atom data files are set up.
#include "main/input/input_taskchk.hpp"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/blocks/limits.hpp"
#include "main/input/input_checks.hpp"
#include "main/input/keyreg.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

namespace {

constexpr int kGuessUnit = punit::iotmp;  // the guess file
constexpr int kWavefnField = 7;           // inphdr.hdrval: wavefunction (guess) file
constexpr int kNotAvailable = -1000;      // grid availability: no such grid for this basis

[[noreturn]] void fatal(std::initializer_list<std::string_view> lines) {
  GIVEUP();
  for (std::string_view l : lines) fio::lwrite(iout.iout, l);
  SPLAT();
}

// Basis-function type codes 11 to 19 are the f components.
bool has_f_functions() {
  for (int i = 1; i <= std::min(basdim.nfb, plimit::nfmx); ++i)
    if (bfatom.ibftyp(i) >= 11 && bfatom.ibftyp(i) <= 19) return true;
  return false;
}

}  // namespace

void ECWVCHK() {
  if (gsssrc.iguess != 1) return;

  // The guess stands in the input file, or in the file named on the
  // GUESSFILE: header line.
  const std::string path(inphdr.hdrval(kWavefnField).trimmed());
  const bool own_file = !(inphdr.hdrval(kWavefnField) == "NONE");
  if (own_file) {
    fio::OpenSpec conn;
    conn.file = path;
    conn.status = fio::Status::Old;
    int ios = 0;
    fio::open(kGuessUnit, conn, &ios);
    if (ios != 0) OPERROR2(path, "ecwvchk", ios);
  } else if (fio::is_open(punit::iogeo)) {
    fio::rewind(punit::iogeo);
  }

  // The orbitals can be projected onto the current basis only when the
  // guess basis replaces the same core electrons by an effective core
  // potential on every atom that carries basis functions.
  std::int32_t iproj = 0;
  FixedStr<16> gname;
  KEYGSS0(iproj, gname, own_file ? kGuessUnit : punit::iogeo);
  if (iproj == 1) {
    bool same_cores = true;
    for (int iat = 1; iat <= molsize.natom; ++iat) {
      if (atomtab.iatbas(iat) == 0) continue;
      // The reader replaces the name by the canonical one: a fresh copy each.
      FixedStr<16> name = gname;
      GSSBAS(iat, name);
      if (gsstab.lpcorg(iat) != ecptab.lpcor(iat)) same_cores = false;
    }
    if (!same_cores) {
      for (std::string_view l : {" Can't transform the input wavefunction",
                                 " to the current basis set.  Generating new",
                                 " initial guess for wavefunction instead."})
        fio::lwrite(iout.iout, l);
      gsssrc.iguess = 10;
    }
  }

  if (own_file) fio::close(kGuessUnit);
}

void EGRDCHK() {
  const int g = kw118.ggrid(7);  // geldens
  if (g < 1) return;
  // Grid numbers beyond the table are no grid of the grid file either.
  if (g > 10 || gridset.nhygrd(g) == kNotAvailable)
    fatal({"The grid selected for computation of the", "electron density is not available for this",
           "basis set & molecule.  Available choices ", "include the cubic grid (geldens=-3) or the",
           "DFT grid (geldens=-11)."});
}

void NOPSCHK() {
  if (kw94.nops == 1 && (chkset.nwox != 0 || taskflg.mp2 != 0 || kw108.ipolar < 0))
    fatal({" Can't run all-analytical calculations with", " MP2/LMP2, WOX, or",
           " CPHF/hyperpolarizibilities options"});
}

void FDERCHK() {
  if (!has_f_functions()) return;
  const bool no_gradients = hessopt.ifreq == 0 && taskflg.igeopt == 0 &&
                            (taskflg.mp2 == 0 || (kw133.ldips < 2 && kw133.incdip <= 0));
  if (!no_gradients) fatal({"Can't run f functions and gradients"});
}

void SECNDCHK() {
  hessopt_blk& h = hessopt;
  optset_blk& o = optset;
  std::int32_t& ldips = kw133.ldips;

  if (h.nmder == 2) {
    if (h.irder == 1 && ldips < 2) ldips = 2;
    return;
  }
  const bool ir_from_input_hessian = h.ifreq == -1 && h.irder == 1;
  if (!(o.inhess == 4 || h.ifreq == 1 || o.ihuptyp == -1 || ir_from_input_hessian)) return;

  const bool numerical_only = has_f_functions() || taskflg.isolv != 0 || kw94.nops != 0 || ecptab.iecp > 0 ||
                              methflg.igvball != 0 || taskflg.mp2 != 0 || paircnt.ngvbpr != 0;
  if (numerical_only) {
    if (!ir_from_input_hessian) {
      h.nmder = 2;
      if (h.irder == 1 && ldips < 2) ldips = 2;
    } else {
      for (std::string_view l : {" Can't compute IR intensities from input", " Hessian with f functions, DFT, LMP2, GVB,",
                                 " ECPs, solvation, or all-analytic options.", " Proceeding with frequency analysis anyway."})
        fio::lwrite(iout.iout, l);
      h.irder = 0;
    }
    return;
  }

  // Analytic second derivatives.
  if (h.ifreq == 1) h.ifreq = 2;
  if (o.ihuptyp == -1) o.ihuptyp = -2;
  if (o.inhess == 4) o.inhess = 5;
  if (symflag.isymm > 0) SYMMOFF();
  if (h.irder > 0 && taskflg.idft != 0 && h.ifreq == 2) {
    h.irder = 0;
    if (ISUSRIN("irder", 5) == 1)
      fatal({" Can't compute IR intensities for analytic", " DFT frequencies.  Alternatives are:",
             " 1) Turn off IR intensities (irder=0).", " 2) Use numerical DFT frequencies (nmder=2)."});
  }
}
