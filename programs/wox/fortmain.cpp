// Main routine of the GVB restricted CI program.
#include "main/runtime/io.hpp"
#include "start/frame.hpp"

void FORTMAIN(std::string_view stem, int len) {
  SETIONUM();
  STDIO(stem.substr(0, len < 0 ? 0 : static_cast<std::size_t>(len)));
  plain_stop();
}
