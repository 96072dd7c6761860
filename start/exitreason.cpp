// The exit routine and its table of exit reasons.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "main/win32/fio.hpp"
#include "main/win32/platform.hpp"
#include "start/frame.hpp"

namespace {

// One text per exit code 0..101. Only rows 0 and 1 are used by these
// programs; the rest are the conditions that the suite's other programs end
// with, kept so that every code of the suite has its text.
constexpr const char* kReason[102] = {
    /*   0 */ "Normal completion",
    /*   1 */ "No error text returned (see output file for details)",
    /*   2 */ "Basis set does not support this element",
    /*   3 */ "Basis set does not support this shell type",
    /*   4 */ "Basis set does not support this shell type for this element",
    /*   5 */ "Error reading a general basis set from the archive",
    /*   6 */ "Invalid basis set",
    /*   7 */ "Polarization functions are not available for this basis set",
    /*   8 */ "Invalid constraint",
    /*   9 */ "Not enough memory",
    /*  10 */ "Error in the optimization variables",
    /*  11 */ "Symmetry changed during the optimization",
    /*  12 */ "Atoms are too close together",
    /*  13 */ "Invalid optimizer setting",
    /*  14 */ "The computing engine shut down early",
    /*  15 */ "Too many constraints",
    /*  16 */ "Invalid frozen atom",
    /*  17 */ "The constraints cannot be satisfied",
    /*  18 */ "Memory allocation failed",
    /*  19 */ "Wrong number of parameters in the archive",
    /*  20 */ "Archive not found",
    /*  21 */ "Hessian not found in the archive",
    /*  22 */ "SCF did not converge",
    /*  23 */ "Constrained coordinates are inconsistent",
    /*  24 */ "Invalid number of optimization variables",
    /*  25 */ "Wrong number of degrees of freedom",
    /*  26 */ "Open-shell MP2 gradients are not available",
    /*  27 */ "Invalid molecular charge",
    /*  28 */ "Too many centers",
    /*  29 */ "Invalid spin multiplicity",
    /*  30 */ "Invalid number of electrons",
    /*  31 */ "Too many atoms",
    /*  32 */ "Unrecognized atom in the input",
    /*  33 */ "Error in the coordinate input",
    /*  34 */ "Error in the Z-matrix input",
    /*  35 */ "Unrecognized keyword",
    /*  36 */ "Invalid keyword value",
    /*  37 */ "Error reading a keyword section",
    /*  38 */ "Keyword value out of range",
    /*  39 */ "Conflicting keywords",
    /*  40 */ "Invalid frozen coordinate",
    /*  41 */ "Missing keyword value",
    /*  42 */ "Invalid SCF setting",
    /*  43 */ "Invalid SCF type",
    /*  44 */ "Invalid unit setting",
    /*  45 */ "Invalid file unit",
    /*  46 */ "Maximum number of optimization cycles reached",
    /*  47 */ "Invalid optimization step setting",
    /*  48 */ "Invalid guess option",
    /*  49 */ "Invalid convergence criteria",
    /*  50 */ "Optimization cycle failed",
    /*  51 */ "Invalid optimizer option",
    /*  52 */ "Invalid print level",
    /*  53 */ "Invalid MP2 window",
    /*  54 */ "MP2 window is too large",
    /*  55 */ "MP2 window holds no orbitals",
    /*  56 */ "Invalid exchange option",
    /*  57 */ "Invalid step option",
    /*  58 */ "Invalid Hessian option",
    /*  59 */ "Invalid frequency option",
    /*  60 */ "Invalid finite-difference step",
    /*  61 */ "Invalid optimizer restart",
    /*  62 */ "Memory block overwritten",
    /*  63 */ "Memory request too large",
    /*  64 */ "Error in the charge and multiplicity line",
    /*  65 */ "Error in the atom input",
    /*  66 */ "Basis set is linearly dependent",
    /*  67 */ "Hessian does not have the symmetry of the molecule",
    /*  68 */ "Line search is not available with MP2 gradients",
    /*  69 */ "Energy is too high",
    /*  70 */ "Hessian is contaminated",
    /*  71 */ "Symmetry transformation failed",
    /*  72 */ "No beta orbitals",
    /*  73 */ "DIIS matrix is singular",
    /*  74 */ "Too many atoms for the Huckel guess",
    /*  75 */ "Too many orbitals for the Huckel guess",
    /*  76 */ "Basis set not found in the archive",
    /*  77 */ "Wrong number of atoms in the archive",
    /*  78 */ "Semi-empirical orbitals not found in the archive",
    /*  79 */ "Basis expansion of the archive failed",
    /*  80 */ "Wavefunction not found in the archive",
    /*  81 */ "Connectivity missing from the molecule file",
    /*  82 */ "Invalid symmetry tolerance",
    /*  83 */ "Orbitals are not orthogonal",
    /*  84 */ "Inverse symmetry operation not found",
    /*  85 */ "Symmetry of the archive does not match",
    /*  86 */ "Too many shells",
    /*  87 */ "Too many Gaussian primitives",
    /*  88 */ "Too many basis functions",
    /*  89 */ "Semi-empirical parameters not available for this element",
    /*  90 */ "Invalid semi-empirical parameters",
    /*  91 */ "Incompatible archive entry",
    /*  92 */ "Expansion to a minimal basis failed",
    /*  93 */ "Diagonalization failed",
    /*  94 */ "Semi-empirical method not available",
    /*  95 */ "Solvation model failed",
    /*  96 */ "Invalid solvation setting",
    /*  97 */ "Error reading semi-empirical parameters",
    /*  98 */ "Charge and multiplicity do not match the number of electrons",
    /*  99 */ "Optimizer settings are inconsistent",
    /* 100 */ "Unspecified error",
    /* 101 */ "Basis term missing from the archive",
};

// hhh:mm:ss with at least three digits of hours.
void print_time(const char* layout, std::int64_t secs) {
  // Both layouts give about twenty characters, so 64 bytes leave ample room; snprintf would cut a
  // longer line, not overrun the buffer.
  char line[64];
  // The layout must hold exactly three int conversions, in the order hours, minutes, seconds; the
  // casts are needed because %d does not accept a 64-bit value. For 3725 seconds the parts are
  // 3725 / 3600 = 1, 125 / 60 = 2 and 3725 % 60 = 5, printed as 001:02:05. Hours are not wrapped
  // into days, and from 1000 hours on the field simply grows wider.
  std::snprintf(line, sizeof line, layout, static_cast<int>(secs / 3600),
                static_cast<int>(secs % 3600 / 60), static_cast<int>(secs % 60));
  unit_print_line(line);
}

}  // namespace

// Returns a string literal that the caller must not free, or null for a code outside the table.
const char* exit_reason_text(int code) {
  // The range test comes before the lookup, so a negative code or one above 101 never indexes the
  // array. The bound 101 and the array size 102 must change together when a row is added.
  return code >= 0 && code <= 101 ? kReason[code] : nullptr;
}

// Prints the reason, the wall time and the CPU time, then ends the process and does not return.
// program_start calls it for an overlong stem before FORTMAIN has run SETIONUM and STDIO, so code
// added here cannot count on a restored or freshly built job state.
void exit_with_reason(int code) {
  // A code without a text skips the reason line, but the times are still printed and the process
  // still ends with that code.
  if (const char* text = exit_reason_text(code)) {
    unit_print_line(" ");
    // The longest text in the table, that of code 98, has 60 characters; with the 18 of the
    // prefix, the newline and the terminator it takes 80 bytes. A much longer new text would be
    // cut at 127 characters.
    char line[128];
    std::snprintf(line, sizeof line, " Reason for exit: %s\n", text);
    unit_print_line(line);
  }
  unit_print_line(" ");
  print_time(" Wall Time: %03d:%02d:%02d", platform::wall_seconds_since_start());
  // Kernel and user seconds are each truncated before they are added.
  const platform::CpuTicks t = platform::process_cpu_ticks();
  // The same scale as in cpu_seconds, which divides by 1.0e7, but here as an integer so that the
  // division drops the fraction.
  constexpr std::int64_t kTicksPerSecond = 10000000;
  // With 16000000 kernel ticks and 17000000 user ticks this gives 1 + 1 = 2 seconds, although the
  // sum is 3.3; the line can therefore show one second less than the truncated total.
  print_time(" CPU Time:  %03d:%02d:%02d", t.kernel / kTicksPerSecond + t.user / kTicksPerSecond);
  unit_print_line(" ");
  // Comes after the last print, so that the reason and time lines are flushed along with the
  // earlier output.
  fio::flush_all();
  // std::exit runs the atexit handlers and the destructors of static objects, but not those of
  // locals still alive in the callers, so nothing may rely on their clean-up. A parent process on
  // a POSIX system normally sees only the low eight bits of the code, which is enough for 0 to
  // 101.
  std::exit(code);
}
