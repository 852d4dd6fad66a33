// Fixture of the orders suites: one database per test program at the
// program's schema level, and a small restaurant (see orders_fixture.cpp
// for its rows) written inside each test's transaction, so that every time
// of the service in progress is exact relative to the transaction's clock
// ("NOW" of vw_DataHora). The transaction is rolled back afterwards.
//
// Suites that run order entry from packs, which commits its own
// transaction, use the committed mode: no restaurant and no transaction
// around the test; the queue tables are emptied before each test instead.
// Suites whose commands commit and also read the restaurant (transfers,
// payments, unlocking) use the committed restaurant: written once when the
// database is created, with the queue, payment and tracking tables emptied
// before each test.
// Every test runs in a fresh current folder (trace files go there).
#ifndef VARLO_TESTS_ORDERS_ORDERS_FIXTURE_H_
#define VARLO_TESTS_ORDERS_ORDERS_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "command/answer.h"
#include "command/command_context.h"
#include "database/pg.h"
#include "support/test_db.h"

namespace varlo::orders::testing {

enum class FixtureMode {
  kRestaurantRolledBack,  // the restaurant inside a transaction per test
  kCommitted,             // no transaction: what a test writes stays
  kRestaurantCommitted,   // the restaurant committed once; no transaction
};

class OrdersTest : public ::testing::Test {
 protected:
  // The database is "t_orders_" + `suite`, created on first use.
  OrdersTest(std::string_view suite, FixtureMode mode);
  void SetUp() override;
  void TearDown() override;

  db::Connection& conn() { return *conn_; }
  command::CommandContext& ctx() { return ctx_; }
  // The current folder of the test.
  const std::filesystem::path& folder() const { return folder_->path(); }
  // The connection string of the suite's database.
  const std::string& conninfo() const;

  using Op = std::function<void(command::CommandContext&, command::Answer&)>;
  // The answer `op` leaves, starting from "DEFAULT"; " (failed)" is added
  // when it threw.
  std::string Run(const Op& op) { return Run(op, ctx_); }
  // The same on a connection that is gone, as after losing the database.
  std::string RunWithoutDatabase(const Op& op);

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

 private:
  std::string Run(const Op& op, command::CommandContext& context);

  std::string suite_;
  FixtureMode mode_;
  db::Connection* conn_ = nullptr;
  command::CommandContext ctx_;
  std::unique_ptr<varlo::testing::TempDir> folder_;
  std::filesystem::path previous_folder_;
};

// The whole text of a file ("" when it does not exist).
std::string ReadFile(const std::filesystem::path& file);

// The 100-character status line: status, "#", message and "#" padded with
// blanks to 97 characters, "$".
std::string StatusLine(char status, std::string_view message);

// The list envelope named `name` of `count` rows written as `rows` (the
// objects joined with ",").
std::string ListEnvelope(std::string_view name, int count,
                         std::string_view rows);

}  // namespace varlo::orders::testing

#endif  // VARLO_TESTS_ORDERS_ORDERS_FIXTURE_H_
