/*
 * Builds quoted SQL text literals for trace output by doubling apostrophes.
 */
#include "encoding/sql_literal.h"

namespace varlo::encoding {

std::string SqlTextLiteral(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  AppendSqlTextLiteral(text, out);
  return out;
}

void AppendSqlTextLiteral(std::string_view text, std::string& out) {
  out += '\'';
  for (std::size_t at = 0;;) {
    const std::size_t quote = text.find('\'', at);
    // At the last piece quote is npos, and substr clamps the length to the end of the text.
    out.append(text.substr(at, quote - at));
    if (quote == std::string_view::npos) break;
    out += "''";
    at = quote + 1;
  }
  out += '\'';
}

}  // namespace varlo::encoding
