// The library's module state and its two text outputs.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "pointgroup/pg.hpp"
#include "start/frame.hpp"

namespace pg {

// tol_r2 is the square of tol_r (1e-6 squared is 1e-12), so the two must change together.
double tol_r = 1e-6, tol_r2 = 1e-12, tol_match = 1e-3, tol_angle = 1e-5, tol_small = 1e-6;

int salc_chatty = 0, salc_verbose = 0, salc_debug = 0;
int dosymgeo = 1, dosymops = 1, doalign = 1, nomull = 1;
int pass_number = 0;

int ncenter = 0, nreal = 0;
Coords cxyz, cxyz0, cxyzw;
pvec<int> unique, center_no;

int nshell = 0, maxshell = 0;
pvec<int> shellsize;
pvec<pvec<int>> shellmember;

pvec<symop> oplist;
const int* testop_hint = nullptr;
int testop_indexed = 1;
int nops = 0;
int has_inv = 0, is_linear = 0;

ptable<std::uint8_t> mlttbl;
int mlt_dim = 0, mlt_done = 0;

int nirrep = 0, gorder = 0, ncomp = 0;
pvec<Name32> tclassname, irrepname;
ptable<cplx> chartab;

int nclass = 0;
pvec<std::uint8_t> classof, classsize;
// Row c holds classsize[c] valid entries, each an index into oplist; one byte per entry limits
// indices to 255.
ptable<std::uint8_t> classmember;
pvec<Name32> classname;

pvec<Name64> ndctname;
ptable<cplx> ndct;

double cartnorm2[6], cartnorm3[10], cartnorm4[15];
double cartovl2[6][6], cartovl3[10][10], cartovl4[15][15];
double scaled2[6][6], scaled3[10][10], scaled4[15][15];
double purenorm2[6], purenorm3[10], purenorm4[15];
double shtog[35][35];

void con(const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  std::vprintf(fmt, ap);
  va_end(ap);
}

// Formats twice, first to learn the length and then into a string of that size, so a text of any
// length reaches unit_print whole.
void out(const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  std::va_list ap2;
  // The measuring pass uses up ap, so the second pass needs its own copy.
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  // An empty result or a formatting error (negative n) prints nothing.
  if (n > 0) {
    // The extra byte takes vsnprintf's terminator; the resize below drops it again.
    std::string text(std::size_t(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), fmt, ap2);
    text.resize(std::size_t(n));
    unit_print(text);
  }
  va_end(ap2);
}

}  // namespace pg
