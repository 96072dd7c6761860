// The keyword defaults of a job and the &gen section of the input file.
//
// Every &gen keyword is one entry of a descriptor table (name, type, setting,
// default, changed-by-the-user group); INPDEF sets the defaults from the same
// table that KEYGEN reads the section with. The indexed families (ip5,
// cut20, xexl3, ...) have a table of their own.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "main/win32/fixed.hpp"

// &gen settings that the state file does not carry: only the setup program
// itself reads them.
struct kwextra_blk {
  double qstinit;                       // fraction of the way from reactant to product of a QST start
  double energy, energy2, energy3;
  std::int32_t massav;                  // 1: average isotopic masses
  std::int32_t ichange;                 // cutoffs multiplied by 10**ichange
};
extern kwextra_blk kwextra;

// Sets every default of the job's settings and empties the registry of
// user-set keywords. Reads nothing.
void INPDEF();
// Reads the &gen section of the input file (unit 12), if there is one.
void KEYGEN();
// Appends one babel request: name is the lower-cased item name, value the
// 80-character value word.
void GETBABEL(Text name, Text value);
// flag = 1 when the first character of text is a digit, else 0.
void IMAINT(Text text, int& flag);

namespace genkw {

// How an item's value word is read and what it sets.
enum class Kind : std::uint8_t {
  Int,       // integer into ival
  Real,      // real into rval
  Skip,      // integer that is read and not kept
  OutUnit,   // iout1: the output unit
};

// What reading a keyword does besides setting its value.
enum class Also : std::uint8_t {
  None,
  Trust,     // registers the group name _trust_
  Trust2,    // registers the group name _trust2_
  Noauto,    // also sets the copy of noauto that the later programs read
  Iboys,     // the value goes to locpostv, locpostc becomes -1
};

struct Key {
  std::string_view name;                // at most 8 characters
  Kind kind;
  std::int32_t* ival;                   // Kind::Int
  double* rval;                         // Kind::Real
  double dflt;                          // default (Int and Real)
  int uset;                             // uset(k) set to 1 when read; 0: none
  Also also;
};

// An indexed family: the member number follows the prefix in the name.
struct Family {
  std::string_view prefix;
  int bound;                            // members 1..bound
  std::int32_t* ibase;                  // integer members (or null)
  double* rbase;                        // real members (or null)
  bool pass_on;                         // no digit after the prefix: later tests see the name
  int uset;
};

// The plain keywords, in the order of comparison.
std::span<const Key> keys();
// The indexed families, in the order of comparison.
std::span<const Family> families();
// The plain keyword with this 8-character lower-case name, or null.
const Key* find_key(Text name8);

// The units the programs use for their own files (punit::reserved of
// main/runtime/units.hpp) and negative numbers: iout1 may not name one.
bool reserved_unit(int unit);

}  // namespace genkw
