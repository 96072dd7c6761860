// The two exchange files of the point-group library: symtry.xyz (unit 18),
// the molecule with the equivalence type of every centre, and symtry.lis
// (unit 19), the group, operations and character table the library found.
// Neither file is ever closed; both stay in the working directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "main/blocks/limits.hpp"
#include "main/win32/fixed.hpp"

// Equivalence types: column 1 geometry 1, columns 2 and 3 the same atom's
// partner in geometries 2 and 3; one type per point charge.
using AtomTypes = FArray<std::int32_t, plimit::npa, 3>;
using ChargeTypes = FArray<std::int32_t, plimit::npchx>;

// ---------------------------------------------------------------------------
// symtry.xyz (salcgeo_xyz.cpp)

// Unit 18 ready at the start of the file: rewound when open, else opened,
// with at most 12 attempts (the wait between them set by
// set_open_retry_wait); the twelfth failure ends the run.
void OPSYMXYZ();
// The molecule file of one pass: line 1 (centre count, orientation switch
// iopt(164), ipass), then the centres in the order the reader relies on,
// and with marker > 0 the six axis markers.
void SALCGEO(int ipass, int marker, int mode);
void WRSYMXYZ(std::string_view line);
// The next line of unit 18 into line[0..len), blank-padded, cut beyond it.
void RDSYMXYZ(char* line, std::size_t len);
// The equivalence types of the current atoms and point charges: mode 1
// compares flags, basis name, radii, mass and the "fun" entry besides the
// atomic number; any other mode the atomic number alone.
void GETATIND(int mode, AtomTypes& itype, ChargeTypes& ichgtyp);

// Seconds between two open attempts of OPSYMXYZ and OPSYMLIS (5).
void set_open_retry_wait(double seconds);

// ---------------------------------------------------------------------------
// symtry.lis (salcgeo_lis.cpp)

void OPSYMLIS();
// Appends a piece of text; each newline in it ends a line of the file.
void WRSYMLIS(std::string_view text);
// The next line of unit 19 into line[0..len), blank-padded.
void RDSYMLIS(char* line, std::size_t len);
// Reads symtry.lis into the symmetry tables; mode 0 also takes over the
// coordinates and prints at ip(61).
void RDSYM(int mode);

// Hands the library the entry points above; called before each salcmain.
void connect_pointgroup_library();
