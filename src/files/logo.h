// The maker's logo: a PNG picture of 297 by 105 pixels (the committed
// files/logo/logo.png), carried inside the program.
//
// Thread-safe.
#ifndef VARLO_FILES_LOGO_H_
#define VARLO_FILES_LOGO_H_

#include <string_view>

namespace varlo::files {

inline constexpr int kLogoWidth = 297;
inline constexpr int kLogoHeight = 105;

// The bytes of the PNG file; they live as long as the program.
std::string_view LogoPng();

}  // namespace varlo::files

#endif  // VARLO_FILES_LOGO_H_
