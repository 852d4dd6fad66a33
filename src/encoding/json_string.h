// Reading of one JSON string token, shared by the pack reader and the pack
// masking so that both see the same member names.
//
// Pure functions; thread-safe.
#ifndef VARLO_ENCODING_JSON_STRING_H_
#define VARLO_ENCODING_JSON_STRING_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace varlo::encoding {

enum class JsonStringStatus {
  kOk,            // a closing quote was found and every escape is known
  kUnterminated,  // the text ended before the closing quote
  kBadEscape,     // an unknown escape, or \u without four hex digits
  kRawNul,        // a NUL byte inside the string
};

// Reads the string whose opening quote is at text[pos]. Stores in *end the
// position just after the closing quote (or text.size() when unterminated,
// or the position of the fault). On kOk stores the decoded text in *decoded:
// the escapes \" \' \/ \\ \b \f \n \r \t and \uXXXX (surrogate pairs joined)
// are decoded, other bytes are kept, and when the result is not well-formed
// UTF-8 (a raw Latin-1 byte, a lone surrogate escape) it is the empty text.
// Raw control bytes other than NUL are kept as they are. *decoded points into
// `text` when the string holds no escape, and into *scratch otherwise.
// REQUIRES: text[pos] == '"'.
JsonStringStatus ReadJsonString(std::string_view text, std::size_t pos,
                                std::size_t* end, std::string* scratch,
                                std::string_view* decoded);

}  // namespace varlo::encoding

#endif  // VARLO_ENCODING_JSON_STRING_H_
