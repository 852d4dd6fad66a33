#include "base/integer_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace varlo::base {
namespace {

using namespace std::string_view_literals;

TEST(IntegerText, ParseInteger) {
  struct Case {
    std::string_view text;
    std::optional<long long> want;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"-7", -7},
      {"007", 7},
      {"-0", 0},
      {"9223372036854775807", 9223372036854775807LL},
      {"-9223372036854775808", -9223372036854775807LL - 1},
      {"9223372036854775808", std::nullopt},   // one past the top
      {"-9223372036854775809", std::nullopt},  // one past the bottom
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1\n", std::nullopt},
      {"12abc", std::nullopt},
      {"abc", std::nullopt},
      {"1.5", std::nullopt},
      {"1,5", std::nullopt},
      {"--1", std::nullopt},
      {"0x10", std::nullopt},
      {"1\0"sv, std::nullopt},  // a NUL inside the text is junk too
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseInteger(c.text), c.want) << '"' << c.text << '"';
  }
}

TEST(IntegerText, ParseIntRange) {
  struct Case {
    std::string_view text;
    std::optional<int> want;
  } cases[] = {
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"8080", 8080},
      {"", std::nullopt},
      {"80a", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseInt(c.text), c.want) << '"' << c.text << '"';
  }
}

TEST(IntegerText, ReadsOnlyTheViewNotTheBytesAfterIt) {
  // A view into a longer text ends where the view ends.
  const std::string_view whole = "123456";
  EXPECT_EQ(ParseInt(whole.substr(0, 3)), 123);
}

}  // namespace
}  // namespace varlo::base
