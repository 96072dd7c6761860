// The coordinate tables and labels.
#include "main/coords/optcoords.hpp"
