// Process entry of the GVB restricted CI program.
#include "start/frame.hpp"

int main(int argc, char** argv) { return program_start(argc, argv); }
