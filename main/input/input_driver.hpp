// The input driver: reads the whole input file of a fresh job into the job
// state, in one fixed order, then derives, lists and checks the settings.
#pragma once

// Defaults, section scan, echo, header lines, the first pass over &zmat,
// every section parser, the isotope masses, the keyword checks and the
// settings listing. Returns only when every reader and check has passed.
void INPUT();
