#include "encoding/sql_literal.h"

namespace varlo::encoding {

std::string SqlTextLiteral(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  for (const char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

}  // namespace varlo::encoding
