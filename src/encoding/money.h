// A money value kept to four decimal places (ten-thousandths), as the
// point-of-sale system keeps its amounts.
//
// Plain value type; thread-safe to read.
#ifndef VARLO_ENCODING_MONEY_H_
#define VARLO_ENCODING_MONEY_H_

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varlo::encoding {

class Money {
 public:
  static constexpr std::int64_t kUnitsPerWhole = 10000;

  constexpr Money() = default;
  static constexpr Money FromUnits(std::int64_t units) { return Money(units); }
  // The nearest ten-thousandth to `value`, halves to even. std::nullopt when
  // `value` is not finite or beyond +-922337203685477.
  static std::optional<Money> FromDouble(double value);
  // Reads a decimal text: blanks around it are ignored, then an optional
  // sign, digits and at most one `separator` followed by digits (at least one
  // digit in all; no exponent, no grouping). Decimals beyond the fourth are
  // rounded to the nearest ten-thousandth, halves to even. std::nullopt when
  // the text is not of that form or out of range.
  static std::optional<Money> Parse(std::string_view text, char separator);

  std::int64_t units() const { return units_; }
  double ToDouble() const {
    return static_cast<double>(units_) / kUnitsPerWhole;
  }
  // Shortest decimal text with a decimal comma, as values are shown:
  // 12.5 gives "12,5", 3 gives "3", -0.0001 gives "-0,0001".
  std::string Text() const { return Format(','); }
  // The same with a decimal point, for SQL parameters and JSON numbers.
  std::string SqlText() const { return Format('.'); }

  friend auto operator<=>(const Money&, const Money&) = default;

 private:
  explicit constexpr Money(std::int64_t units) : units_(units) {}
  std::string Format(char separator) const;

  std::int64_t units_ = 0;
};

}  // namespace varlo::encoding

#endif  // VARLO_ENCODING_MONEY_H_
