// The closing steps of the setup program's fresh road: everything after the
// wavefunction set-up up to the common end of both roads.
#pragma once

// In this order: the empty Hessian record; the geometries 2, 3 and 1; the
// pKa, Lewis-structure, ring and GVB-pair steps; the delocalization lists of
// a path search; the &insight settings; the job summary on the log unit at
// ip(2) = 0; the job settings listing on the output unit; restart.in at
// ip(151) > 0.
void closing_steps();
