#include "support/test_db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "database/pg.h"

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

}  // namespace

std::filesystem::path SourceDir() {
  const char* dir = std::getenv("VARLO_SOURCE_DIR");
  if (dir == nullptr) throw std::runtime_error("VARLO_SOURCE_DIR is not set");
  return dir;
}

std::string ClusterConninfo() {
  const char* state = std::getenv("VARLO_TEST_STATE");
  if (state == nullptr) throw std::runtime_error("VARLO_TEST_STATE is not set");
  std::string info = ReadFile(std::filesystem::path(state) / "conninfo");
  while (!info.empty() && (info.back() == '\n' || info.back() == ' '))
    info.pop_back();
  return info;
}

void DropTestDatabase(std::string_view name) {
  db::Connection admin(ClusterConninfo() + " dbname=postgres");
  admin.Exec("DROP DATABASE IF EXISTS " + Quoted(name) + " WITH (FORCE)");
}

std::string CreateTestDatabase(std::string_view name, bool demo) {
  DropTestDatabase(name);
  {
    db::Connection admin(ClusterConninfo() + " dbname=postgres");
    admin.Exec("CREATE DATABASE " + Quoted(name) +
               " ENCODING 'UTF8' TEMPLATE template0");
  }
  const std::string info = ClusterConninfo() + " dbname=" + std::string(name);
  db::Connection conn(info);
  conn.Exec("SET client_min_messages = warning");
  ApplyFolder(conn, SourceDir() / "db" / "pos");
  if (demo) ApplyFolder(conn, SourceDir() / "db" / "demo");
  return info;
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
