// The pKa site of a pKa job.
#include "main/geometry/pka.hpp"
#include "main/input/nogeo.hpp"

void GETPKAT(int /*ipass*/) {}
