// A loosely typed value, as settings and single query values are read, and
// the number readings that fill one from a text.
//
// Pure functions; thread-safe.
#ifndef VARLO_BASE_VARIANT_H_
#define VARLO_BASE_VARIANT_H_

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace varlo::base {

// std::monostate is the empty (or NULL) value.
using Variant =
    std::variant<std::monostate, int, long long, double, bool, std::string>;

// The text every routine raises (std::invalid_argument) for a Variant it
// cannot read or write: the empty value.
inline constexpr char kUnknownVariantType[] = "Unknow variant type";

// The whole of `text` as a number with "," or "." as decimal separator;
// std::nullopt when it is not one.
std::optional<double> ParseDecimalText(std::string_view text);

// `v` in its shortest exact form with a decimal comma ("12,5").
std::string DecimalCommaText(double v);

}  // namespace varlo::base

#endif  // VARLO_BASE_VARIANT_H_
