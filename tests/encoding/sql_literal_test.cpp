#include "encoding/sql_literal.h"

#include <gtest/gtest.h>

#include <string>

namespace varlo::encoding {
namespace {

TEST(SqlLiteral, TextBetweenApostrophesWithInnerOnesDoubled) {
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"", "''"},
      {"Mesa 5", "'Mesa 5'"},
      {"O'Brien", "'O''Brien'"},
      {"''", "''''''"},
      {"sem gelo; DROP TABLE x --", "'sem gelo; DROP TABLE x --'"},
      {std::string("a\0b", 3), std::string("'a\0b'", 5)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SqlTextLiteral(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace varlo::encoding
