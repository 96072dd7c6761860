// The keyword checks after the input file is read: settings that follow
// from others (DEPENDS), illegal values and combinations (INPCHK, NBOCHK),
// and the DFT functional codes turned into mixing coefficients.
#pragma once

#include <cstdint>

#include "main/win32/fixed.hpp"

// Settings that the checks derive and that only the setup program reads
// (the state file does not carry them).
struct chkset_blk {
  std::int32_t nwox;                    // GVB pairs flagged for the restricted CI
  std::int32_t ihesmod;                 // Hessian mode: 0 none, 1 gradients, 2 second derivatives
};
extern chkset_blk chkset;

// Derives settings from others, in a fixed order; two conflicts of the
// functional input are fatal.
void DEPENDS();
// Rejects illegal values and combinations (fatal) and warns about two
// doubtful ones; ends with NOPSCHK and NBOCHK.
void INPCHK();
// The NBO section checks.
void NBOCHK();

// Sets the coefficients of one functional description (exact exchange,
// local and nonlocal exchange, local and nonlocal correlation) from its
// code; codes 0 and -1 change nothing.
void DFTCASES(int code, double& xhf, FArray<double, 9>& xexl, FArray<double, 9>& xexnl, FArray<double, 9>& xcorl,
              FArray<double, 9>& xcornl);
// Splits a positive functional code into its digits (local exchange,
// nonlocal exchange, local correlation, nonlocal correlation, hybrid);
// fatal for a digit or a combination that is not defined.
void DECODEDFT(int code, int& i1, int& i2, int& i3, int& i4, int& ihyb);
