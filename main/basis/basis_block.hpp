// Basis-function blocks of each atom (contraction blocks, superblocks) and
// the exponent classes of the blocks.
#pragma once

void BFBLOCK();
void BFBLOCK2();
void SETKSBL();
