#include "support/test_db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "database/ad_hoc_role.h"
#include "database/pg.h"
#include "support/private_cluster.h"

namespace varlo::testing {
namespace {

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Quoted(std::string_view name) {
  std::string q = "\"";
  for (char c : name) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

void ApplyFolder(db::Connection& conn, const std::filesystem::path& dir) {
  if (!std::filesystem::exists(dir)) return;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".sql") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    try {
      conn.ExecScript(ReadFile(f));
    } catch (const db::SqlError& e) {
      throw std::runtime_error(f.string() + ": " + e.what());
    }
  }
}

// A file of the test cluster's state folder (scripts/pg.sh test-start),
// trimmed.
std::string StateFile(std::string_view file) {
  const char* state = std::getenv("VARLO_TEST_STATE");
  if (state == nullptr) throw std::runtime_error("VARLO_TEST_STATE is not set");
  std::string info = ReadFile(std::filesystem::path(state) / file);
  while (!info.empty() && (info.back() == '\n' || info.back() == ' '))
    info.pop_back();
  return info;
}

}  // namespace

std::filesystem::path SourceDir() {
  const char* dir = std::getenv("VARLO_SOURCE_DIR");
  if (dir == nullptr) throw std::runtime_error("VARLO_SOURCE_DIR is not set");
  return dir;
}

std::string ClusterConninfo() { return StateFile("conninfo"); }

std::string AdminConninfo(std::string_view name) {
  return StateFile("admin_conninfo") + " dbname=" + std::string(name);
}

void AdminExec(std::string_view name, std::string_view sql) {
  db::Connection admin(AdminConninfo(name));
  admin.Exec("SET client_min_messages = warning");
  admin.ExecScript(sql);
}

db::Connection ServerSession(std::string_view name) {
  db::Connection session(AdminConninfo(name));
  session.Exec("SET ROLE varlo_servidor");
  return session;
}

void AsPosOwner(db::Connection& session, std::string_view sql) {
  const bool in_transaction = session.InTransaction();
  const std::string local = in_transaction ? "LOCAL " : "";
  session.Exec("SET " + local + "ROLE NONE");
  try {
    session.ExecScript(sql);
  } catch (...) {
    // An aborted transaction gives the role back when it is rolled back.
    if (!in_transaction) session.Exec("SET ROLE varlo_servidor");
    throw;
  }
  session.Exec("SET " + local + "ROLE varlo_servidor");
}

std::string ConsultaConninfo(std::string_view name) {
  return "host=127.0.0.1 port=" + StateFile("port") +
         " user=" + std::string(db::kAdHocRole) +
         " dbname=" + std::string(name);
}

void DropTestDatabase(std::string_view name) {
  db::Connection admin(AdminConninfo("postgres"));
  admin.Exec("DROP DATABASE IF EXISTS " + Quoted(name) + " WITH (FORCE)");
}

void ApplyRoles(std::string_view name) {
  TempDir log_folder;
  const std::filesystem::path log = log_folder.path() / "roles.log";
  if (RunToEnd({(SourceDir() / "scripts" / "pg.sh").string(), "roles",
                StateFile("port"), std::string(name)},
               {}, log) != 0)
    throw std::runtime_error("db/roles/papeis.sql failed on " +
                             std::string(name) + ": " + ReadFile(log));
}

std::string CreateTestDatabase(std::string_view name, bool demo) {
  DropTestDatabase(name);
  {
    db::Connection admin(AdminConninfo("postgres"));
    admin.Exec("CREATE DATABASE " + Quoted(name) +
               " ENCODING 'UTF8' TEMPLATE template0");
  }
  {
    // The point of sale's tables belong to its owner, as in a restaurant.
    db::Connection admin(AdminConninfo(name));
    admin.Exec("SET client_min_messages = warning");
    ApplyFolder(admin, SourceDir() / "db" / "pos");
    if (demo) ApplyFolder(admin, SourceDir() / "db" / "demo");
  }
  ApplyRoles(name);
  return ClusterConninfo() + " dbname=" + std::string(name);
}

TempDir::TempDir() {
  std::string tmpl =
      (std::filesystem::temp_directory_path() / "varlo-test.XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed for " + tmpl);
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace varlo::testing
