// The input file of a job-test program read as the input driver reads it, up
// to the checks of the sections: the defaults, the atoms of the file "atoms"
// (jobatoms.hpp), the section scan and header lines, &gen, and the other
// section parsers in the driver's order.
#pragma once

#include "main/input/input_gen.hpp"
#include "main/input/input_scan.hpp"
#include "main/input/input_sections.hpp"
#include "main/input/masses.hpp"
#include "main/runtime/constants.hpp"
#include "tests/jobs/jobatoms.hpp"

// with_path_and_plot: also &path (after the factors) and &plot (after the
// masses).
inline void read_sections(bool with_path_and_plot) {
  PREPL();
  INPDEF();
  load_atoms();
  VERIFY();
  RDIN();
  KEYGEN();
  FACTORS();
  if (with_path_and_plot) KEYPATH();
  KEYFIELDS();
  POINTCH();
  KEYGVB();
  KEYLMP2();
  KEYDELOC();
  KEYDAF();
  RADII();
  DEFRAD();
  DEFBAS();
  READMASS();
  KEYATOMIC();
  SETMASS();
  if (with_path_and_plot) KEYPLOT();
  CHECKEY();
  NATATCHK();
}
