// Steps of the setup program's roads whose subsystems are not yet in the
// tree: empty until their subsystem fills them.
#include "main/setup_pending.hpp"

#include "main/blocks/all.hpp"
#include "main/fault.hpp"
#include "main/input_scan.hpp"
#include "main/input_taskchk.hpp"
#include "main/input_sections.hpp"

// Filled by the wavefunction set-up (Lewis structures and wavefunction).
void SETHAMS(int /*mode*/) {}

// Filled by the point-group symmetry subsystem.
void SYMDRIV() {}
// Filled by the point-group symmetry subsystem, which also sets the C1
// tables; until then it only turns the switch off.
void SYMMOFF() { symflag.isymm = 0; }

// Filled by the molecular geometry subsystem.
void UNITVEC() {}
// Filled by the molecular geometry subsystem; until then every geometry
// passes.
void CKDREL(int& flag) { flag = 1; }

// Filled by the basis-set subsystem (spherical harmonics).
void GETSHS() {}
// Filled by the basis-set subsystem (spherical harmonics).
void SETLCAO() {}
// Filled by the basis-set subsystem (spherical harmonics).
void SETPERM() {}

// Filled by the basis-set subsystem (per-atom basis assembly).
void BASISET() {}
// Filled by the basis-set subsystem (per-atom basis assembly).
void FIXBASIS() {}
// Filled by the basis-set subsystem (function blocks).
void BFBLOCK() {}
// Filled by the basis-set subsystem (function blocks).
void BFBLOCK2() {}
// Filled by the basis-set subsystem (decontraction).
void DECONPAS() {}
// Filled by the basis-set subsystem (decontraction).
void RENORM() {}
// Filled by the basis-set subsystem (function blocks).
void SETKSBL() {}
// Filled by the basis-set subsystem (atom groups).
void FATTYPE() {}
// Filled by the basis-set subsystem (atom types).
void ATMTYP() {}

// Filled by the basis-set subsystem (basis printing).
void PRINTBF() {}
// Filled by the basis-set subsystem (basis printing).
void PRINTBF1() {}
// Filled by the basis-set subsystem (basis printing).
void PRINTECP() {}
// Filled by the basis-set subsystem (basis printing).
void PRINTBL() {}

// Filled by the basis-set subsystem (dealiasing-function file).
void READAF() {}
// Filled by the basis-set subsystem (grid file).
void INGRID() {}
// Filled by the basis-set subsystem (cutoff file).
void CUTIN() {}

// Filled by the closing steps of the setup program. Still to come, in their
// order: SAVHESS(0); the two constraint counters; GEOMET for geometries 2,
// 3 and 1; ZPKRAD, LEWIS, ZFUNGI, RINGLOC, GVBLEWD, ZTSDELOC; INPSUM in place
// of the bare listing on the log unit; ZINOUT(0, -1, 0, 0) at ip(151) > 0.
void closing_steps() {
  if (sectcnt.isect(sect::insight) > 0) KEYINSIGHT();
  if (kwopts.ip(2) == 0) FAULT(ioerr.ioerr);
  FAULT(iout.iout);
}
