// The &connect and &coord sections.
#include "main/coords/optcoords.hpp"
