// Whole integers read from text: a setting, an item of a request, a value
// read back from the database as text. Bad text gives no value instead of a
// silent 0 or an exception.
//
// Pure functions; thread-safe.
#ifndef VARLO_BASE_INTEGER_TEXT_H_
#define VARLO_BASE_INTEGER_TEXT_H_

#include <optional>
#include <string_view>

namespace varlo::base {

// The integer `text` spells: an optional '-' then one or more decimal digits,
// nothing else (no blanks, no '+', no sign alone) and within the range of
// the type. Anything else (empty, blanks, junk, overflow) gives no value.
std::optional<long long> ParseInteger(std::string_view text);

// As ParseInteger, for the range of int.
std::optional<int> ParseInt(std::string_view text);

}  // namespace varlo::base

#endif  // VARLO_BASE_INTEGER_TEXT_H_
