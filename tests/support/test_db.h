// Test support: the throwaway PostgreSQL cluster of the test run, fresh
// databases in it, and temporary folders.
#ifndef VARLO_TESTS_SUPPORT_TEST_DB_H_
#define VARLO_TESTS_SUPPORT_TEST_DB_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace varlo::testing {

// The source tree's root (VARLO_SOURCE_DIR, set by CTest).
std::filesystem::path SourceDir();

// The libpq connection string of the test cluster, without a dbname.
// Fails the calling test (GTEST_SKIP is not used: a missing cluster is a
// broken run) when the cluster was not started.
std::string ClusterConninfo();

// Drops and creates the database `name`, applies db/pos/*.sql and, with
// `demo`, db/demo/*.sql, and returns the connection string naming it.
// Throws when a file fails to apply.
std::string CreateTestDatabase(std::string_view name, bool demo = false);

// Drops the database `name` if present.
void DropTestDatabase(std::string_view name);

// A fresh folder below the system's temporary folder, removed with all its
// contents when the object dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace varlo::testing

#endif  // VARLO_TESTS_SUPPORT_TEST_DB_H_
