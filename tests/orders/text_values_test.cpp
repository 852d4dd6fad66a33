// The text conversions of the schema script ("fn_PALM_Int" and the
// others), by which every text a pack passes into a typed column is read as
// the point-of-sale engine reads it: one table of cases per target type,
// each a text and the value it gives or the error that refuses it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database/pg.h"
#include "support/schema_db.h"

namespace varlo::orders {
namespace {

// One input text and the text PostgreSQL prints for the result. Because this is a const char*, an
// error code and a value compare the same way.
struct Case {
  const char* text;
  // The value as PostgreSQL writes it, or the error's SQLSTATE after "!".
  const char* result;
};

// The suite shares one database, created once. Every test object opens its own connection to it,
// so SetUpTestSuite must have set conninfo_ before any test is constructed.
class TextValuesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The database name is fixed for this suite. What comes back is used as the connection string
    // for every test.
    conninfo_ = new std::string(
        varlo::testing::CreateSchemaTestDatabase("t_orders_text_values"));
  }
  static void TearDownTestSuite() {
    // Freed after the suite's last test, once no test object still needs it.
    delete conninfo_;
    conninfo_ = nullptr;
  }

  // What `function` makes of `text`: the value's text, "NULL", or "!" and
  // the SQLSTATE of the error.
  std::string Convert(const std::string& function,
                      std::optional<std::string> text) {
    try {
      // The function name goes into the SQL under the dbo schema, and the text is bound as $1, so
      // nullopt is sent as SQL NULL. The ::text cast turns every return type into PostgreSQL's
      // printed form, so "false", "12.5000" and timestamps compare as strings.
      const db::Result r = conn_.Exec(
          "SELECT dbo.\"" + function + "\"($1)::text", {std::move(text)});
      return r.IsNull(0, 0) ? "NULL" : std::string(r.Text(0, 0));
    } catch (const db::SqlError& e) {
      // A refusal becomes "!" plus its SQLSTATE, a value the tables can expect, instead of failing
      // the test. Each call is its own statement, so one error does not spoil the next case.
      return "!" + e.sqlstate();
    }
  }

  void Check(const std::string& function, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      EXPECT_EQ(Convert(function, c.text), c.result)
          << function << "('" << c.text << "')";
    }
    // Every conversion must map NULL to NULL. This differs from the empty text, which gives 0 for
    // the integers and an error for the decimals.
    EXPECT_EQ(Convert(function, std::nullopt), "NULL") << function;
  }

  static std::string* conninfo_;
  // The member initializer runs when each test is constructed, after SetUpTestSuite.
  db::Connection conn_{*conninfo_};
};

std::string* TextValuesTest::conninfo_ = nullptr;

// These are PostgreSQL's codes for invalid text representation (22P02) and numeric value out of
// range (22003).
constexpr char kRefused[] = "!22P02";
constexpr char kOutOfRange[] = "!22003";

TEST_F(TextValuesTest, Integers) {
  // Only spaces are trimmed, so a tab or newline is refused. Blank text or a lone sign reads as 0.
  // The limits are those of a 32-bit int: 2147483647 passes and 2147483648 is out of range.
  Check("fn_PALM_Int", {
                           {"", "0"},
                           {"   ", "0"},
                           {"12", "12"},
                           {"  12  ", "12"},
                           {"007", "7"},
                           {"+7", "7"},
                           {"-7", "-7"},
                           {" -7 ", "-7"},
                           {"-", "0"},
                           {"+", "0"},
                           {"2147483647", "2147483647"},
                           {"-2147483648", "-2147483648"},
                           {"2147483648", kOutOfRange},
                           {"1.0", kRefused},
                           {"1e3", kRefused},
                           {"1,000", kRefused},
                           {"1 000", kRefused},
                           {"0x10", kRefused},
                           {"\t5", kRefused},
                           {"5\n", kRefused},
                           {"+-5", kRefused},
                           {"abc", kRefused},
                       });
  // The range is that of a 16-bit smallint, −32768 to 32767.
  Check("fn_PALM_SmallInt", {{"", "0"},
                             {" 32767", "32767"},
                             {"32768", kOutOfRange},
                             {"-32768", "-32768"}});
  // The range is 0 to 255, so −1 is out of range rather than refused.
  Check("fn_PALM_TinyInt",
        {{"", "0"}, {"255", "255"}, {"256", kOutOfRange}, {"-1", kOutOfRange}});
  // The 64-bit bound: 9223372036854775807 passes and one more is out of range.
  Check("fn_PALM_BigInt", {{" ", "0"},
                           {"9223372036854775807", "9223372036854775807"},
                           {"9223372036854775808", kOutOfRange}});
}

TEST_F(TextValuesTest, Bits) {
  // Any integer other than 0 is true, including 2 and −1. The words true and false are read in any
  // case and with surrounding spaces. Other words, and decimals such as "1.0", are refused.
  Check("fn_PALM_Bit", {
                           {"", "false"},
                           {" ", "false"},
                           {"1", "true"},
                           {"0", "false"},
                           {"2", "true"},
                           {"-1", "true"},
                           {"true", "true"},
                           {" TRUE ", "true"},
                           {"False", "false"},
                           {"yes", kRefused},
                           {"S", kRefused},
                           {"1.0", kRefused},
                       });
}

TEST_F(TextValuesTest, Decimals) {
  // Unlike the integer conversions, blank text here is refused rather than 0. Exponents, commas
  // and the special values NaN and Infinity are refused too.
  Check("fn_PALM_Decimal", {
                               {"", kRefused},
                               {"  ", kRefused},
                               {"2.5", "2.5"},
                               {" 2.5 ", "2.5"},
                               {"+2.5", "2.5"},
                               {"-2.5", "-2.5"},
                               {"1.", "1"},
                               {".5", "0.5"},
                               {"0.0001", "0.0001"},
                               {"1e3", kRefused},
                               {"2,5", kRefused},
                               {"NaN", kRefused},
                               {"Infinity", kRefused},
                               {"-", kRefused},
                               {".", kRefused},
                               {"1.2.3", kRefused},
                           });
}

TEST_F(TextValuesTest, Money) {
  // A currency sign may come before or after the minus sign, but not on both sides of it. Commas
  // are dropped as digit groups. Results keep four places, so 1.23456 rounds to 1.2346. A bare "$"
  // or "." gives 0.
  Check("fn_PALM_Money", {
                             {"", "0.0000"},
                             {" ", "0.0000"},
                             {"12.5", "12.5000"},
                             {" 12.5 ", "12.5000"},
                             {"$12.5", "12.5000"},
                             {"€ 10", "10.0000"},
                             {"-$3", "-3.0000"},
                             {"$-3", "-3.0000"},
                             {"1,234.56", "1234.5600"},
                             // The comma is a digit group, not a decimal
                             // separator.
                             {"12,5", "125.0000"},
                             {"1.23456", "1.2346"},
                             {"$", "0.0000"},
                             {".", "0.0000"},
                             {"-$-3", kRefused},
                             {"1e3", kRefused},
                             {"1.2.3", kRefused},
                             {"R$ 5", kRefused},
                             {"922337203685478", kOutOfRange},
                         });
}

TEST_F(TextValuesTest, Floats) {
  // Unlike fn_PALM_Decimal, exponents are accepted. NaN and inf are refused, and 1e400, beyond a
  // double's range, is out of range.
  Check("fn_PALM_Float", {
                             {"", "0"},
                             {" 1.5 ", "1.5"},
                             {"-.5", "-0.5"},
                             {"1e3", "1000"},
                             {"1E-2", "0.01"},
                             {"1,5", kRefused},
                             {"NaN", kRefused},
                             {"inf", kRefused},
                             {"1e400", kOutOfRange},
                         });
}

TEST_F(TextValuesTest, DateTimes) {
  // Blank text gives 1900-01-01 00:00:00, and a time alone takes that date. With the year first,
  // slashes or dashes both work. With the year last, only slashes are read, day first. An
  // impossible date or hour gives 22008 instead of 22P02.
  Check("fn_PALM_DateTime",
        {
            {"", "1900-01-01 00:00:00"},
            {"   ", "1900-01-01 00:00:00"},
            {"20240305", "2024-03-05 00:00:00"},
            {"20240305 19:05", "2024-03-05 19:05:00"},
            {"2024-03-05", "2024-03-05 00:00:00"},
            {"2024-03-05 19:05:01", "2024-03-05 19:05:01"},
            {"2024-03-05T19:05:01.25", "2024-03-05 19:05:01.25"},
            {"2024/3/5", "2024-03-05 00:00:00"},
            // Day first, as a Brazilian session reads it.
            {"05/03/2024", "2024-03-05 00:00:00"},
            {" 05/03/2024 19:05:00 ", "2024-03-05 19:05:00"},
            {"19:05", "1900-01-01 19:05:00"},
            {"31/02/2024", "!22008"},
            {"2024-03-05 25:00", "!22008"},
            {"March 5", kRefused},
            {"05-03-2024", kRefused},
            {"2024-03-05 7pm", kRefused},
        });
}

TEST_F(TextValuesTest, Guids) {
  constexpr char kGuid[] = "5d2b7a1e-0c1f-4a8e-9a41-000000000001";
  // The output is always lower case without braces. Text after the 36 (or 38 braced) characters is
  // ignored. A blank in front is refused, because reading starts at the first character.
  Check("fn_PALM_Guid",
        {
            {kGuid, kGuid},
            {"5D2B7A1E-0C1F-4A8E-9A41-000000000001", kGuid},
            {"{5d2b7a1e-0c1f-4a8e-9a41-000000000001}", kGuid},
            // Only the first 36 characters (38 between braces) are read.
            {"5d2b7a1e-0c1f-4a8e-9a41-0000000000012", kGuid},
            {"5d2b7a1e-0c1f-4a8e-9a41-000000000001 ", kGuid},
            {"{5d2b7a1e-0c1f-4a8e-9a41-000000000001}x", kGuid},
            {"", kRefused},
            {" 5d2b7a1e-0c1f-4a8e-9a41-000000000001", kRefused},
            {"5d2b7a1e0c1f4a8e9a41000000000001", kRefused},
            {"5d2b7a1e-0c1f-4a8e-9a41-00000000000g", kRefused},
            {"{5d2b7a1e-0c1f-4a8e-9a41-000000000001", kRefused},
            {"pedido-7", kRefused},
        });
}

// Order packs read their numbers and identifiers through conversions that
// take a shortcut for the common forms: each must give what the full
// conversion gives, value or error, for every text.
TEST_F(TextValuesTest, ThePackLinesConversionsAgreeWithTheFullOnes) {
  // The texts cover the integer limits, blanks, tabs and newlines, lone signs, decimal forms,
  // commas, a full-width digit, and GUIDs braced, capitalised, too long, without dashes or with a
  // bad hex digit. Every text goes to every pair, even texts aimed at another type.
  const char* const texts[] = {
      "0", "7", "007", "123456789", "999999999", "2147483647", "2147483648",
      "0000000000012", "-5", "+5", " 5", "5 ", "\t5", "5\n", "", " ", "+",
      "1.", ".5", "1.50", "1.5.1", "1e3", "1,5", "NaN", "12/29", "01310-100",
      "\uff15", "5d2b7a1e-0c1f-4a8e-9a41-000000000001",
      "5D2B7A1E-0C1F-4A8E-9A41-00000000000A",
      "{5d2b7a1e-0c1f-4a8e-9a41-000000000001}",
      "5d2b7a1e-0c1f-4a8e-9a41-0000000000012",
      "5d2b7a1e-0c1f-4a8e-9a41-000000000001\n",
      "5d2b7a1e0c1f4a8e9a41000000000001",
      "5d2b7a1e-0c1f-4a8e-9a41-00000000000g"};
  // Each shortcut conversion is paired with the full conversion it must match.
  const std::pair<const char*, const char*> pairs[] = {
      {"fn_PALM_PedidoInt", "fn_PALM_Int"},
      {"fn_PALM_PedidoDecimal", "fn_PALM_Decimal"},
      {"fn_PALM_PedidoGuid", "fn_PALM_Guid"},
  };
  for (const auto& [fast, full] : pairs) {
    for (const char* text : texts) {
      // Convert turns errors into "!SQLSTATE", so the pair must agree on the error code as well as
      // the value. A shortcut may neither accept what the full one refuses nor refuse what it
      // accepts.
      EXPECT_EQ(Convert(fast, text), Convert(full, text))
          << fast << "('" << text << "')";
    }
    // NULL is checked separately, since a NULL cannot appear in the texts array.
    EXPECT_EQ(Convert(fast, std::nullopt), "NULL") << fast;
  }
}

}  // namespace
}  // namespace varlo::orders
