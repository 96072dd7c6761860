// The point-group library's module state and routines. One instance of the
// state, 0-based arrays; every routine returns 1 for success and -1 for
// failure unless its comment says otherwise. Console lines go to standard
// output (con), error lines to the output file (out, through unit_print).
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string_view>
#include <vector>

namespace pg {

// ---------------------------------------------------------------------------
// Allocation. The library's arrays take their memory with the nothrow form
// of operator new: a failed allocation is a failure of the step that asked
// for it (-1 after its message), never the end of the program.

template <class T>
struct nothrow_alloc {
  using value_type = T;
  nothrow_alloc() = default;
  template <class U>
  nothrow_alloc(const nothrow_alloc<U>&) noexcept {}
  T* allocate(std::size_t n) {
    void* p = ::operator new(n * sizeof(T), std::nothrow);
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { ::operator delete(p); }
  template <class U>
  bool operator==(const nothrow_alloc<U>&) const noexcept { return true; }
};

template <class T>
using pvec = std::vector<T, nothrow_alloc<T>>;

// n elements (value-initialized); 1, or -1 when the memory is not there (v
// is then empty).
template <class T>
int newvector(pvec<T>& v, std::size_t n) {
  try {
    v.assign(n, T{});
    return 1;
  } catch (const std::bad_alloc&) {
    pvec<T>().swap(v);
    return -1;
  }
}

// rows x cols elements in one block with a table of row pointers: row i
// starts i*cols elements into the block.
template <class T>
struct ptable {
  pvec<T> block;
  pvec<T*> rowp;
  std::size_t nrow = 0, ncol = 0;
  T* operator[](std::size_t r) { return rowp[r]; }
  const T* operator[](std::size_t r) const { return rowp[r]; }
  bool empty() const { return rowp.empty(); }
  void release() {
    pvec<T>().swap(block);
    pvec<T*>().swap(rowp);
    nrow = ncol = 0;
  }
};

template <class T>
int newtable(ptable<T>& t, std::size_t rows, std::size_t cols) {
  t.release();
  if (newvector(t.block, rows * cols) != 1 || newvector(t.rowp, rows) != 1) {
    t.release();
    return -1;
  }
  for (std::size_t i = 0; i < rows; ++i) t.rowp[i] = t.block.data() + i * cols;
  t.nrow = rows;
  t.ncol = cols;
  return 1;
}

// ---------------------------------------------------------------------------
// Small types

using cplx = std::complex<double>;   // real part first, as two 64-bit reals
using Mat3 = std::array<double, 9>;  // row-major, x' = mat x
using Vec3 = std::array<double, 3>;
using Name16 = std::array<char, 16>;  // the point-group name
using Name32 = std::array<char, 32>;  // class and representation names
using Name64 = std::array<char, 64>;  // component names

// Copies at most N-1 characters of text and terminates the name.
template <std::size_t N>
void set_name(std::array<char, N>& name, std::string_view text) {
  std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
  for (std::size_t i = 0; i < n; ++i) name[i] = text[i];
  for (std::size_t i = n; i < N; ++i) name[i] = '\0';
}
template <std::size_t N>
std::string_view name_of(const std::array<char, N>& name) {
  std::size_t n = 0;
  while (n < N && name[n] != '\0') ++n;
  return std::string_view(name.data(), n);
}

// One symmetry operation.
struct symop {
  char kind = 'C';  // 'C' proper, 'S' improper rotation ('c', 's' accepted)
  int order = 1;    // n: C1 is E, S1 a mirror plane, S2 the inversion
  int power = 1;    // k, reduced: 1 <= k < n (1 for E, mirror and inversion)
  double theta = 0, phi = 0;  // axis (plane normal for a mirror), radians
  Mat3 mat{};
  pvec<double> dmat, fmat, gmat;  // 5x5, 7x7, 9x9 orbital matrices; empty until built
  pvec<int> map;                  // map[j]: the centre onto which centre j goes
};

inline bool is_identity(const symop& op) { return (op.kind == 'C' || op.kind == 'c') && op.order == 1; }
inline bool is_inversion(const symop& op) { return (op.kind == 'S' || op.kind == 's') && op.order == 2; }

// Projection of a point on a fixed unit direction that is no simple lattice
// direction: sorted by it, centres within a distance d of a point lie in a
// run of projections within d of the point's (the operation test and the
// closure's check that centres of one type lie apart use it).
inline double projection(double x, double y, double z) { return 0.8 * x + 0.48 * y + 0.36 * z; }

// ---------------------------------------------------------------------------
// Module state

inline constexpr int kMaxOps = 255;           // operations in the list
inline constexpr std::uint8_t kUnknown = 255;  // product not yet in the table
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kHalfPi = 1.5707963267948966;
inline constexpr double kDeg = 57.29577951308232;  // degrees per radian

// Tolerances (findsymmetry sets them) and the highest angular momentum of
// the orbital matrices.
extern double tol_r, tol_r2, tol_match, tol_angle, tol_small;
inline constexpr int Lamx = 2;

// Switches: 0 or 1.
extern int salc_chatty, salc_verbose, salc_debug;
extern int dosymgeo, dosymops, doalign, nomull;
extern int pass_number;

// Centres.
struct Coords {
  pvec<double> x, y, z;
};
extern int ncenter, nreal;
extern Coords cxyz;   // current coordinates, bohr
extern Coords cxyz0;  // as read, before the first cycle
extern Coords cxyzw;  // work arrays of the orientation step
extern pvec<int> unique;     // equivalence type; 0 carried along untested
extern pvec<int> center_no;  // signed centre number

// Shells of one search.
extern int nshell, maxshell;
extern pvec<int> shellsize;
extern pvec<pvec<int>> shellmember;  // centre indices, ascending

// Operations: oplist holds exactly nops records; E first, then the
// inversion when the molecule has one.
extern pvec<symop> oplist;
extern int nops;
extern int has_inv, is_linear;

// Multiplication table: mlttbl[a][b] = index of mat_a x mat_b, kUnknown
// while not known; mlt_dim its dimension, mlt_done the leading operations
// whose mutual products are all known.
extern ptable<std::uint8_t> mlttbl;
extern int mlt_dim, mlt_done;

// Character table of the named group (makechartable).
extern int nirrep, gorder, ncomp;
extern pvec<Name32> tclassname, irrepname;
extern ptable<cplx> chartab;  // [representation][class]

// Classes found (classes, sort).
extern int nclass;
extern pvec<std::uint8_t> classof;      // class of each operation
extern pvec<std::uint8_t> classsize;    // members of each class
extern ptable<std::uint8_t> classmember;  // nops rows, each as long as the largest class
extern pvec<Name32> classname;

// Component table (JahnTeller).
extern pvec<Name64> ndctname;
extern ptable<cplx> ndct;  // [component][operation]

// Tables of the orbital matrices (makecartnorm, makepurenorm) and the
// shell-to-Gaussian table (setshtog).
extern double cartnorm2[6], cartnorm3[10], cartnorm4[15];
extern double cartovl2[6][6], cartovl3[10][10], cartovl4[15][15];
extern double scaled2[6][6], scaled3[10][10], scaled4[15][15];
extern double purenorm2[6], purenorm3[10], purenorm4[15];
extern double shtog[35][35];

// ---------------------------------------------------------------------------
// Output

// printf-formatted text on the console.
void con(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// printf-formatted text on the output file (unit_print: lines end at '\n').
void out(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------------------------------
// Driver (pg_driver.cpp); salcmain itself is declared in salc.hpp.

// Takes n centres (xyz: n rows of x, y, z in bohr, with their types and
// centre numbers) into the centre list: ncenter, nreal, cxyz, unique,
// center_no. 1, or -1 when the arrays cannot be taken.
int set_centres(int n, const double* xyz, const int* type, const int* number);
// The search cycles, the tables and the result file: 0 when symtry.lis was
// written, 1 when the run failed.
int findsymmetry(Name16& name, double tolr, double tolangle, double tolsmall);
// The reset before each search: clear_work also drops the work arrays of
// the classes and components (start of a cycle).
void reset_search(bool cycle_start);
// Releases everything a run holds and zeroes the counts.
void release_all();
// The found classes and operations against the named group's table (after
// makechartable): 1, or -1 after the count messages on the output file.
int check_table_counts();
void copygeom();
void printgeom();
void printclasses();
void printchartab(const Name16& name);

// ---------------------------------------------------------------------------
// Operation search (pg_search.cpp)

int findgroup(Name16& name, int ninf);
int makeshell();
void printshells();
void makeop(char kind, int n, int k, double theta, double phi, Mat3& mat);
// 1 when mat maps the molecule onto itself (the centre map is then in
// testop_map()), 0 otherwise.
int testop(const Mat3& mat);
// Set by the closure while it adds the product of two listed operations:
// the centre map that product must have (the composition of their maps).
// The closure sets it only when no two centres of one type lie close
// together, so that each centre has at most one image near it; testop then
// checks the map first and searches only when the check fails.
extern const int* testop_hint;
const pvec<int>& testop_map();
// The centre index of the operation test. findgroup takes it for its
// centres when testop_indexed is 1 (the default) and drops it at its end;
// with it testop looks for the partners of a centre near its preimage
// instead of forming and sorting the images of all centres, with the same
// outcome and map. testop_index_build takes it for the current centres
// (they must not move while it is held; matrices far from orthogonal, a
// closure hint or a changed centre count use the plain test).
extern int testop_indexed;
void testop_index_build();
void testop_index_drop();
// Centres in the index, -1 when none is held.
int testop_index_size();
int axis_known(double theta, double phi);
// 1 added, 0 already present, -1 failed.
int newlist(char kind, int n, int k, double theta, double phi);
// Number added, or -1.
int addpowers(char kind, int n, double theta, double phi);
int has_inversion();
int is_collinear(Vec3& axis);
int find_cart_axes();
int find_cn_cart();
int find_plane_normal();
int find_linear(const Vec3& axis, int ninf);
int find_general_axes(Name16& name);
void posz(Vec3& v);
void vec2ang(const Vec3& v, double& theta, double& phi);
Vec3 ang2vec(double theta, double phi);
double axiscos(double theta1, double phi1, double theta2, double phi2);
void cross3(const Vec3& a, const Vec3& b, Vec3& c);

// ---------------------------------------------------------------------------
// Group closure, naming, order check (pg_closure.cpp)

int update_mlttbl();
// 1 with prod a product outside the list, 0 when every product is known.
int nextproduct(int ndone, int n, Mat3& prod);
// Classifies an orthogonal matrix: 1, or -1 with error its code (1 to 4).
int GOP(const Mat3& mat, char& kind, int& order, int& power, double& theta, double& phi,
        int& error);
void ratio(double x, int& n, int& k);
// Eigenvalues (wr + i wi) and eigenvectors (columns of vec, real parts) of a
// real 3x3 matrix.
void eig3(const Mat3& mat, double wr[3], double wi[3], double vec[3][3]);
// 1 a complete group (O, I, Td, Oh, Ih), 2 T, 3 any other.
int namegroup(Name16& name);
int checkgroup(const Name16& name, int n);
void printmlttbl();

// ---------------------------------------------------------------------------
// Character tables (pg_chartab.cpp)

int makechartable(const Name16& name);
// k/n reduced: p/m.
void reduce(int k, int n, int& p, int& m);
// Power p and order m of the improper class named by spower and dnhspower.
void spower(int k, int n, int& p, int& m);
void dnhspower(int k, int n, int& p, int& m);

// ---------------------------------------------------------------------------
// Classes and components (pg_classes.cpp)

void opname(Name32& text, char kind, int n, int k);
void fprintopname(std::FILE* stream, char kind, int n, int k);
int classes(const std::uint8_t* mask);
int sort(const Name16& pgname);
void swapclass(int i, int j);
int JahnTeller(const Name16& pgname);
double projectrep(int row, const cplx* sub, cplx* out, int nsub);
int checkcharactertable(int ncol, int nrow);
int checkndct();
int checkclassvectors();
void printndct(const Name16& pgname);

// ---------------------------------------------------------------------------
// Aligned, oriented and symmetrized geometry (pg_orient.cpp)

// mode: 0 nothing done, 1 to 4 the reference kind.
int align_geo(const Name16& name, int& mode);
int orient_mulliken(const Name16& name);
void keep_orientation(int nomull_switch);
// perfect: 1 when the matrices were snapped to exact values.
int perfectops();
void symgeo_avg();
void symgeo_orbit();
// Householder reduction of the symmetric n x n matrix a (row pointers) to
// tridiagonal d, e; a is replaced by the transformation.
void TRED2(double** a, int n, double* d, double* e);
// QL with implicit shifts on d, e; z accumulates the eigenvectors (columns).
int TQLI(double* d, double* e, int n, double** z);
void eigsort(double* d, double** v, int n);
int newmat(ptable<double>& m, int rows, int cols);
int setshtog(int lamx);

// ---------------------------------------------------------------------------
// Orbital transformation matrices (pg_orbital.cpp)

int makeorbitalmatrix(int lamx);
void makepurematrix(const Mat3& mat, double* dmat, double* fmat, double* gmat);
void makecartmatrix(const Mat3& mat, double* t2, double* t3, double* t4);
void makecartnorm();
void makepurenorm();

// ---------------------------------------------------------------------------
// The result file (pg_symlis.cpp), each piece through the wrsymlis entry

int writesymlis(const Name16& name, int symmetrized);
// v with 16 decimals as printf's "%.16f" writes it (the exact binary value
// rounded half to even) into out, returning the length; 0 when v is not
// finite or its magnitude is 2^30 or more (the caller then uses printf).
std::size_t format_fixed16(double v, char* out);
void write_geometry();
void write_operations();
void write_optype(const symop& op);
void write_irreps();
void write_chartable();

}  // namespace pg
