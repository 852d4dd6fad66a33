// Fixture of the reports suites: one database per test program at the
// program's schema level, and a small restaurant (see reports_fixture.cpp
// for its rows) written inside each test's transaction, so that every time
// of the service is exact relative to the transaction's clock ("NOW" of
// vw_DataHora). The transaction is rolled back afterwards. Every test runs
// in a fresh current folder.
#ifndef VARLO_TESTS_REPORTS_REPORTS_FIXTURE_H_
#define VARLO_TESTS_REPORTS_REPORTS_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "command/answer.h"
#include "command/command_context.h"
#include "database/pg.h"
#include "support/test_db.h"

namespace varlo::reports::testing {

// The statements that write the small restaurant into an empty database at
// the program's schema level.
std::string_view RestaurantSql();

class ReportsTest : public ::testing::Test {
 protected:
  // The database is "t_reports_" + `suite`, created on first use.
  explicit ReportsTest(std::string_view suite);
  void SetUp() override;
  void TearDown() override;

  db::Connection& conn() { return *conn_; }
  command::CommandContext& ctx() { return ctx_; }
  // The current folder of the test.
  const std::filesystem::path& folder() const { return folder_->path(); }

  // Runs statements without parameters as the point of sale's owner (the
  // code under test runs as the server's role).
  void Exec(std::string_view sql) { varlo::testing::AsPosOwner(*conn_, sql); }
  // The first column of the first row of `sql` ("" without rows or NULL).
  std::string Scalar(std::string_view sql,
                     const std::vector<db::Param>& params = {});
  // Every row of `sql`, each as its columns' texts joined with "|" (NULL as
  // "<null>").
  std::vector<std::string> Rows(std::string_view sql,
                                const std::vector<db::Param>& params = {});

  // Adds to the account closed today (10101) an order of 3 AGUA SEM GAS
  // and their return (-3): the product's quantities cancel out.
  void SellAndTakeBackWater();

  // The answer of the command table to a GET of `target` (the query string
  // encoded), as the frame would send it before conversion; "DEFAULT" when
  // the command left the default answer.
  std::string Request(const std::string& target);

 private:
  std::string suite_;
  db::Connection* conn_ = nullptr;
  command::CommandContext ctx_;
  std::unique_ptr<varlo::testing::TempDir> folder_;
  std::filesystem::path previous_folder_;
};

// The goal of the waiters with a goal on the database's weekday of today:
// the fixture's goals are 100 on Sunday, 200 on Monday, ... 700 on
// Saturday.
int TodaysGoal(db::Connection& conn);

}  // namespace varlo::reports::testing

#endif  // VARLO_TESTS_REPORTS_REPORTS_FIXTURE_H_
