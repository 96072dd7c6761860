// Atom groups by element and basis for the basis and grid assignment.
#pragma once

void FATTYPE();
void FATTYPE213();
