// Conversion between the program's inner text (UTF-8) and Windows-1252, the
// code page of the handhelds' hand-built answers and of the point-of-sale
// texts.
//
// Both functions are pure and thread-safe. Neither fails: every input gives a
// text.
#ifndef VARLO_ENCODING_CP1252_H_
#define VARLO_ENCODING_CP1252_H_

#include <string>
#include <string_view>

namespace varlo::encoding {

// Returns `utf8` as Windows-1252 bytes. A character that Windows-1252 lacks
// becomes one "?"; so does every byte that is not part of a well-formed UTF-8
// sequence (stray continuation bytes, overlong forms, encoded surrogates,
// values above U+10FFFF, a sequence cut short by the end of the text). The
// five byte values Windows-1252 leaves unassigned (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) are reached from U+0081, U+008D, U+008F, U+0090 and U+009D, so that
// the two conversions round-trip every byte.
std::string Utf8ToWindows1252(std::string_view utf8);

// Returns the Windows-1252 bytes `bytes` as UTF-8. Every byte has a character;
// the five unassigned bytes become the C1 controls of the same value.
std::string Windows1252ToUtf8(std::string_view bytes);

// Returns `utf8` reduced to what Windows-1252 can hold, still as UTF-8:
// Windows1252ToUtf8(Utf8ToWindows1252(utf8)).
std::string FitWindows1252(std::string_view utf8);

}  // namespace varlo::encoding

#endif  // VARLO_ENCODING_CP1252_H_
