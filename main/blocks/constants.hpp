// Job-state blocks filled by the program constants: conversion factors,
// mathematical constants, shell component tables and the constant text
// tables that the state file passes on to the later programs.
#pragma once

#include <cstdint>

#include "main/win32/fixed.hpp"

// Conversion factors (entry 69).
struct convfac_blk {
  double bohr;                          // angstrom per bohr
  double hkcal;                         // hartree to kcal/mol
  double debye;                         // au of dipole to debye
  double hkelv;                         // hartree per kelvin
  std::int32_t newcon;
};
extern convfac_blk convfac;

// Further physical constants (entry 70).
struct unitfac_blk {
  double amukg, avogad, clight, finest, hjoule, planck;
};
extern unitfac_blk unitfac;

// Double factorials DF(0..16) = (2k-1)!!, then sqrt(3), sqrt(pi)/2, sqrt(pi),
// pi, pi**1.5 and 2 pi (entry 57).
struct mathcon_blk {
  FArrayLB<double, 0, 16> dfac;
  double sqrt3, sqpi2, sqpi, pi, pi32, twopi;
};
extern mathcon_blk mathcon;

// Binomial table B(10,10) and six small reals (entries 58, 59).
struct mathtab_blk {
  FArray<double, 10, 10> binom;
  FArray<double, 6> fsmall;             // 1, 2, 3, 4, 5, 15
};
extern mathtab_blk mathtab;

// Cartesian component tables for l = 0..16 at L = l + 1 (entry 49).
struct shtab_blk {
  FArray<double, 153, 17> rmfac;
  FArray<std::int32_t, 153, 17> lx, ly, lz;  // exponent + 1
  FArray<std::int32_t, 30> ncart;
  FArrayLB<std::int32_t, 0, 30> ncum;
};
extern shtab_blk shtab;

// Component-count and combined-list tables (entries 50, 51).
struct shconst_blk {
  FArray<std::int32_t, 153> lofn;       // component count -> l + 1
  FArray<std::int32_t, 165> lpos;       // l + 1 of each position
  FArray<std::int32_t, 165> kpos;       // k + 1 of the spherical decomposition
  FArray<std::int32_t, 165> kmpos;      // k**2 + (k + m) + 1
};
extern shconst_blk shconst;

// Shell letters "SPDFGHIJK" (entry 123).
struct shlett_blk {
  FArray<FixedStr<1>, 9> shlet;
};
extern shlett_blk shlett;

// Element symbols of elements 0..103, capitalized ("X", "H", "He", ...) and
// in lower case ("x ", "h ", "he", ...) (entry 159), and two integer tables
// per element (entry 160): the periodic column code (1 hydrogen and the
// alkali metals, 2 the alkaline-earth metals, 3..7 the main groups of boron
// to fluorine, 8 the noble gases, 11 and 12 the copper and zinc groups,
// 13..17 the scandium to manganese groups, 18 the iron, cobalt and nickel
// groups, 21 cerium to lutetium, 22 thorium to lawrencium, 0 a dummy atom)
// and a table no step reads.
struct elemtab_blk {
  FArrayLB<FixedStr<2>, 0, 103> elsymc;
  FArrayLB<FixedStr<2>, 0, 103> elsym;
  FArrayLB<std::int32_t, 0, 103> icolumn;
  FArrayLB<std::int32_t, 0, 103> ielem2;
};
extern elemtab_blk elemtab;

// The digits "0123456789" (entry 161).
struct digits_blk {
  FArray<FixedStr<1>, 10> digit;
};
extern digits_blk digits;

// Per-element radius tables, Z = 1..103; not in the state file.
struct elemrad_blk {
  FArray<double, 103> vdwdef;           // default van der Waals radius, angstrom
  FArray<double, 103> vdw2def;          // default second radius, angstrom
  FArray<double, 103> vdwrad;           // working radius, bohr
  FArray<double, 103> vdw2rad;          // working second radius, bohr
  FArray<double, 103> covrad;           // covalent radius, angstrom then bohr
};
extern elemrad_blk elemrad;
