// Writing of JSON strings in the two escapings the answers use.
//
// Pure functions; thread-safe.
#ifndef VARLO_ENCODING_JSON_WRITER_H_
#define VARLO_ENCODING_JSON_WRITER_H_

#include <string>
#include <string_view>

namespace varlo::encoding {

// Appends `utf8` to *out as a JSON string in the list envelope's escaping:
// enclosed in double quotes; 0x08, 0x09, 0x0A, 0x0C, 0x0D as \b \t \n \f \r;
// double quote, slash and backslash preceded by a backslash (a slash becomes
// \/); any other byte below 0x20 as \u00XX with upper-case hex digits (0x1F
// gives \u001F); every other byte unchanged, multi-byte UTF-8 included. A
// byte that is not part of well-formed UTF-8 is written as "?", so the output
// is always valid UTF-8 and valid JSON.
void AppendListJsonString(std::string_view utf8, std::string* out);

// Appends `text` to *out as a JSON string for the hand-built answers: enclosed
// in double quotes, with only what JSON cannot carry raw escaped (double
// quote and backslash preceded by a backslash, bytes below 0x20 as in the
// list escaping). Slashes and non-ASCII bytes are written unchanged.
void AppendPlainJsonString(std::string_view text, std::string* out);

}  // namespace varlo::encoding

#endif  // VARLO_ENCODING_JSON_WRITER_H_
