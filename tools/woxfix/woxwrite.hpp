// The job state and the matrix store of a wox job, made from a checked job
// file and its integrals: what the suite's integral, SCF and GVB programs
// would leave for wox.
//
// The "AO" basis is the FCIDUMP's orbitals, or with `rotate` those orbitals
// turned by an orthogonal Q: h_AO = Q h Q^T, and the MO matrix is C = Q P,
// P the permutation that puts the orbitals in wox order, so that
// C^T h_AO C is h in wox order.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tools/woxfix/fcidump.hpp"
#include "tools/woxfix/woxjob.hpp"

namespace woxfix {

// The orthogonal n x n matrix (column-major) of `rotate seed`: uniform
// entries in [-1, 1) from the 64-bit Mersenne twister, orthonormalized
// column by column (Gram-Schmidt, twice).
std::vector<double> rotation(int n, std::uint64_t seed);

// Hands every matrix of the store to emit, in number order, as NORB x NORB
// reals, column-major:
//   6            the MO coefficients, one MO per column, in wox order
//   17           h
//   1001, 1002   J and K of the core density sum c c^T (zero without core)
//   per pair     J and K of g, J and K of u, then for a pair of flag 1 the
//                transition operators J_tr(mu,nu) = sum (mu nu|lam sig) u_lam g_sig,
//                K_tr(mu,nu) = sum (mu lam|nu sig) u_lam g_sig and a zero matrix;
//                pair i from 1003 + the 4 (+3) numbers of the pairs before it
//   per open     J and K of the orbital, from 1003 + 4 npair + 3 (CI pairs)
// with J[D](mu,nu) = sum (mu nu|lam sig) D_lam sig and
// K[D](mu,nu) = sum (mu lam|nu sig) D_lam sig.
void store_matrices(const Job& job, const fcidump::Integrals& ints,
                    const std::function<void(int number, const std::vector<double>& a)>& emit);

// The job state: the setup program's keyword defaults with symmetry off,
// the job's ip and iopt settings, NORB functions on pseudo-atoms laid out
// in strips, the orbital and pair counts, the pairs in the order the pair
// set-up gives their orbitals, the electron counts and the nuclear repulsion.
void fill_state(const Job& job, const fcidump::Integrals& ints);

// fill_state, then a fresh matrix store (units 81 and 82) and the state file
// (unit 50), all under their default names.
void write_job(const Job& job, const fcidump::Integrals& ints);

}  // namespace woxfix
