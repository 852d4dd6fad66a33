// UTF-8 decoding and encoding of single code points, shared by the code page
// conversion and the JSON reader and writer.
//
// Pure functions; thread-safe.
#ifndef VARLO_ENCODING_UTF8_H_
#define VARLO_ENCODING_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace varlo::encoding {

// Decodes the well-formed UTF-8 sequence that starts at text[pos]. On success
// returns its length (1 to 4) and stores the code point in *code_point. Returns
// 0 when the bytes there are not a well-formed sequence (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF, no truncation).
// REQUIRES: pos < text.size().
std::size_t DecodeUtf8(std::string_view text, std::size_t pos,
                       char32_t* code_point);

// True when the whole of `text` is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// Appends the UTF-8 form of `code_point` to *out.
// REQUIRES: code_point <= 0x10FFFF and not a surrogate (0xD800-0xDFFF).
void AppendUtf8(char32_t code_point, std::string* out);

}  // namespace varlo::encoding

#endif  // VARLO_ENCODING_UTF8_H_
