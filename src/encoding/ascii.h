// ASCII character tests shared by the number readers of this folder.
// Pure functions; thread-safe.
#ifndef VARLO_ENCODING_ASCII_H_
#define VARLO_ENCODING_ASCII_H_

#include <string_view>

namespace varlo::encoding {

inline bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// `text` without the blanks (' ') at both ends.
inline std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace varlo::encoding

#endif  // VARLO_ENCODING_ASCII_H_
