// The symmetry state of the job: the C1 defaults, switching symmetry off,
// and the steps the reader of symtry.lis runs on every result (the atom map
// of the operations, the linear-molecule test, the renaming of the linear
// groups, the rotational symmetry number).
#pragma once

// C1 defaults of the symmetry tables: one operation (the identity matrix),
// one symmetry type "No Symm", every orbital label 1, the shell component
// table ishcmp (symaux.isymx). isymm is not touched.
void PRESYM();

// Switches symmetry off for the rest of the job: the C1 counts and names,
// isymm 0, every atom its own orbit, positive orbital labels 1 (zero and
// negative labels stay). rotop and ishcmp are left as they are. Also
// declared in main/input/input_taskchk.hpp for the keyword checks.
void SYMMOFF();

// iopmap(a, k): the atom onto which operation k carries atom a, the nearest
// atom (sum of absolute coordinate differences; the lower-numbered atom on a
// tie) to the image. Dummy atoms map onto themselves.
void GETIOPMAP();

// linflag.ilinear = 1 when the nuclei lie on one line (two vanishing
// eigenvalues of the second-moment tensor), else 0.
void LINMOL();

// Total mass of the nuclei and the three eigenvalues ev(0..2) of their
// second-moment tensor sum m d d^T about the centre of mass.
void MOMMAT(double& mass, double* ev);

// For a linear molecule of real atoms only and no point charges: C4v becomes
// C_inf_v and D4h D_inf_h, with their symmetry types renamed.
void FIXLINEAR();

// symrun.nrotsym: the number of proper rotations of the group (2 or 1 for a
// linear molecule of a D or C group).
void ROTC();
