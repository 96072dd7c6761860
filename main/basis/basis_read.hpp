// The basis-set library file (unit 11) and its reader: one basis set found
// by name (with its backup sets), one element's shells, primitives, options
// and effective core potential read into the atom's columns of the
// per-atom tables; and the handling of the polarization (*) and diffuse (+)
// marks of basis-set names.
#pragma once

#include <cstdint>

#include "main/win32/fixed.hpp"

// Reads the basis bname (in: the requested name; out: the canonical name
// with its marks cut to the requested counts) of atom iat. Array arguments
// point at element 1 of the atom's column (150 entries; nlp 16). idecon -1
// joins the pieces of every shell line into one contracted shell. Every
// failure ends the run.
void READBS(int iat, std::int32_t& ncon, std::int32_t* nprsh, FixedStr<16>& bname, double* zash, double* coef,
            std::int32_t* lash, double* smgvb, std::int32_t& nash, std::int32_t* iftru, std::int32_t* kss,
            std::int32_t& nd, std::int32_t& lpmax, std::int32_t& lpcor, std::int32_t* nlp, std::int32_t* ecppow,
            double* ecpcof, double* ecpexp, int idecon);

// Blanks and counts every '*' (npol) and '+' (ndif) of the first n
// characters of name, closing the gaps (trailing blanks).
void POLDIF(TextRef name, int n, std::int32_t& npol, std::int32_t& ndif);
// Keeps the first npol '*' and the first ndif '+' of the first n characters
// of name, removes the others and closes the gaps.
void FIXPLDF(TextRef name, int n, int npol, int ndif);
