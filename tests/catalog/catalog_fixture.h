// Fixture of the catalogue suites: one database per test program at the
// program's schema level, holding a small restaurant (see
// catalog_fixture.cpp for its rows). Every test runs inside a transaction
// that is rolled back afterwards, so a test may add or change rows freely,
// and inside a fresh current folder (the product query file and the pack
// trace go there).
#ifndef VARLO_TESTS_CATALOG_CATALOG_FIXTURE_H_
#define VARLO_TESTS_CATALOG_CATALOG_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "database/pg.h"
#include "command/answer.h"
#include "command/command_context.h"
#include "support/test_db.h"

namespace varlo::catalog::testing {

class CatalogTest : public ::testing::Test {
 protected:
  // The database is "t_catalog_" + `suite`, created on first use.
  explicit CatalogTest(std::string_view suite);
  void SetUp() override;
  void TearDown() override;

  db::Connection& conn() { return *conn_; }
  command::CommandContext& ctx() { return ctx_; }
  // The current folder of the test.
  const std::filesystem::path& folder() const { return folder_->path(); }

  // Runs fixture statements (no parameters) inside the test's transaction,
  // as the point of sale's owner (the code under test runs as the server's
  // role).
  void Exec(std::string_view sql) { varlo::testing::AsPosOwner(*conn_, sql); }
  // The first column of the first row of `sql`.
  std::string Scalar(std::string_view sql);
  // The answer of a GET of `target` through the command table, from the
  // default answer "DEFAULT".
  std::string Request(const std::string& target);

 private:
  db::Connection* conn_ = nullptr;
  command::CommandContext ctx_;
  std::unique_ptr<varlo::testing::TempDir> folder_;
  std::filesystem::path previous_folder_;
  std::string suite_;
};

// The whole text of a file ("" when it does not exist).
std::string ReadFile(const std::filesystem::path& file);

}  // namespace varlo::catalog::testing

#endif  // VARLO_TESTS_CATALOG_CATALOG_FIXTURE_H_
