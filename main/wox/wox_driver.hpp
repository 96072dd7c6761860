// The driver of the restricted CI: spin functions, configurations, the H
// diagonal and the start space, the subspace iteration; the CI energy goes
// to the job state.
#pragma once

#include <cstdint>

void WOXMAIN();

// The H diagonal onto unit 54 (buf: reclen reals, iocc: lenconf integers).
void HDIAGON(int nwox, int maxexc, int nopen, double* buf, std::int32_t* iocc, const double* srs, double* sij);
// Completes the n x n leading block of a (leading dimension lda) from
// whichever triangle holds an element.
void HSYMM(int lda, double* a, int n);

// The steps of WOXMAIN, in the order it runs them; the test harness of the
// CI Hamiltonian walks the same road through them.
namespace woxdrv {

inline constexpr int kStart = 300;         // CSFs of the explicit start space
inline constexpr int kMaxPass = 23;        // passes of the subspace iteration
inline constexpr double kConverge = 1.0e-5;  // energy change of a converged pass

// Reals per record of the CI vector files: 2 ncsf, at most 200000, at least 300.
int record_length(int ncsf);
// The subspace iteration runs when the start space is not the whole CI.
inline bool iterates(int ncsf) { return ncsf > kStart; }
// A total energy from an eigenvalue of the CI: ecore + e + eoutside + eopen
// + the nuclear repulsion, added in this order.
double total_energy(double e);

// The counts of one CI, from cipairs, orbcnt and paircnt, and the number
// of spin-function records.
struct Road {
  int nwox = 0, maxexc = 0, nopen = 0, nopp = 0, nodd = 0, multip = 1, nsefrec = 0;
};

// Steps 1-3: excitation-type tables, nopp and nodd, the spin functions.
Road spin_functions();
// The lengths of "srs    " and "sij     ".
std::int64_t srs_length(int nsefrec);
std::int64_t sij_length(int nsefmx);
// Steps 5-8: the spin coupling array, the configurations and their lists,
// the two count lines, nsubv and maxsub.
void configurations(const Road& r, double* srs);
// Step 9: reclen and the seven vector files.
void open_vector_files(int reclen);
// Steps 10-11: iporb and the coefficients of the CI pairs.
void units_and_coefficients(const Road& r);
// Step 12: the H diagonal on unit 54 and the start-space index list on 75.
void diagonal(const Road& r, const double* srs, double* sij);

// The work-array blocks of the start space (FMALLOC offsets).
struct StartBlocks {
  int hmat = 0, cvec1 = 0, cvec2 = 0, cvec3 = 0, iconn1 = 0, iconn2 = 0, id = 0;
};
// Step 13: the blocks taken and the 300 x 300 matrix filled by the four
// start-space routines ("id" stays taken, as the driver gives it back last).
void fill_start(const Road& r, const double* srs, double* sij, StartBlocks& b);
// Steps 15-17 on the matrix that step 14 made symmetric: eigenvalues into
// cidrv.wstart, eigenvectors into "hmat", the initial-guess line; returns E0.
double solve_start(const StartBlocks& b, int n);
// Step 18: the start vectors onto units 76 and 77.
void expand_start(const StartBlocks& b);
// Step 19: the blocks given back.
void release_start(StartBlocks& b);

// The work-array blocks of the iteration.
struct IterBlocks {
  int sigma1 = 0, sigma2 = 0, cvec1 = 0, cvec2 = 0, iocc1 = 0, iocc2 = 0;
};
void take_iteration(IterBlocks& b);
void release_iteration(IterBlocks& b);
// Step 21.5 up to the sigma vectors: the sigma file of the pass cleared,
// then the four sigma routines, each list buffer taken and given back.
void build_sigma(const Road& r, int pass, const double* srs, double* sij, const IterBlocks& b);
// Step 21: the subspace iteration from the start vectors; returns the CI
// energy (e0: the energy of the start space).
double iterate(const Road& r, double e0, const double* srs, double* sij);

}  // namespace woxdrv
