// The basis of the molecule, atom by atom: each distinct basis read once
// from the library, repeats copied, ECP atoms and limits checked; then the
// per-primitive index tables (sp pairing, function offsets), the normalized
// coefficients and the MGVB scale factors.
#pragma once

#include <cstdint>

// Assembles the basis of every atom that carries basis functions.
void BASISET();
// Reads atom iat's basis through READBS; nd: the library's 5 or 6.
void BASES(int iat, std::int32_t& nd);
// Copies atom jsrc's basis to atom idst.
void COPYBS(int jsrc, int idst);
// ishl, nfsh, rcoef, fmgvb and imgvb; AVOIDBUG.
void FIXBASIS();
// sp pairing of the primitives (ld the column length, 150).
void SETISHL(int nosuper, int natom, int ld, const std::int32_t* nash, const std::int32_t* lash,
             const std::int32_t* jcont, const double* zash, std::int32_t* ishl);
// Clears iopt(8) for bases it does not serve.
void AVOIDBUG();
