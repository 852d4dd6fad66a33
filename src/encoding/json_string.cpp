#include "encoding/json_string.h"

#include "base/text.h"
#include "encoding/ascii.h"
#include "encoding/utf8.h"

namespace varlo::encoding {
namespace {

// Reads the four hex digits after "\u" at text[pos]; -1 when they are not.
long ReadHex4(std::string_view text, std::size_t pos) {
  if (text.size() - pos < 4) return -1;
  long v = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const int d = base::HexDigitValue(text[pos + i]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

}  // namespace

JsonStringStatus ReadJsonString(std::string_view text, std::size_t pos,
                                std::size_t* end, std::string* scratch,
                                std::string_view* decoded) {
  *decoded = {};
  // Most strings hold no escape: find their end and check their UTF-8 in one
  // pass, and hand out the bytes where they are.
  std::size_t i = pos + 1;
  bool valid = true;
  while (true) {
    i = SkipPlainBytes(text, i, false);
    if (i >= text.size()) {
      *end = text.size();
      return JsonStringStatus::kUnterminated;
    }
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b == '"' || b == '\\' || b == 0) break;
    if (b < 0x80) {
      ++i;  // a raw control byte
      continue;
    }
    char32_t cp;
    const std::size_t len = DecodeUtf8(text, i, &cp);
    if (len == 0) {
      valid = false;
      ++i;
    } else {
      i += len;
    }
  }
  if (text[i] == '"') {
    if (valid) *decoded = text.substr(pos + 1, i - pos - 1);
    *end = i + 1;
    return JsonStringStatus::kOk;
  }
  scratch->assign(text.data() + pos + 1, i - pos - 1);
  // A surrogate escape that is not part of a pair cannot become UTF-8, so the
  // string then reads as the empty text, like any other ill-formed string.
  bool broken = false;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      *end = i + 1;
      if (!broken && IsValidUtf8(*scratch)) *decoded = *scratch;
      return JsonStringStatus::kOk;
    }
    if (c == '\0') {
      *end = i;
      return JsonStringStatus::kRawNul;
    }
    if (c != '\\') {
      scratch->push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) break;
    const char e = text[i + 1];
    i += 2;
    switch (e) {
      case '"':
      case '\'':
      case '/':
      case '\\':
        scratch->push_back(e);
        break;
      case 'b':
        scratch->push_back('\b');
        break;
      case 'f':
        scratch->push_back('\f');
        break;
      case 'n':
        scratch->push_back('\n');
        break;
      case 'r':
        scratch->push_back('\r');
        break;
      case 't':
        scratch->push_back('\t');
        break;
      case 'u': {
        const long unit = ReadHex4(text, i);
        if (unit < 0) {
          *end = i;
          return JsonStringStatus::kBadEscape;
        }
        i += 4;
        char32_t cp = static_cast<char32_t>(unit);
        if (unit >= 0xD800 && unit <= 0xDBFF && text.size() - i >= 6 &&
            text[i] == '\\' && text[i + 1] == 'u') {
          const long low = ReadHex4(text, i + 2);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
          }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) {
          broken = true;
        } else {
          AppendUtf8(cp, scratch);
        }
        break;
      }
      default:
        *end = i - 1;
        return JsonStringStatus::kBadEscape;
    }
  }
  *end = text.size();
  return JsonStringStatus::kUnterminated;
}

}  // namespace varlo::encoding
