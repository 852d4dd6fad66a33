// Test support: the throwaway PostgreSQL cluster of the test run, fresh
// databases in it, and temporary folders.
#ifndef VARLO_TESTS_SUPPORT_TEST_DB_H_
#define VARLO_TESTS_SUPPORT_TEST_DB_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "database/pg.h"

namespace varlo::testing {

// The source tree's root (VARLO_SOURCE_DIR, set by CTest).
std::filesystem::path SourceDir();

// The libpq connection string of the test cluster as the server's own role
// varlo_servidor (not a superuser), without a dbname. Throws (a missing
// cluster is a broken run) when the cluster was not started.
std::string ClusterConninfo();

// The connection string naming the database `name` as the cluster's
// superuser postgres: for the set-up work only the point of sale's owner
// may do (its rows, its tables), never for the code under test. Say why at
// each use.
std::string AdminConninfo(std::string_view name);

// Runs `sql` (statements without parameters) on the database `name` as the
// superuser, on a session of its own: AdminConninfo's set-up work in one
// call.
void AdminExec(std::string_view name, std::string_view sql);

// A session on the database `name` for suites whose fixture writes the
// point of sale's rows inside the test's own transaction, beside the code
// under test: connected as the superuser (the point of sale's owner), it
// acts as varlo_servidor (SET ROLE), so that the code under test has
// exactly the server's rights, and AsPosOwner runs the fixture's statements
// with the owner's.
db::Connection ServerSession(std::string_view name);

// Runs `sql` (statements without parameters) on a ServerSession as the
// point of sale's owner, then acts as varlo_servidor again (also when `sql`
// fails). Inside a transaction the owner's rights end with it at the latest.
void AsPosOwner(db::Connection& session, std::string_view sql);

// The connection string naming the database `name` as the ad-hoc role
// varlo_consulta (the cluster trusts loopback: no password). It reads what
// the role step granted (CreateSchemaTestDatabase runs it).
std::string ConsultaConninfo(std::string_view name);

// Drops and creates the database `name`, applies db/pos/*.sql and, with
// `demo`, db/demo/*.sql as the superuser, then the roles script
// (db/roles/papeis.sql), and returns the connection string naming it as
// varlo_servidor. Throws when a file fails to apply.
std::string CreateTestDatabase(std::string_view name, bool demo = false);

// Runs the roles script (db/roles/papeis.sql) on the database `name` with
// psql, as the administrator does. Throws with psql's output on failure.
void ApplyRoles(std::string_view name);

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
