#include "database/result_value.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "support/test_db.h"

namespace varlo::db {
namespace {

class ResultValueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    conninfo_ = new std::string(
        varlo::testing::CreateTestDatabase("t_database_result_value"));
  }
  static std::string* conninfo_;
};
std::string* ResultValueTest::conninfo_ = nullptr;

// What each reader makes of one result: a value, no value, or an error.
TEST_F(ResultValueTest, ReadsOneValueOrSaysWhyNot) {
  constexpr long long kError = -999;  // the reader threw
  struct Case {
    const char* sql;
    std::optional<std::string> text;
    std::optional<long long> integer;  // OptionalInteger
    std::optional<long long> small;    // OptionalInt
  } cases[] = {
      {"SELECT 42 AS v", "42", 42, 42},
      {"SELECT -7::bigint AS v", "-7", -7, -7},
      {"SELECT ''::text AS v", "", kError, kError},
      {"SELECT NULL::int AS v", std::nullopt, std::nullopt, std::nullopt},
      {"SELECT 1 AS v WHERE false", std::nullopt, std::nullopt, std::nullopt},
      {"SELECT 'doze'::text AS v", "doze", kError, kError},
      {"SELECT 1.5 AS v", "1.5", kError, kError},
      {"SELECT 3000000000::bigint AS v", "3000000000", 3000000000LL, kError},
  };
  Connection c(*conninfo_);
  const auto read = [](auto reader) -> std::optional<long long> {
    try {
      return reader();
    } catch (const std::runtime_error&) {
      return kError;
    }
  };
  for (const Case& k : cases) {
    const Result r = c.Exec(k.sql);
    const auto text = OptionalText(r);
    EXPECT_EQ(
        text ? std::optional<std::string>(std::string(*text)) : std::nullopt,
        k.text)
        << k.sql;
    EXPECT_EQ(read([&] { return OptionalInteger(r); }), k.integer) << k.sql;
    EXPECT_EQ(read([&] { return OptionalInt(r); }), k.small) << k.sql;
    // The required forms give the same value and throw where none is.
    EXPECT_EQ(read([&] { return std::optional(IntegerValue(r)); }),
              k.integer.value_or(kError))
        << k.sql;
    EXPECT_EQ(read([&] { return std::optional<long long>(IntValue(r)); }),
              k.small.value_or(kError))
        << k.sql;
  }
}

TEST_F(ResultValueTest, ErrorNamesTheColumnRowAndText) {
  Connection c(*conninfo_);
  const Result r =
      c.Exec("SELECT * FROM (VALUES (1, '5'), (2, 'cinco')) t(n, \"Código\")");
  EXPECT_EQ(IntValue(r, 0, 1), 5);
  try {
    IntValue(r, 1, 1);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "coluna \"Código\" da linha 2 do resultado: \"cinco\" não é "
                 "um número inteiro");
  }
  try {
    IntValue(r, 2, 0);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "coluna \"n\" da linha 3 do resultado: sem valor");
  }
}

}  // namespace
}  // namespace varlo::db
