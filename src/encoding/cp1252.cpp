/*
 * Converts between UTF-8 and Windows-1252 one character at a time, using a 32-entry table for
 * bytes 0x80-0x9F and the same value for every other byte. ByteOf maps a code point back by range
 * checks and a linear search of that table, giving '?' when nothing matches. A zero length from
 * DecodeUtf8 marks a malformed sequence, which costs one '?' and advances a single byte.
 */
#include "encoding/cp1252.h"

#include <array>

#include "encoding/ascii.h"
#include "encoding/utf8.h"

namespace varlo::encoding {
namespace {

// The characters of bytes 0x80-0x9F; the unassigned bytes map to the C1
// control of the same value. Every other byte is its own Latin-1 character.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The Windows-1252 byte of a code point, or '?' when it has none.
char ByteOf(char32_t cp) {
  // Below 0x80 and 0xA0-0xFF a code point is its own byte; e.g. U+00E9 becomes 0xE9.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

std::string Utf8ToWindows1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const unsigned char b = static_cast<unsigned char>(utf8[pos]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++pos;
      continue;
    }
    char32_t cp;
    const std::size_t len = DecodeUtf8(utf8, pos, &cp);
    if (len == 0) {
      out.push_back('?');
      ++pos;
    } else {
      out.push_back(ByteOf(cp));
      pos += len;
    }
  }
  return out;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  // Each byte of 0x80 or above grows to two or three UTF-8 bytes; an extra eighth is reserved as
  // an estimate.
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else if (b < 0xA0) {
      AppendUtf8(kHighControls[b - 0x80], &out);
    } else {
      AppendUtf8(b, &out);
    }
  }
  return out;
}

std::string FitWindows1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::size_t ascii_end = SkipAscii(utf8, pos);
    // Runs of ASCII are copied in bulk; only the bytes from the first high byte on go through
    // decoding.
    out.append(utf8.data() + pos, ascii_end - pos);
    pos = ascii_end;
    if (pos >= utf8.size()) break;
    char32_t cp;
    const std::size_t len = DecodeUtf8(utf8, pos, &cp);
    if (len == 0 || ByteOf(cp) == '?') {
      out.push_back('?');
      pos += len == 0 ? 1 : len;
    } else {
      // A character the code page can hold is copied as its original UTF-8 bytes, so nothing is
      // re-encoded.
      out.append(utf8.data() + pos, len);
      pos += len;
    }
  }
  return out;
}

}  // namespace varlo::encoding
