/*
 * Stores money as a signed 64-bit count of ten-thousandths. It can be built from raw units, from a
 * double rounded half to even, or from decimal text parsed digit by digit with the same rounding.
 * Format prints the shortest form with a chosen separator, and Text and SqlText differ only in
 * that separator. Every failure is reported as std::nullopt and never as an exception.
 */
#include "encoding/money.h"

#include <cmath>
#include <limits>

#include "encoding/ascii.h"

namespace varlo::encoding {

std::optional<Money> Money::FromDouble(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  // Scaled in extended precision so that values such as 0.29 land on their
  // intended ten-thousandth before the even rounding.
  const long double scaled =
      std::nearbyint(static_cast<long double>(value) * kUnitsPerWhole);
  // Bound of the int64_t range; a scaled value at or beyond it would overflow the cast below.
  constexpr long double kLimit = 9.2233720368547758e18L;
  if (scaled >= kLimit || scaled <= -kLimit) return std::nullopt;
  return Money(static_cast<std::int64_t>(scaled));
}

std::optional<Money> Money::Parse(std::string_view text, char separator) {
  text = TrimSpaces(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const std::size_t sep = text.find(separator);
  std::string_view whole = text.substr(0, sep);
  std::string_view fraction =
      sep == std::string_view::npos ? std::string_view() : text.substr(sep + 1);
  // A lone sign or separator such as "-" or "," has no digits and is rejected.
  if (whole.empty() && fraction.empty()) return std::nullopt;
  for (char c : whole) {
    if (!IsAsciiDigit(c)) return std::nullopt;
  }
  for (char c : fraction) {
    if (!IsAsciiDigit(c)) return std::nullopt;
  }
  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  // 922337203685477 is the largest whole part that fits with four decimals.
  if (whole.size() > 15) return std::nullopt;
  // Unsigned: fifteen nines times 10000 exceeds the signed range before the
  // range test below.
  std::uint64_t units = 0;
  for (char c : whole) units = units * 10 + (c - '0');
  for (std::size_t i = 0; i < 4; ++i) {
    // Missing decimals count as zeros: "12,5" gives 12, then 5, 0, 0, 0, so 125000 units.
    units = units * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  }
  if (fraction.size() > 4) {
    const char next = fraction[4];
    const bool rest_nonzero =
        fraction.substr(5).find_first_not_of('0') != std::string_view::npos;
    // Half to even on the fourth decimal: "0.00015" gives 1 unit with next digit '5', which is odd
    // and becomes 2, while "0.00025" stays 2.
    if (next > '5' || (next == '5' && (rest_nonzero || units % 2 != 0))) {
      ++units;
    }
  }
  if (units >
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  const auto value = static_cast<std::int64_t>(units);
  return Money(negative ? -value : value);
}

std::string Money::Format(char separator) const {
  // The magnitude as unsigned: INT64_MIN has no positive counterpart.
  const bool negative = units_ < 0;
  // Unsigned negation keeps INT64_MIN's magnitude exact.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(units_)
                                     : static_cast<std::uint64_t>(units_);
  std::string out = negative ? "-" : "";
  out += std::to_string(magnitude / kUnitsPerWhole);
  std::uint64_t fraction = magnitude % kUnitsPerWhole;
  if (fraction != 0) {
    // Adding 10000 and dropping the leading '1' zero-pads to four digits: fraction 1 gives "0001",
    // and 5000 gives "5000", then "5".
    std::string digits = std::to_string(fraction + kUnitsPerWhole).substr(1);
    while (digits.back() == '0') digits.pop_back();
    out += separator;
    out += digits;
  }
  return out;
}

}  // namespace varlo::encoding
