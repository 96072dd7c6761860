// Column strips of the N x N matrices.
#pragma once

// Cuts the nfb columns into strips of whole atoms (at most mxstrip columns
// each, at most 20 strips), sets each atom's strip and offset and the widest
// strip mtrip, resets both directories of the matrix store and sets the
// matrix numbers of the J and K matrices.
void STRIPS();
