/*
 * Tests for Money, stored as a 64-bit count of ten-thousandths, so 12.5 is 125000 units. They
 * cover parsing text with a given decimal separator and converting from a double. They also cover
 * writing the amount back with a comma through Text or with a point through SqlText.
 */
#include "encoding/money.h"

#include <gtest/gtest.h>

namespace varlo::encoding {
namespace {

// Digits past the fourth decimal round half to even on the exact text, so 0,00005 gives 0 and
// 0,00015 gives 2, while anything past a tie rounds away from zero. 999999999999999 fails because
// times 10000 it passes INT64_MAX. The other separator, thousands separators, exponents and inner
// blanks also give no value.
TEST(Money, ParseRoundsToTenThousandthsHalvesToEven) {
  struct Case {
    std::string_view text;
    char separator;
    std::optional<std::int64_t> units;
  } cases[] = {
      {"12,5", ',', 125000},
      {" -12,5 ", ',', -125000},
      {"+3", ',', 30000},
      {",5", ',', 5000},
      {"7,", ',', 70000},
      {"0,00005", ',', 0},  // half: to even (0)
      {"0,00015", ',', 2},  // half: to even (2)
      {"0,000150001", ',', 2},
      {"0,000050001", ',', 1},  // above half
      {"1,23449", ',', 12345},
      {"12.5", '.', 125000},
      {"922337203685477,5807", ',', 9223372036854775807},
      {"922337203685477,5808", ',', std::nullopt},
      {"999999999999999", ',', std::nullopt},
      {"9999999999999999", ',', std::nullopt},
      {"12.5", ',', std::nullopt},
      {"1.000,50", ',', std::nullopt},
      {"1e3", ',', std::nullopt},
      {"", ',', std::nullopt},
      {"-", ',', std::nullopt},
      {",", ',', std::nullopt},
      {"1 2", ',', std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<Money> m = Money::Parse(c.text, c.separator);
    ASSERT_EQ(m.has_value(), c.units.has_value()) << c.text;
    if (m) {
      EXPECT_EQ(m->units(), *c.units) << c.text;
    }
  }
}

TEST(Money, FromDouble) {
  struct Case {
    double value;
    std::optional<std::int64_t> units;
  } cases[] = {
      {12.5, 125000},
      {0.29, 2900},
      {-0.1, -1000},
      // The nearest to the double itself: 0.00005 is stored a little above
      // the half, 0.00015 and 2.00005 a little below it.
      {0.00005, 1},
      {0.00015, 1},
      {2.00005, 20000},
      {1e15, std::nullopt},
      {-1e15, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<Money> m = Money::FromDouble(c.value);
    ASSERT_EQ(m.has_value(), c.units.has_value()) << c.value;
    if (m) {
      EXPECT_EQ(m->units(), *c.units) << c.value;
    }
  }
  EXPECT_FALSE(Money::FromDouble(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(Money::FromDouble(std::numeric_limits<double>::quiet_NaN()));
}

// Both texts drop trailing zeros, and a whole amount has no separator at all; INT64_MIN units
// print in full.
TEST(Money, Texts) {
  struct Case {
    std::int64_t units;
    std::string_view text;
    std::string_view sql;
  } cases[] = {
      {125000, "12,5", "12.5"},
      {30000, "3", "3"},
      {0, "0", "0"},
      {-1, "-0,0001", "-0.0001"},
      {INT64_MIN, "-922337203685477,5808", "-922337203685477.5808"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Money::FromUnits(c.units).Text(), c.text);
    EXPECT_EQ(Money::FromUnits(c.units).SqlText(), c.sql);
  }
}

}  // namespace
}  // namespace varlo::encoding
