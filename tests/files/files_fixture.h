// Fixture of the picture and query suites: one database per test program at
// the program's schema level holding a few categories and products (see
// files_fixture.cpp), a fresh program folder and a fresh current folder for
// each test, and a command context over them.
//
// Tests do not run inside a transaction (the ad-hoc queries open their own);
// a test that changes rows restores them.
#ifndef VARLO_TESTS_FILES_FILES_FIXTURE_H_
#define VARLO_TESTS_FILES_FILES_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "command/command_context.h"
#include "database/pg.h"
#include "support/test_db.h"
#include "support/test_util.h"

namespace varlo::files::testing {

class FilesTest : public ::testing::Test {
 protected:
  // The database is "t_files_" + `suite`, created on first use.
  explicit FilesTest(std::string_view suite);
  void SetUp() override;
  void TearDown() override;

  db::Connection& conn() { return *conn_; }
  // The connection string of the suite's database.
  const std::string& conninfo() const { return conninfo_; }
  command::CommandContext& ctx() { return ctx_; }
  const std::filesystem::path& program_folder() const {
    return program_->path();
  }
  const std::filesystem::path& current_folder() const {
    return current_->path();
  }
  // The first column of the first row of `sql`; "" without rows.
  std::string Scalar(std::string_view sql);

 private:
  std::string suite_;
  db::Connection* conn_ = nullptr;
  std::string conninfo_;
  command::CommandContext ctx_;
  std::unique_ptr<varlo::testing::TempDir> program_;
  std::unique_ptr<varlo::testing::TempDir> current_;
  std::unique_ptr<varlo::testing::InFolder> in_current_;
};

// Writes `bytes` to `file`, creating its folder.
void PutFile(const std::filesystem::path& file, const std::string& bytes);

}  // namespace varlo::files::testing

#endif  // VARLO_TESTS_FILES_FILES_FIXTURE_H_
