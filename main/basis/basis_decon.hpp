// The map from internal to true basis functions with the basis-function
// counts, and the renormalization of the contractions through the one-atom
// overlap table.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

void DECONPAS();
void RENORM();
// Overlap between the internal functions of atoms ia (rows) and ja
// (columns) into s (leading dimension ld); ld2 unused; natdim and nprdim
// the dimensions of the per-atom tables (200, 150).
void SINTAB(int ia, int ja, int ld, int ld2, double* s, int natdim, int nprdim, const std::int32_t* nash,
            const std::int32_t* lash, const std::int32_t* nfsh, const double* zash, const double* rcoef,
            const double* xyz);

// One set of per-atom primitive tables as SINTAB takes them: dimensions,
// then nash (per atom) and lash, nfsh, zash, rcoef (natdim columns of
// nprdim) and xyz (natdim x 3).
struct AtomTables {
  int natdim, nprdim;
  const std::int32_t *nash, *lash, *nfsh;
  const double *zash, *rcoef, *xyz;
};
// Functions of atom ia in the tables t (from its first primitive's offset
// to the end of its last contraction).
int atom_function_count(int ia, const AtomTables& t);
// Overlap of the functions of atom ia of tables ta (rows) with those of atom
// ib of tables tb (columns) into s (leading dimension ld); nothing when
// either atom has no primitives.
void overlap_tables(int ia, const AtomTables& ta, int ib, const AtomTables& tb, int ld, double* s);
// The entries (i, j) of the table overlap_tables gives (row i among atom
// ia's functions, column j among atom ib's), into v: the same terms summed in
// the same order, so each is bit for bit the table's entry, at the cost of
// the primitive pairs of its row and column contractions only. Entries
// outside the atoms' functions, and all when either atom has no primitives,
// are 0.
void overlap_entries(int ia, const AtomTables& ta, int ib, const AtomTables& tb,
                     std::span<const std::pair<int, int>> ij, std::span<double> v);
