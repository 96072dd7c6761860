// Printouts of the wavefunction description: electron and orbital counts,
// shells with their coupling coefficients, the GVB pair table.
#pragma once

// Counts, one labelled line each, on unit iunit.
void ORBOUT(int iunit);
// Shells with fi, aij and bij (iprt > 2 adds the tables), then the pairs.
void HAMOUT(int iprt);
// The GVB pair table.
void PAIROUT();
