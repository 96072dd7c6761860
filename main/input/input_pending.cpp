// Steps of the input reading whose subsystems are not built yet: each is an
// empty step that its subsystem replaces.
#include "main/input/nogeo.hpp"

// The pKa set-up of the molecular geometry fills this.
void GETPKAT(int /*ipass*/) {}
