#include "base/restart_option.h"

#include <climits>

#include "base/integer_text.h"
#include "base/text.h"

namespace varlo::base {
namespace {

constexpr std::string_view kRestartPrefix = "/T:";

}  // namespace

bool IsRestartArgument(std::string_view arg) {
  return arg.size() >= kRestartPrefix.size() &&
         SameTextNoCase(arg.substr(0, kRestartPrefix.size()), kRestartPrefix);
}

std::string NormaliseRestartValue(std::string_view value) {
  const std::string_view trimmed = TrimBlanks(value);
  return IsNumber(trimmed) ? std::string(trimmed) : "1000";
}

int RestartCountOfValue(std::string_view normalised) {
  const std::optional<int> n = ParseInt(normalised);
  return n && *n >= 0 ? *n : 1000;
}

RestartOption ReadRestartOption(const std::vector<std::string>& args) {
  RestartOption option;
  for (const std::string& arg : args) {
    if (!IsRestartArgument(arg)) continue;
    option.marker = true;
    option.count = RestartCountOfValue(NormaliseRestartValue(
        std::string_view(arg).substr(kRestartPrefix.size())));
  }
  return option;
}

int DataModuleRestartCount(const std::vector<std::string>& args) {
  const RestartOption option = ReadRestartOption(args);
  if (!option.marker) return 0;
  return option.count == INT_MAX ? INT_MAX : option.count + 1;
}

}  // namespace varlo::base
