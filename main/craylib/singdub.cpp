// The single-precision-named linear-algebra entries: each passes its
// arguments unchanged to the double-precision BLAS or LAPACK routine.
//
// The libraries are loaded on the first call of an entry that needs them
// (BLAS for the level-1 to level-3 entries, LAPACK for the solvers), so that
// a run that calls none of them never maps them nor the Fortran runtime
// they bring. The executable exports xerbla_, and the dynamic linker binds
// the libraries' own calls of it to ours when it loads them.
#include <dlfcn.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "main/craylib/craylib.hpp"
#include "main/runtime/giveup.hpp"

// The Fortran routines of BLAS and LAPACK (all arguments by reference; each
// character argument has a hidden length after the visible arguments). Only
// their types are used: the addresses come from the loaded libraries.
extern "C" {
void daxpy_(const int* n, const double* alpha, const double* x, const int* incx, double* y,
            const int* incy);
void dcopy_(const int* n, const double* x, const int* incx, double* y, const int* incy);
void dscal_(const int* n, const double* alpha, double* x, const int* incx);
void dswap_(const int* n, double* x, const int* incx, double* y, const int* incy);
int idamax_(const int* n, const double* x, const int* incx);
double dasum_(const int* n, const double* x, const int* incx);
double ddot_(const int* n, const double* x, const int* incx, const double* y, const int* incy);
double dnrm2_(const int* n, const double* x, const int* incx);
// One hidden length per character argument, in the order of the flags: la belongs to transa and lb
// to transb. They come last, so a wrapper must pass them after ldc.
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b,
            const int* ldb, const double* beta, double* c, const int* ldc, std::size_t la,
            std::size_t lb);
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha,
            const double* a, const int* lda, const double* x, const int* incx,
            const double* beta, double* y, const int* incy, std::size_t lt);
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
            const int* ldb, int* info);
void dpptrf_(const char* uplo, const int* n, double* ap, int* info, std::size_t lu);
double dlansp_(const char* norm, const char* uplo, const int* n, const double* ap,
               double* work, std::size_t ln, std::size_t lu);
void dppcon_(const char* uplo, const int* n, const double* ap, const double* anorm,
             double* rcond, double* work, int* iwork, int* info, std::size_t lu);
void dpptrs_(const char* uplo, const int* n, const int* nrhs, const double* ap, double* b,
             const int* ldb, int* info, std::size_t lu);
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
            double* w, double* work, const int* lwork, int* info, std::size_t lj,
            std::size_t lu);
void dsteqr_(const char* compz, const int* n, double* d, double* e, double* z, const int* ldz,
             double* work, int* info, std::size_t lc);
}

namespace craylib {

// The macros must expand to string literals. The extern declarations in craylib.hpp give these
// const arrays external linkage; without them they would be private to this file.
const char kBlasSoname[] = VYR_BLAS_SONAME;
const char kLapackSoname[] = VYR_LAPACK_SONAME;

void* open_library(const char* soname) {
  // RTLD_NOW makes an unresolved function fail here, with a message, rather than in the middle of
  // a calculation. RTLD_LOCAL keeps the library's names out of the global scope, so the routines
  // are reached through the handle.
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror clears its message when read, so it is called once and the result kept; it may be
    // null.
    const char* why = dlerror();
    DIE(std::string("Cannot load the linear-algebra library ") + soname + ": " +
        (why ? why : "no reason given"));
  }
  // The handle is never closed, since the tables below keep addresses inside the library until the
  // run ends.
  return handle;
}

void* library_symbol(void* handle, const char* soname, const char* name) {
  // Discards any older message, so that the text read after a failed dlsym belongs to this lookup.
  dlerror();
  void* address = dlsym(handle, name);
  // A symbol that exists but has a null address also counts as missing; dlerror then returns null
  // and the fallback text is used.
  if (!address) {
    const char* why = dlerror();
    DIE(std::string("Cannot find ") + name + " in the linear-algebra library " + soname + ": " +
        (why ? why : "null address"));
  }
  return address;
}

}  // namespace craylib

namespace {

// F is a function type, taken from the declarations above. The cast checks nothing against the
// library, so a declaration that differs from the real routine would compile and fail only when
// called.
template <class F>
F* lookup(void* handle, const char* soname, const char* name) {
  return reinterpret_cast<F*>(craylib::library_symbol(handle, soname, name));
}

// decltype does not evaluate its operand, so these members create no link-time reference to the
// routines. A new routine needs its declaration, a member here and an entry at the same position
// in load_blas.
struct Blas {
  decltype(daxpy_)* daxpy;
  decltype(dcopy_)* dcopy;
  decltype(dscal_)* dscal;
  decltype(dswap_)* dswap;
  decltype(idamax_)* idamax;
  decltype(dasum_)* dasum;
  decltype(ddot_)* ddot;
  decltype(dnrm2_)* dnrm2;
  decltype(dgemm_)* dgemm;
  decltype(dgemv_)* dgemv;
};

struct Lapack {
  decltype(dgesv_)* dgesv;
  decltype(dpptrf_)* dpptrf;
  decltype(dlansp_)* dlansp;
  decltype(dppcon_)* dppcon;
  decltype(dpptrs_)* dpptrs;
  decltype(dsyev_)* dsyev;
  decltype(dsteqr_)* dsteqr;
};

// Builds both the type and the symbol name from the bare name: daxpy gives
// lookup<decltype(daxpy_)>(h, so, "daxpy_").
#define VYR_LOOKUP(h, so, f) lookup<decltype(f##_)>(h, so, #f "_")

// The initialisers are matched to the members by position. dasum and dnrm2 have the same type, so
// swapping those two would compile and silently exchange the sum and the norm. All ten are looked
// up at once, so one missing routine ends the run even if the caller wanted another.
Blas load_blas() {
  const char* so = craylib::kBlasSoname;
  void* h = craylib::open_library(so);
  return Blas{VYR_LOOKUP(h, so, daxpy), VYR_LOOKUP(h, so, dcopy), VYR_LOOKUP(h, so, dscal),
              VYR_LOOKUP(h, so, dswap), VYR_LOOKUP(h, so, idamax), VYR_LOOKUP(h, so, dasum),
              VYR_LOOKUP(h, so, ddot),  VYR_LOOKUP(h, so, dnrm2),  VYR_LOOKUP(h, so, dgemm),
              VYR_LOOKUP(h, so, dgemv)};
}

// Works as load_blas does, but the seven types all differ, so a wrong order here does not compile.
Lapack load_lapack() {
  const char* so = craylib::kLapackSoname;
  void* h = craylib::open_library(so);
  return Lapack{VYR_LOOKUP(h, so, dgesv),  VYR_LOOKUP(h, so, dpptrf), VYR_LOOKUP(h, so, dlansp),
                VYR_LOOKUP(h, so, dppcon), VYR_LOOKUP(h, so, dpptrs), VYR_LOOKUP(h, so, dsyev),
                VYR_LOOKUP(h, so, dsteqr)};
}

#undef VYR_LOOKUP

// Loaded once, on the first call that needs the library.
const Blas& blas() {
  // A function-local static is initialised on the first pass only, even with several threads;
  // later calls just return the table.
  static const Blas table = load_blas();
  return table;
}

const Lapack& lapack() {
  static const Lapack table = load_lapack();
  return table;
}

// An option flag reaches the library as its first character (a blank for an
// empty text, which the library then reports as illegal).
inline const char* flag(std::string_view s) { return s.empty() ? " " : s.data(); }
// Matches flag(): for "TRANS" the library gets a pointer to the T and a length of 1, so the text
// needs no terminator.
constexpr std::size_t kFlagLen = 1;

}  // namespace

// As in every wrapper here, the scalars are by-value parameters, so their addresses stay valid
// during the call and the caller's own variables are out of the library's reach.
void SAXPY(int n, double alpha, const double* x, int incx, double* y, int incy) {
  blas().daxpy(&n, &alpha, x, &incx, y, &incy);
}

void SCOPY(int n, const double* x, int incx, double* y, int incy) {
  blas().dcopy(&n, x, &incx, y, &incy);
}

void SSCAL(int n, double alpha, double* x, int incx) { blas().dscal(&n, &alpha, x, &incx); }

void SSWAP(int n, double* x, int incx, double* y, int incy) { blas().dswap(&n, x, &incx, y, &incy); }

// The index is passed back as Fortran counts it, from 1: for x = {1, -5, 3} and incx = 1 the
// result is 2, which is x[1] in C++.
int ISAMAX(int n, const double* x, int incx) { return blas().idamax(&n, x, &incx); }

double SASUM(int n, const double* x, int incx) { return blas().dasum(&n, x, &incx); }

double SDOT(int n, const double* x, int incx, const double* y, int incy) {
  return blas().ddot(&n, x, &incx, y, &incy);
}

double SNRM2(int n, const double* x, int incx) { return blas().dnrm2(&n, x, &incx); }

void SGEMM(std::string_view transa, std::string_view transb, int m, int n, int k, double alpha,
           const double* a, int lda, const double* b, int ldb, double beta, double* c, int ldc) {
  blas().dgemm(flag(transa), flag(transb), &m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc,
               kFlagLen, kFlagLen);
}

void SGEMV(std::string_view trans, int m, int n, double alpha, const double* a, int lda,
           const double* x, int incx, double beta, double* y, int incy) {
  blas().dgemv(flag(trans), &m, &n, &alpha, a, &lda, x, &incx, &beta, y, &incy, kFlagLen);
}

// a and b are overwritten, with the factors and the solution. info is handed back unchecked, so
// the caller must test it: a positive value means a zero pivot and no solution. An illegal
// argument goes to xerbla_ and ends the run.
void SGESV(int n, int nrhs, double* a, int lda, int* ipiv, double* b, int ldb, int& info) {
  lapack().dgesv(&n, &nrhs, a, &lda, ipiv, b, &ldb, &info);
}

// The factor replaces the packed matrix in ap, so a norm needed for SPPCON must be taken with
// SLANSP before this call.
void SPPTRF(std::string_view uplo, int n, double* ap, int& info) {
  lapack().dpptrf(flag(uplo), &n, ap, &info, kFlagLen);
}

double SLANSP(std::string_view norm, std::string_view uplo, int n, const double* ap,
              double* work) {
  return lapack().dlansp(flag(norm), flag(uplo), &n, ap, work, kFlagLen, kFlagLen);
}

// Here ap is the factor left by SPPTRF, with the same uplo, while anorm is the norm of the matrix
// before it was factored.
void SPPCON(std::string_view uplo, int n, const double* ap, double anorm, double& rcond,
            double* work, int* iwork, int& info) {
  lapack().dppcon(flag(uplo), &n, ap, &anorm, &rcond, work, iwork, &info, kFlagLen);
}

// Also takes the factor from SPPTRF, not the matrix itself; b goes in as the right-hand sides and
// comes back as the solutions.
void SPPTRS(std::string_view uplo, int n, int nrhs, const double* ap, double* b, int ldb,
            int& info) {
  lapack().dpptrs(flag(uplo), &n, &nrhs, ap, b, &ldb, &info, kFlagLen);
}

// a is destroyed, or replaced by the eigenvectors when jobz is V, so a caller that still needs the
// matrix must copy it first.
void SSYEV(std::string_view jobz, std::string_view uplo, int n, double* a, int lda, double* w,
           double* work, int lwork, int& info) {
  lapack().dsyev(flag(jobz), flag(uplo), &n, a, &lda, w, work, &lwork, &info, kFlagLen, kFlagLen);
}

void SSTEQR(std::string_view compz, int n, double* d, double* e, double* z, int ldz,
            double* work, int& info) {
  lapack().dsteqr(flag(compz), &n, d, e, z, &ldz, work, &info, kFlagLen);
}
