#include "database/query_helpers.h"

#include <gtest/gtest.h>

#include "support/test_db.h"
#include "support/test_util.h"

namespace varlo::db {
namespace {

using varlo::testing::InProgramFolder;
using varlo::testing::TempDir;
using varlo::testing::VariantText;
using varlo::testing::WriteAll;

TEST(QueryHelpers, QuoteIdentifier) {
  EXPECT_EQ(QuoteIdentifier("Conexões"), "\"Conexões\"");
  EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
}

TEST(QueryHelpers, ResolveConnectionString) {
  TempDir dir;
  InProgramFolder program(dir.path());
  WriteAll(dir.path() / "banco.udl",
           "\xEF\xBB\xBF[oledb]\r\n; linha de comentário\r\n\r\n"
           "  host=127.0.0.1 dbname=pdv  \r\nsegunda=linha\r\n");
  struct Case {
    std::string setting;
    std::string want;
  } cases[] = {
      {"host=h dbname=d", "host=h dbname=d"},
      {"  postgresql://h/d  ", "postgresql://h/d"},
      {"FILE NAME=banco.udl", "host=127.0.0.1 dbname=pdv"},
      {"file name=" + (dir.path() / "banco.udl").string(),
       "host=127.0.0.1 dbname=pdv"},
      {"File Name=\"banco.udl\"", "host=127.0.0.1 dbname=pdv"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResolveConnectionString(c.setting), c.want) << c.setting;
  try {
    ResolveConnectionString("host=h password segredo");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).find("segredo"), std::string::npos);
  }
  EXPECT_THROW(ResolveConnectionString("FILE NAME=nada.udl"),
               std::runtime_error);
  WriteAll(dir.path() / "vazio.udl", "[oledb]\r\n; nada\r\n");
  EXPECT_THROW(ResolveConnectionString("FILE NAME=vazio.udl"),
               std::runtime_error);
}

class QueryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    conninfo_ = new std::string(
        varlo::testing::CreateTestDatabase("t_database_query_helpers"));
  }
  static std::string* conninfo_;
};
std::string* QueryTest::conninfo_ = nullptr;

TEST_F(QueryTest, QueryValueTypesTheFirstRow) {
  Connection c(*conninfo_);
  const char* sql =
      "SELECT 7::int AS i, 9000000000::bigint AS b, 12.5::numeric AS n, "
      "true AS t, 'olá'::text AS s, NULL::int AS z, $1::text AS p "
      "UNION ALL SELECT 8, 1, 1, false, 'outra', 1, 'x'";
  struct Case {
    const char* field;
    const char* want;
  } cases[] = {
      {"", "int:7"},        {"i", "int:7"},        {"b", "int64:9000000000"},
      {"n", "double:12.5"}, {"t", "bool:true"},    {"s", "text:olá"},
      {"z", "empty"},       {"p", "text:O'Brien"},
  };
  for (const Case& k : cases) {
    Variant v = std::string("antes");
    QueryValue(c, sql, k.field, &v, {P("O'Brien")});
    EXPECT_EQ(VariantText(v), k.want) << k.field;
  }
}

TEST_F(QueryTest, QueryValueLeavesTheValueOnFailure) {
  Connection c(*conninfo_);
  struct Case {
    const char* sql;
    const char* field;
  } cases[] = {
      {"SELECT * FROM \"Nada\"", ""},
      {"SELECT 1 AS a", "b"},
      {"SELECT 1 WHERE false", ""},
      {"SELECT 1/0", ""},
  };
  for (const Case& k : cases) {
    Variant v = 5;
    QueryValue(c, k.sql, k.field, &v);
    EXPECT_EQ(VariantText(v), "int:5") << k.sql;
  }
  EXPECT_EQ(c.Exec("SELECT 2").Text(0, 0), "2");
}

}  // namespace
}  // namespace varlo::db
