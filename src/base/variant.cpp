#include "base/variant.h"

#include <charconv>

namespace varlo::base {

std::optional<double> ParseDecimalText(std::string_view text) {
  std::string t(text);
  for (char& c : t)
    if (c == ',') c = '.';
  double v = 0;
  const char* end = t.data() + t.size();
  auto [ptr, ec] = std::from_chars(t.data(), end, v);
  if (ec != std::errc() || ptr != end || t.empty()) return std::nullopt;
  return v;
}

std::string DecimalCommaText(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, end);
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

}  // namespace varlo::base
