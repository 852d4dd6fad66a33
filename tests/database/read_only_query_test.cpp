#include "database/read_only_query.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/test_db.h"

namespace varlo::db {
namespace {

using namespace std::chrono_literals;

class ReadOnlyQueryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    conninfo_ = new std::string(
        varlo::testing::CreateTestDatabase("t_database_read_only_query"));
    conn_ = new Connection(*conninfo_);
    conn_->Exec("CREATE TABLE t (n integer)");
  }
  static void TearDownTestSuite() {
    delete conn_;
    conn_ = nullptr;
    delete conninfo_;
    conninfo_ = nullptr;
  }
  static std::string Scalar(std::string_view sql) {
    return std::string(conn_->Exec(sql).Text(0, 0));
  }
  static std::string* conninfo_;
  static Connection* conn_;
};
std::string* ReadOnlyQueryTest::conninfo_ = nullptr;
Connection* ReadOnlyQueryTest::conn_ = nullptr;

TEST_F(ReadOnlyQueryTest, AQueryThatRunsTooLongIsStopped) {
  const auto start = std::chrono::steady_clock::now();
  try {
    RunReadOnly(*conn_, "select pg_sleep(20)", 200ms);
    ADD_FAILURE() << "the query was not stopped";
  } catch (const SqlError& e) {
    EXPECT_EQ(e.sqlstate(), kQueryCanceled);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_FALSE(conn_->InTransaction());
  // The time-out belonged to that transaction only.
  EXPECT_EQ(Scalar("SHOW statement_timeout"),
            Scalar("SELECT reset_val FROM pg_settings "
                   "WHERE name = 'statement_timeout'"));
  EXPECT_EQ(kAdHocTimeout, 30s);
}

TEST_F(ReadOnlyQueryTest, NoTimeLeftRunsNothing) {
  for (const auto timeout : {0ms, -5ms}) {
    try {
      RunReadOnly(*conn_, "insert into t values (1)", timeout);
      ADD_FAILURE() << "it ran";
    } catch (const SqlError& e) {
      EXPECT_EQ(e.sqlstate(), kQueryCanceled);
    }
  }
  EXPECT_FALSE(conn_->InTransaction());
}

// Inside the transaction a request's snapshot was taken in, the text runs
// in it (seeing that snapshot), the transaction becomes read-only even if
// it was not, and the time-out lasts to its end.
TEST_F(ReadOnlyQueryTest, InsideAnOpenTransactionItRunsThereReadOnly) {
  Connection writer(*conninfo_);
  conn_->ExecScript("BEGIN ISOLATION LEVEL REPEATABLE READ; SELECT 1");
  writer.Exec("INSERT INTO t VALUES (7)");
  EXPECT_EQ(RunReadOnly(*conn_, "select count(*) from t").Text(0, 0), "0")
      << "the snapshot of the open transaction";
  EXPECT_TRUE(conn_->InTransaction()) << "the caller ends it";
  EXPECT_EQ(Scalar("SHOW transaction_read_only"), "on");
  EXPECT_THROW(RunReadOnly(*conn_, "insert into t values (8)"), SqlError);
  conn_->Exec("ROLLBACK");

  conn_->Exec("BEGIN");
  try {
    RunReadOnly(*conn_, "select pg_sleep(20)", 200ms);
    ADD_FAILURE() << "the query was not stopped";
  } catch (const SqlError& e) {
    EXPECT_EQ(e.sqlstate(), kQueryCanceled);
  }
  conn_->Exec("ROLLBACK");
  EXPECT_EQ(Scalar("SELECT count(*) FROM t"), "1");
  writer.Exec("DELETE FROM t");
}

// Rows handed over one at a time run under the same rules: read-only, the
// time-out, nothing left open.
TEST_F(ReadOnlyQueryTest, RowByRowRunsUnderTheSameRules) {
  int rows = 0;
  const auto count = [&rows](const Result&) { ++rows; };
  EXPECT_EQ(RunReadOnlyRows(*conn_, "select generate_series(1, 4)", count)
                .Columns(),
            1);
  EXPECT_EQ(rows, 4);
  EXPECT_THROW(RunReadOnlyRows(*conn_, "insert into t values (9)", count),
               SqlError);
  try {
    RunReadOnlyRows(*conn_, "select pg_sleep(20)", count, 200ms);
    ADD_FAILURE() << "the query was not stopped";
  } catch (const SqlError& e) {
    EXPECT_EQ(e.sqlstate(), kQueryCanceled);
  }
  EXPECT_FALSE(conn_->InTransaction());
  EXPECT_EQ(Scalar("SELECT count(*) FROM t"), "0");
}

}  // namespace
}  // namespace varlo::db
