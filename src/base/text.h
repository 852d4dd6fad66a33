// Small text routines used throughout the program: blanks, letter case, the
// yes-words, decimal digits, line splitting, replacing and percent escapes.
// Texts are UTF-8; only the ASCII letters A to Z change case (the
// point-of-sale texts' accented letters are left as they are), except in
// LowerLatin and UpperLatin.
//
// Pure functions; thread-safe.
#ifndef VARLO_BASE_TEXT_H_
#define VARLO_BASE_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

namespace varlo::base {

inline char UpperAsciiChar(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
inline char LowerAsciiChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// `text` without the blanks (spaces and control characters: tabs, line
// breaks) at both ends.
std::string_view TrimBlanks(std::string_view text);

// `text` without the spaces (' ' alone) at both ends; tabs and line breaks
// stay.
inline std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// `text` with the ASCII letters A to Z lower-cased; every other byte
// (accented letters included) is kept.
std::string LowerAscii(std::string_view text);

// `text` with the ASCII letters a to z upper-cased; every other byte kept.
std::string UpperAscii(std::string_view text);

// `text` with the letters of Latin-1 in the other case as well as A to Z:
// the accented capitals À to Þ (UTF-8 C3 80 to C3 9E, not × C3 97) and the
// small letters à to þ (C3 A0 to C3 BE, not ÷ C3 B7), as the point-of-sale
// database compares names and passwords. ß and ÿ have no other case here.
// Every other byte is kept.
std::string LowerLatin(std::string_view text);
std::string UpperLatin(std::string_view text);

// True when `a` and `b` are equal with letters a to z compared without
// regard to case.
bool SameTextNoCase(std::string_view a, std::string_view b);

// True when `text`, trimmed of blanks and with a to z upper-cased, is one of
// the yes-words ("S", "SIM", "Y", "YES", "1", "T", "TRUE", "V", "OK", "CERTO",
// "TEM PERMISSÃO" ... the full list is in the .cpp). Accented letters are not
// upper-cased, so "tem permissão" is false.
bool IsYesWord(std::string_view text);

// True when `text` is 1 to 19 characters, each a decimal digit.
bool IsNumber(std::string_view text);

// The lines of `text` as a line list reads them: a line ends at CR LF, LF or
// CR; the text after the last line break is a last line when not empty.
// The views point into `text`.
std::vector<std::string_view> SplitLines(std::string_view text);

// `text` with every occurrence of `old_piece` replaced by `new_piece`,
// letters a to z compared without regard to case. The scan runs from the end
// of the text towards its start, so a replacement that contains the old
// piece is not scanned again. An empty `old_piece` leaves the text unchanged.
std::string ReplaceText(std::string_view text, std::string_view old_piece,
                        std::string_view new_piece);

// The value of a hexadecimal digit (either case); -1 for any other byte.
int HexDigitValue(char c);

// Decodes percent escapes ("%41" -> "A") into bytes; with `plus_is_blank`,
// "+" becomes a blank first (so "%2B" still gives "+"). A malformed escape
// ("%", "%4", "%zz") is kept as received, byte for byte: the rest of the text
// still decodes and nothing is lost.
std::string PercentDecode(std::string_view text, bool plus_is_blank);

// `text` with every control byte (0x00 to 0x1F and 0x7F) written as a
// percent escape ("\r\n" becomes "%0D%0A"), so that text from a request
// cannot start a line of its own in a log. Every other byte is kept.
std::string EscapeControls(std::string_view text);

// Encodes `text` for a query value: letters, digits and "-_.~" stay, every
// other byte becomes "%XX" (upper-case hex). PercentDecode reads it back.
std::string PercentEncode(std::string_view text);

}  // namespace varlo::base

#endif  // VARLO_BASE_TEXT_H_
