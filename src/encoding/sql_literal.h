// Values written as SQL literals in the trace files that show a batch as it
// ran. The trace is for a person to read; statements themselves always take
// their values as bound parameters.
//
// Pure functions; thread-safe.
#ifndef VARLO_ENCODING_SQL_LITERAL_H_
#define VARLO_ENCODING_SQL_LITERAL_H_

#include <string>
#include <string_view>

namespace varlo::encoding {

// `text` between apostrophes, each apostrophe inside doubled: O'Brien gives
// 'O''Brien'. Every other byte is kept.
std::string SqlTextLiteral(std::string_view text);

// Appends SqlTextLiteral(text) to `out`, for traces built in one string.
void AppendSqlTextLiteral(std::string_view text, std::string& out);

}  // namespace varlo::encoding

#endif  // VARLO_ENCODING_SQL_LITERAL_H_
