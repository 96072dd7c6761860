// The single-precision-named linear-algebra entries: each passes its
// arguments unchanged to the double-precision BLAS or LAPACK routine.
#include "main/craylib/craylib.hpp"

#include <cstddef>
#include <string_view>

// The Fortran routines of BLAS and LAPACK (all arguments by reference; each
// character argument has a hidden length after the visible arguments).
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

namespace {

// An option flag reaches the library as its first character (a blank for an
// empty text, which the library then reports as illegal).
inline const char* flag(std::string_view s) { return s.empty() ? " " : s.data(); }
constexpr std::size_t kFlagLen = 1;

}  // namespace

void SAXPY(int n, double alpha, const double* x, int incx, double* y, int incy) {
  daxpy_(&n, &alpha, x, &incx, y, &incy);
}

void SCOPY(int n, const double* x, int incx, double* y, int incy) {
  dcopy_(&n, x, &incx, y, &incy);
}

void SSCAL(int n, double alpha, double* x, int incx) { dscal_(&n, &alpha, x, &incx); }

void SSWAP(int n, double* x, int incx, double* y, int incy) { dswap_(&n, x, &incx, y, &incy); }

int ISAMAX(int n, const double* x, int incx) { return idamax_(&n, x, &incx); }

double SASUM(int n, const double* x, int incx) { return dasum_(&n, x, &incx); }

double SDOT(int n, const double* x, int incx, const double* y, int incy) {
  return ddot_(&n, x, &incx, y, &incy);
}

double SNRM2(int n, const double* x, int incx) { return dnrm2_(&n, x, &incx); }

void SGEMM(std::string_view transa, std::string_view transb, int m, int n, int k, double alpha,
           const double* a, int lda, const double* b, int ldb, double beta, double* c, int ldc) {
  dgemm_(flag(transa), flag(transb), &m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc,
         kFlagLen, kFlagLen);
}

void SGEMV(std::string_view trans, int m, int n, double alpha, const double* a, int lda,
           const double* x, int incx, double beta, double* y, int incy) {
  dgemv_(flag(trans), &m, &n, &alpha, a, &lda, x, &incx, &beta, y, &incy, kFlagLen);
}

void SGESV(int n, int nrhs, double* a, int lda, int* ipiv, double* b, int ldb, int& info) {
  dgesv_(&n, &nrhs, a, &lda, ipiv, b, &ldb, &info);
}

void SPPTRF(std::string_view uplo, int n, double* ap, int& info) {
  dpptrf_(flag(uplo), &n, ap, &info, kFlagLen);
}

double SLANSP(std::string_view norm, std::string_view uplo, int n, const double* ap,
              double* work) {
  return dlansp_(flag(norm), flag(uplo), &n, ap, work, kFlagLen, kFlagLen);
}

void SPPCON(std::string_view uplo, int n, const double* ap, double anorm, double& rcond,
            double* work, int* iwork, int& info) {
  dppcon_(flag(uplo), &n, ap, &anorm, &rcond, work, iwork, &info, kFlagLen);
}

void SPPTRS(std::string_view uplo, int n, int nrhs, const double* ap, double* b, int ldb,
            int& info) {
  dpptrs_(flag(uplo), &n, &nrhs, ap, b, &ldb, &info, kFlagLen);
}

void SSYEV(std::string_view jobz, std::string_view uplo, int n, double* a, int lda, double* w,
           double* work, int lwork, int& info) {
  dsyev_(flag(jobz), flag(uplo), &n, a, &lda, w, work, &lwork, &info, kFlagLen, kFlagLen);
}

void SSTEQR(std::string_view compz, int n, double* d, double* e, double* z, int ldz,
            double* work, int& info) {
  dsteqr_(flag(compz), &n, d, e, z, &ldz, work, &info, kFlagLen);
}
