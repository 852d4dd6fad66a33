// Fixture of the guests suites: one database per test program at the
// program's schema level (the stand-in point-of-sale database and the
// carried script, no demo). Each test starts from an empty waiting list
// whose ids start again at 100000, no stored questionnaire answers and no
// relationship or guest-count settings, and runs in a fresh current folder
// (the pack trace goes there). Statements run outside any transaction, as
// the program runs them, so a refused statement does not hide the next one.
#ifndef VARLO_TESTS_GUESTS_GUESTS_FIXTURE_H_
#define VARLO_TESTS_GUESTS_GUESTS_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "command/command_context.h"
#include "database/pg.h"
#include "support/test_db.h"

namespace varlo::guests::testing {

// The connection string of the test program's database "t_guests_" +
// `suite`, created on first use.
const std::string& SuiteConninfo(std::string_view suite);

class GuestsTest : public ::testing::Test {
 protected:
  explicit GuestsTest(std::string_view suite) : suite_(suite) {}
  void SetUp() override;
  void TearDown() override;

  db::Connection& conn() { return *conn_; }
  // The same database as the point of sale's owner, for the rows the point
  // of sale writes.
  db::Connection& owner() { return *owner_; }
  command::CommandContext& ctx() { return ctx_; }
  const std::filesystem::path& folder() const { return folder_->path(); }

  // The first column of the first row as text; "NULL" for NULL, "<no row>"
  // without a row.
  std::string Scalar(std::string_view sql,
                     const std::vector<db::Param>& params = {});
  // Every row as "a|b|c" lines joined by "\n" (NULL as "NULL").
  std::string Rows(std::string_view sql,
                   const std::vector<db::Param>& params = {});

 private:
  std::string suite_;
  std::unique_ptr<db::Connection> conn_;
  std::unique_ptr<db::Connection> owner_;
  command::CommandContext ctx_;
  std::unique_ptr<varlo::testing::TempDir> folder_;
  std::filesystem::path previous_folder_;
};

// A connection to the suite's database that is already closed: every
// statement on it fails as on a lost connection.
std::unique_ptr<db::Connection> ClosedConnection(std::string_view suite);

}  // namespace varlo::guests::testing

#endif  // VARLO_TESTS_GUESTS_GUESTS_FIXTURE_H_
