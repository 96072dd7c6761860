// The point-group library's entry. The library finds the point group of the
// molecule in symtry.xyz, aligns and symmetrizes it and writes the group, the
// operations and the character table to symtry.lis. It reaches both files
// only through the entry points its caller hands it, so that it needs nothing
// of the program around it.
#pragma once

#include <cstddef>
#include <string_view>

struct salc_entries {
  // Makes the molecule file ready at its start.
  void (*opsymxyz)() = nullptr;
  // Reads the molecule file's next line into line[0..len), blank-padded.
  void (*rdsymxyz)(char* line, std::size_t len) = nullptr;
  // Makes the result file ready at its start.
  void (*opsymlis)() = nullptr;
  // Writes a piece of the result file; lines end at the newlines inside it.
  void (*wrsymlis)(std::string_view text) = nullptr;
};

// The entry points every later run of salcmain uses.
void salc_set_entries(const salc_entries& entries);
const salc_entries& salc_get_entries();

// One run of the library: symtry.xyz in, symtry.lis out when the run
// succeeds. A failure writes no result file and never ends the program.
void salcmain();
