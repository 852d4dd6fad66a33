/*
 * Trims blanks and changes the case of ASCII letters only, byte by byte.
 */
#include "server/text.h"

namespace varlo::server {

std::string_view TrimBlanks(std::string_view text) {
  // Bytes up to space count as blank. The unsigned cast keeps bytes from 0x80 up, which are
  // negative as signed char, from counting too.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
    text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
    text.remove_suffix(1);
  return text;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace varlo::server
