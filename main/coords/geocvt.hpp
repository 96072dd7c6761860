// The coordinate algebra of a geometry optimization: the Wilson B matrix and
// the coordinate values (geocvt_wilson.cpp), the rigid-body modes
// (geocvt_rigid.cpp), constraint coordinates and the projector
// (geocvt_proj.cpp), the internal-to-Cartesian fit and the symmetrized
// geometry (geocvt_fit.cpp), the back-transformation of a step and its
// checks (geocvt_back.cpp), and the gradient projection and Lagrange
// multipliers (geocvt_lagr.cpp).
//
// Geometries c(3, natom) hold x, y, z of each atom in turn (bohr). A B matrix
// b(ldb, ncol) has one row per coordinate and the columns 3(a-1)+1..3 of
// atom a. Values q in list order have entry ic for coordinate ic; in
// position order (constraint coordinates) entry p belongs to coordinate
// iord(p). Arrays are passed by the address of element 1 and addressed
// column-major inside.
#pragma once

#include <cstdint>

#include "main/blocks/limits.hpp"
#include "main/win32/fixed.hpp"

// Free rigid-body modes: 1, 2, 3 translations along x, y, z; 4, 5, 6
// rotations about x, y, z. Above 0 free, 0 broken by held Cartesians.
using RigidFlags = FArray<std::int32_t, 6>;

// Path-tangent row of the projector: ntang > 0 adds the row sum of
// tang(i) times row i of B. Nothing fills it in these programs.
struct pathtan_blk {
  std::int32_t ntang;
  FArray<double, 6 * plimit::npa> tang;
};
extern pathtan_blk pathtan;

// The free rigid-body rows of the last MKPROJ with internal coordinates
// (one run, not in the state file).
struct projrun_blk {
  std::int32_t nrbrow;
};
extern projrun_blk projrun;

// The fit's shared data between INT2CAR and its model (one fit at a time).
struct mqmdat_blk {
  RigidFlags irbfre;
  int igeomi, ibmat;                    // work-array offsets of "mqmgeomi", "mqmbmat"
  int nbmatd;                           // B-matrix rows, nopt + 6
  int noptot;                           // data points: nopt + free rigid-body modes
  int mode;                             // rigid-body weighting: 2 unit, 0 masses
};
extern mqmdat_blk mqmdat;

// ---------------------------------------------------------------------------
// B matrix and coordinate values (geocvt_wilson.cpp)

// Rows 1..nopt of b(ldb, ncol) for the list iz(nizd, 4), izty; the geometry
// is the one in distmat. An undefined row ends the run after every such
// coordinate was named.
void WILSON(const std::int32_t* iz, const std::int32_t* izty, int nizd, int nopt, double* b, int ldb,
            int ncol);
// Row routines: ierr 0 written, 1 undefined (nothing written).
void CARTB(int ic, int a, int comp, double* b, int ldb, int& ierr);
void STRETCH(int ic, int i, int j, double* b, int ldb, int& ierr);
void BEND(int ic, int i, int j, int k, double* b, int ldb, int& ierr);
void LBEND(int ic, int i, int j, int k, double* b, int ldb, int kind, int& ierr);
// The two reference directions w1, w2 (3-vectors) of the linear bend i-j-k.
void LBENDVEC(int i, int j, int k, double* w1, double* w2);
void TORSION(int ic, int i, int j, int k, int l, double* b, int ldb, int& ierr);
// Out-of-plane angle of o->p against the plane of o->q and o->s.
void WAG(int ic, int p, int q, int s, int o, double* b, int ldb, int& ierr);
// An alternative linear-bend row (not used by WILSON).
void BEND2(int ic, int i, int j, int k, double* b, int ldb, int kind, int& ierr);

// distmat (dist, dist2, unit vectors) of atoms 1..natom from c.
void UNITVEC2(const double* c);
// Values of coordinates 1..nopt of the list, in list order; distmat must
// hold the same geometry.
void INTGEOM(const double* c, double* q);
// Torsions and linear-bend halves (position order) moved by whole turns to
// within pi of qref.
void ADJUSTG(double* q, const double* qref);

// ---------------------------------------------------------------------------
// Rigid-body modes (geocvt_rigid.cpp); mode 0 masses, 1 square roots of the
// masses, 2 unit weights. v is v(nat3, 6).

void FREZCOM(RigidFlags& irbfre);
// The flags left free by the held Cartesian coordinates of the list.
void COLDCOM(RigidFlags& irbfre);
// The free modes as rows itriv, itriv + 1, ... of b(nbmatd, nat3).
void TRIVIAL(int itriv, const double* c, const RigidFlags& irbfre, int mode, double* b, int nbmatd);
// The six mode vectors, free ones first; nrb the free count.
void COMMODES(int mode, const double* c, const RigidFlags& irbfre, double* v, int& nrb);
// Gram-Schmidt of the six columns of v; dependent columns become zero.
void ORTNRM(double* v);
void ROTRAN(int mode, const double* c, const RigidFlags& irbfre, double* v, int& nrb);

// ---------------------------------------------------------------------------
// Constraint coordinates and the projector (geocvt_proj.cpp)

// List order -> constraint coordinates in position order, in place.
void CONGEOM(double* q);
// Constraint coordinates in position order -> values in list order.
void USRGEOM(double* q);
// Rows 1..nopt of b(ldb, nat3) into constraint coordinates; tmp(ldb, nat3).
void CONBMAT(double* b, int ldb, double* tmp);
void ZCONBMAT(double* b, int ldb);
// Row itang of b = sum over i of t(i) times row i.
void BTANG(int itang, const double* t, double* b, int ldb);
// The projector p(ldp, nb) of the first nb rows of b; s(m, m) scratch,
// m >= max(nat3, nb). Sets nonred and nfree.
void BPROJ(const double* b, int ldb, int nb, double* p, int ldp, double* s, int m);
void ZBPROJ(const double* b, int ldb, int nb, double* p, int ldp);
// The projector p(ldp, *) for the geometry c, ldp >= nopt + 7, and the
// counts nonred and nfree (internal coordinates only).
void MKPROJ(const double* c, double* p, int ldp);

// ---------------------------------------------------------------------------
// Internal-to-Cartesian fit (geocvt_fit.cpp)

// Fits c (start in, result out) to the constraint-coordinate targets x with
// the per-coordinate weights v; chisq the final chi-square.
void INT2CAR(const double* x, double* c, const double* v, double& chisq);
// The fit's model for data point ix at the parameters a (a geometry).
void INT2CARFUNC(const double* x, const double* a, int ix, double& ymod, double* dyda, int ma);
// Symmetrizes c(3, natom) in place when symmetry is on.
void SYMGEOM(double* c);

// ---------------------------------------------------------------------------
// Back-transformation and constraint checks (geocvt_back.cpp)

// New geometry c from c0 for the step dq towards the targets qt (threshold
// thr); q the new values in constraint coordinates.
void CARGEOM(const double* c0, double* dq, const double* qt, double thr, double* c, double* q);
void CARGEOM0(const double* c0, double* dq, const double* qt, double thr, double* c, double* q);
// Generalized inverse binv(nat3, nopt) of rows 1..nopt of b(ldb, nat3);
// t1, t2 scratch of m x m.
void ZMBBMB(const double* b, int ldb, double* binv);
void MBBMB(const double* b, int ldb, double* binv, double* t1, double* t2, int m);
// Positions whose coordinate is frozen, tied, constrained.
void CNTCON(int& nfrz, int& nvar, int& ncon);
void SYMFAILURE(int& ioff);
void CHKCONS(double& eps, double scale, const double* qt, const double* q, int& ioff);
// Halves bend steps that would cross 180 degrees.
void BUNGLE(double* dq, const double* q);
void FIXDIS(double* d, const double* a, const double* b);
void MAXRMS(int n, double& rms, double& vmax, const double* v);
// g(nat3, *): old geometry in column k, new in column k + 1 (k = natcom).
void CHKCOM(double* g);

// ---------------------------------------------------------------------------
// Gradient projection and Lagrange multipliers (geocvt_lagr.cpp); vectors in
// position order, nhess entries.

void ZEGRAD(const double* g, double* go);
void CONGRAD(const double* g, double* go);
void INTGRAD(const double* gx, const double* binv, double* gq);
void PROJGEOM(const double* x, const double* p, int ldp, double* xo);
// x = x - A (A^T x) over the n orthonormal columns of a(nat3, n).
void FIXGRAD(double* x, const double* a, int n);
void INITLAGR(double* x);
void LAGRGRAD(const double* q, double* g);
