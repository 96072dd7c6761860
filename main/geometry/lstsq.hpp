// Levenberg-Marquardt least-squares fit of a caller's model to data points,
// with any subset of the parameters held fixed, and the Gauss-Jordan solver
// it uses.
//
// Arrays are passed by the address of their element 1 (or (1,1)) and
// addressed 1-based, column-major inside; matrices come with their leading
// dimension. Every failure ends the run through GIVEUP ... SPLAT.
#pragma once

#include <cstdint>

// The model: for data point i (1..ndata) of the whole x array and the
// parameters a(1..ma), the model value ymod and its derivatives dyda(1..ma)
// with respect to every parameter. Called once per data point, in
// increasing i, for every evaluation.
using LsqModel = void (*)(const double* x, const double* a, int i, double& ymod, double* dyda,
                          int ma);

// Largest system GAUSSJ solves.
inline constexpr int kGaussjMax = 1200;

// One Levenberg-Marquardt step of the fit of the model to y(1..ndata) with
// standard deviations sig(1..ndata). lista(1..mfit) are the numbers of the
// fitted parameters; the first call appends the fixed ones. covar and alpha
// (nca x nca) and beta (mfit or more) belong to the caller and are kept
// between calls. alamda < 0 starts a fit (alamda becomes 0.01); 0 asks for
// the covariance matrix of all ma parameters in covar (a and chisq are left
// alone); any other value is the current damping. After a step that lowers
// chi-square, a holds the new parameters and alamda is ten times smaller;
// otherwise a is unchanged, alamda is ten times larger and chisq is the
// previous value. The trial point and step between calls are held here:
// one fit at a time.
void MRQMIN(const double* x, const double* y, const double* sig, int ndata, double* a, int ma,
            std::int32_t* lista, int mfit, double* covar, double* alpha, double* beta, int nca,
            double& chisq, LsqModel funcs, double& alamda);

// The normal equations at a: alpha (mfit x mfit of nca x nca, symmetric),
// beta(1..mfit) and chisq.
void MRQCOF(const double* x, const double* y, const double* sig, int ndata, const double* a,
            int ma, const std::int32_t* lista, int mfit, double* alpha, double* beta, int nca,
            double& chisq, LsqModel funcs);

// Gauss-Jordan elimination with full pivoting of the n x n system in
// a(np, np) with the m right-hand sides b(np, mp): a becomes its inverse, b
// the solutions. n above 1200 or np, and a singular matrix, end the run.
void GAUSSJ(double* a, int n, int np, double* b, int m, int mp);

// Spreads the mfit x mfit covariance block of the fitted order into the
// rows and columns of the parameter numbers lista(1..mfit) of the ma x ma
// matrix covar (leading dimension nca); the fixed parameters get zero rows
// and columns.
void COVSRT(double* covar, int nca, int ma, const std::int32_t* lista, int mfit);
