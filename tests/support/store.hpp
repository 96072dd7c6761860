// A small matrix store for the unit tests: its settings, atoms of given
// function counts, their strips, the store's work files in the working
// directory, random matrices to store, a contraction map of internal onto
// true functions, and the fixture base of the store tests.
#pragma once

#include <vector>

#include "main/runtime/constants.hpp"
#include "main/runtime/memory.hpp"
#include "tests/support/jobdir.hpp"

// The settings the store tests share: print levels ip(99) = ip(5) = 1 (no
// strip listing, no trace lines), the strips on the work files
// (iopt(5) = 0), test mode off (mtest = 0).
void set_store_options();

// Atoms 1..n of naf(i) functions each: molsize.natom, atshell.naf,
// atfunc.nast (the functions before each atom) and basdim.nfb.
void set_atom_functions(const std::vector<int>& naf);

// Those atoms in strips of at most mxstrip columns (STRIPS).
void lay_out_strips(const std::vector<int>& naf, int mxstrip);

// Those strips, with the work files of the store opened (INITIO) under their
// default names: inside the test's JobDir, which closes them.
void open_store(const std::vector<int>& naf, int mxstrip);

// An n x m matrix of reals drawn from [-1, 1) by a generator seeded with
// rng_seed, and the largest difference of two matrices: the data and the
// check of the store's algebra.
std::vector<double> random_mat(int n, int m, unsigned rng_seed);
double max_diff(const std::vector<double>& a, const std::vector<double>& b);
// An orthogonal n x n matrix with no structure: a product of three
// Householder reflections of random directions (random_mat's seed).
std::vector<double> random_orthogonal(int n, unsigned rng_seed);

// basdim.nfb = 7 internal functions mapped onto dcntab.ntrue = 4 true ones:
// groups {1}, {2,3,4}, {5,6}, {7}, with factors and signs.
void set_contraction_map();

// A fixture base of the store tests: JobTest, with the work array and the
// program constants set up once per suite (MEMINIT, PREPL) and the store
// options set before each test.
template <class Base = ::testing::Test>
class StoreTest : public JobTest<Base> {
 protected:
  static void SetUpTestSuite() {
    MEMINIT();
    PREPL();
  }
  void SetUp() override {
    JobTest<Base>::SetUp();
    set_store_options();
  }
};
