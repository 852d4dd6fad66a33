#include "encoding/value_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace varlo::encoding {
namespace {

TEST(ValueText, TextsOfOtherFormsAreKept) {
  struct Case {
    ValueKind kind;
    std::string_view pg_text;
    std::string_view want;
  } cases[] = {
      {ValueKind::kTimestamp, "0044-03-15 12:00:00 BC",
       "0044-03-15 12:00:00 BC"},
      {ValueKind::kTimestamp, "12/25/2018 19:05:00", "12/25/2018 19:05:00"},
      {ValueKind::kTimestamp, "12345-01-02 00:00:00", "02/01/12345"},
      {ValueKind::kDate, "2018-12-25 BC", "2018-12-25 BC"},
      {ValueKind::kTime, "19:05:00+03", "19:05:00"},
      {ValueKind::kTime, "24:00:00", "24:00:00"},
      {ValueKind::kMoney, "R$ 1.234,56", "1234,56"},
      {ValueKind::kMoney, "($7.10)", "-7,1"},
      {ValueKind::kMoney, "\xE2\x82\xAC 1.234", "1234"},
      {ValueKind::kDecimal, "1e5", "1e5"},
      {ValueKind::kFloat, "abc", "abc"},
      {ValueKind::kBoolean, "x", "x"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendValueText(c.kind, c.pg_text, &out);
    EXPECT_EQ(out, c.want) << c.pg_text;
  }
}

TEST(ValueText, FloatText) {
  struct Case {
    double value;
    char separator;
    std::string_view want;
  } cases[] = {
      {12.5, ',', "12,5"},
      {12.5, '.', "12.5"},
      {-3, ',', "-3"},
      {100, ',', "100"},
      {1.0 / 3, ',', "0,333333333333333"},
      {2.0 / 3, ',', "0,666666666666667"},
      {0.000012, ',', "0,000012"},
      {0.0000012, ',', "1,2E-6"},
      {999999999999999.0, ',', "999999999999999"},
      {9999999999999999.0, ',', "1E16"},
      {1e300, '.', "1E300"},
      {-2.5e-300, '.', "-2.5E-300"},
      {std::numeric_limits<double>::denorm_min(), ',', "4,94065645841247E-324"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FloatText(c.value, c.separator), c.want) << c.value;
  }
}

TEST(ValueText, AmountAndCurrencyTexts) {
  struct Case {
    std::string_view decimal;
    std::string_view amount;
    std::string_view currency;
  } cases[] = {
      {"12000.5", "12.000,50", "R$ 12.000,50"},
      {"0", "0,00", "R$ 0,00"},
      {"10.0000", "10,00", "R$ 10,00"},
      {"999.995", "1.000,00", "R$ 1.000,00"},
      {"0.004", "0,00", "R$ 0,00"},
      {"-0.004", "0,00", "R$ 0,00"},
      {"-3", "-3,00", "-R$ 3,00"},
      {"1234567.891", "1.234.567,89", "R$ 1.234.567,89"},
      {"123", "123,00", "R$ 123,00"},
      {"1e+20", "100.000.000.000.000.000.000,00",
       "R$ 100.000.000.000.000.000.000,00"},
      {"abc", "abc", "R$ abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AmountText(c.decimal), c.amount) << c.decimal;
    EXPECT_EQ(CurrencyText(c.decimal), c.currency) << c.decimal;
  }
}

TEST(ValueText, DateTimeTextLeavesMidnightOut) {
  EXPECT_EQ(DateTimeText(2018, 12, 25, 19, 5, 0), "25/12/2018 19:05:00");
  EXPECT_EQ(DateTimeText(2018, 12, 25, 0, 0, 0), "25/12/2018");
  EXPECT_EQ(DateTimeText(2018, 1, 2, 0, 0, 0, true), "02/01/2018 00:00:00");
  EXPECT_EQ(DateTimeText(999, 1, 2, 0, 0, 1), "02/01/0999 00:00:01");
}

}  // namespace
}  // namespace varlo::encoding
