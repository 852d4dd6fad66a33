# Writes the logo PNG as a C++ source file holding its bytes:
#   cmake -DPNG=<logo.png> -DOUT=<logo_png.cpp> -P embed_logo.cmake
file(READ "${PNG}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUT}.tmp"
"// Generated from src/files/logo/logo.png; do not edit.
#include \"files/logo.h\"

namespace varlo::files {
namespace {

const unsigned char kLogo[] = {
    ${bytes}
};

}  // namespace

std::string_view LogoPng() {
  return {reinterpret_cast<const char*>(kLogo), sizeof kLogo};
}

}  // namespace varlo::files
")
file(RENAME "${OUT}.tmp" "${OUT}")
