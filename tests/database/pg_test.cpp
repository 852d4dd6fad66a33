#include "database/pg.h"

#include <gtest/gtest.h>

#include "support/test_db.h"

namespace varlo::db {
namespace {

class PgTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    conninfo_ = new std::string(varlo::testing::CreateTestDatabase("t_database_pg"));
  }
  static std::string* conninfo_;
};
std::string* PgTest::conninfo_ = nullptr;

TEST_F(PgTest, BoundParametersTravelUnchanged) {
  Connection c(*conninfo_);
  const Result r = c.Exec("SELECT $1::text AS a, $2::int + 1 AS b, $3::text IS NULL AS c",
                          {P("O'Brien; DROP TABLE x --"), P(41), P(std::nullopt)});
  ASSERT_EQ(r.Rows(), 1);
  EXPECT_EQ(r.Text(0, 0), "O'Brien; DROP TABLE x --");
  EXPECT_EQ(r.Text(0, 1), "42");
  EXPECT_EQ(r.Text(0, 2), "t");
  EXPECT_EQ(r.ColumnIndex("b"), 1);
  EXPECT_EQ(r.ColumnIndex("z"), -1);
}

TEST_F(PgTest, FailureCarriesSqlstateAndStatement) {
  Connection c(*conninfo_);
  try {
    c.Exec("SELECT * FROM \"Nada\"");
    FAIL() << "no error";
  } catch (const SqlError& e) {
    EXPECT_EQ(e.sqlstate(), "42P01");
    EXPECT_EQ(e.query(), "SELECT * FROM \"Nada\"");
    EXPECT_FALSE(e.IsConnectionLoss());
  }
  EXPECT_EQ(c.Exec("SELECT 1").Text(0, 0), "1");
}

TEST_F(PgTest, TransactionRollsBackUnlessCommitted) {
  Connection c(*conninfo_);
  c.Exec("CREATE TABLE IF NOT EXISTS tx_probe (v int)");
  c.Exec("DELETE FROM tx_probe");
  {
    Transaction t(c);
    c.Exec("INSERT INTO tx_probe VALUES (1)");
  }
  {
    Transaction t(c);
    c.Exec("INSERT INTO tx_probe VALUES (2)");
    t.Commit();
  }
  EXPECT_EQ(c.Exec("SELECT string_agg(v::text, ',') FROM tx_probe").Text(0, 0), "2");
}

TEST_F(PgTest, ScriptReportsFirstFailureAndConnectionStaysUsable) {
  Connection c(*conninfo_);
  std::vector<std::string> notices;
  c.SetNoticeHandler([&](std::string_view m) { notices.emplace_back(m); });
  EXPECT_THROW(c.ExecScript("DO $$BEGIN RAISE NOTICE 'um'; END$$; SELECT 1/0; SELECT 2"),
               SqlError);
  EXPECT_EQ(notices, std::vector<std::string>{"um"});
  EXPECT_EQ(c.Exec("SELECT 3").Text(0, 0), "3");
}

TEST(PgConnect, RefusedConnectionThrows) {
  EXPECT_THROW(Connection("host=127.0.0.1 port=1 connect_timeout=2"), SqlError);
}

}  // namespace
}  // namespace varlo::db
