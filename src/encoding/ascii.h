// Byte scans shared by the readers and writers of this folder, and the
// ASCII tests of base/text.h they use.
// Pure functions; thread-safe.
#ifndef VARLO_ENCODING_ASCII_H_
#define VARLO_ENCODING_ASCII_H_

#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/text.h"

namespace varlo::encoding {

using base::IsAsciiDigit;
using base::TrimSpaces;

// The first position at or after `pos` holding a byte of 0x80 or above;
// text.size() when there is none. Reads eight bytes at a time.
inline std::size_t SkipAscii(std::string_view text, std::size_t pos) {
  while (text.size() - pos >= 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + pos, 8);
    if ((w & 0x8080808080808080ULL) != 0) break;
    pos += 8;
  }
  while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) {
    ++pos;
  }
  return pos;
}

// The first position at or after `pos` whose byte a JSON string reader or
// writer must look at: a control byte (below 0x20), a double quote, a
// backslash, a byte of 0x80 or above, and with `stop_at_slash` a slash;
// text.size() when there is none. Reads eight bytes at a time.
inline std::size_t SkipPlainBytes(std::string_view text, std::size_t pos,
                                  bool stop_at_slash) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  const auto has_zero = [](std::uint64_t v) {
    return (v - kOnes) & ~v & kHigh;
  };
  while (text.size() - pos >= 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + pos, 8);
    std::uint64_t hit = (w | has_zero(w & ~kHigh & ~(kOnes * 0x1F))) & kHigh;
    hit |= has_zero(w ^ (kOnes * '"')) | has_zero(w ^ (kOnes * '\\'));
    if (stop_at_slash) hit |= has_zero(w ^ (kOnes * '/'));
    if (hit != 0) break;
    pos += 8;
  }
  while (pos < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[pos]);
    if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\' ||
        (stop_at_slash && b == '/')) {
      break;
    }
    ++pos;
  }
  return pos;
}

}  // namespace varlo::encoding

#endif  // VARLO_ENCODING_ASCII_H_
