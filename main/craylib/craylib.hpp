// Linear algebra on 64-bit reals under the single-precision names: each
// entry hands its arguments unchanged to the double-precision BLAS or LAPACK
// routine. Option flags pass only their first character. Scalars by value,
// arrays by pointer (column-major, as the published interfaces). The first
// call of a BLAS entry loads BLAS, the first of a LAPACK entry LAPACK.
#pragma once

#include <cstddef>
#include <string_view>

void SAXPY(int n, double alpha, const double* x, int incx, double* y, int incy);
void SCOPY(int n, const double* x, int incx, double* y, int incy);
void SSCAL(int n, double alpha, double* x, int incx);
void SSWAP(int n, double* x, int incx, double* y, int incy);
int ISAMAX(int n, const double* x, int incx);
double SASUM(int n, const double* x, int incx);
double SDOT(int n, const double* x, int incx, const double* y, int incy);
double SNRM2(int n, const double* x, int incx);
void SGEMM(std::string_view transa, std::string_view transb, int m, int n, int k, double alpha,
           const double* a, int lda, const double* b, int ldb, double beta, double* c, int ldc);
void SGEMV(std::string_view trans, int m, int n, double alpha, const double* a, int lda,
           const double* x, int incx, double beta, double* y, int incy);
void SGESV(int n, int nrhs, double* a, int lda, int* ipiv, double* b, int ldb, int& info);
void SPPTRF(std::string_view uplo, int n, double* ap, int& info);
double SLANSP(std::string_view norm, std::string_view uplo, int n, const double* ap, double* work);
void SPPCON(std::string_view uplo, int n, const double* ap, double anorm, double& rcond,
            double* work, int* iwork, int& info);
void SPPTRS(std::string_view uplo, int n, int nrhs, const double* ap, double* b, int ldb, int& info);
void SSYEV(std::string_view jobz, std::string_view uplo, int n, double* a, int lda, double* w,
           double* work, int lwork, int& info);
void SSTEQR(std::string_view compz, int n, double* d, double* e, double* z, int ldz, double* work,
            int& info);

namespace craylib {

// The shared objects that the entries load, by soname through the dynamic
// loader's own search (the build's BLAS vendor fixes them).
extern const char kBlasSoname[];
extern const char kLapackSoname[];

// Loads a library with every symbol bound now; a failure ends the run
// through the fatal path with a line naming the library and the loader's
// reason.
void* open_library(const char* soname);
// The address of routine `name` in a loaded library; a missing one ends the
// run like a failed load.
void* library_symbol(void* handle, const char* soname, const char* name);

}  // namespace craylib

// The argument-error handler: GIVEUP, the console line, SPLAT. Never returns.
[[noreturn]] void XERBLA(std::string_view srname, int info);

// The Fortran-callable handler that takes the place of the library's own.
extern "C" void xerbla_(const char* srname, const int* info, std::size_t srname_len);
