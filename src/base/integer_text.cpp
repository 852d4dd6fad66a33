#include "base/integer_text.h"

#include <charconv>
#include <limits>

namespace varlo::base {

namespace {

template <typename T>
std::optional<T> ParseWhole(std::string_view text) {
  // from_chars takes a leading '-' and no '+' or blank, which is the rule;
  // a '-' alone or "-" before a non-digit is refused by it as well.
  T value{};
  const char* const end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

std::optional<long long> ParseInteger(std::string_view text) {
  return ParseWhole<long long>(text);
}

std::optional<int> ParseInt(std::string_view text) {
  return ParseWhole<int>(text);
}

}  // namespace varlo::base
