// The job summary: labelled lines naming the job, its task, the molecule,
// the methods, the basis and the orbital counts, followed by the job
// settings listing. The setup program writes it on the log file when the
// print level ip(2) is 0.
#pragma once

#include <cstdint>

#include "main/win32/fixed.hpp"

// The whole summary on unit iunit, ending with the job settings listing
// (FAULT) and two blank lines.
void INPSUM(int iunit);
// "Task:" and what the job does, from igeopt, iqst and the number of path
// geometries read.
void TASKOUT(int iunit);
// "SCF method:" and, when there is one, "Post-SCF method:".
void METHODOUT(int iunit);
// The electron, orbital, pair and shell counts.
void ORBOUT2(int iunit);
// Writes nothing; kept for the property summary that has no caller.
void PROPOUT(int iunit);
