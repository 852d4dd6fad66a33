/*
 * Runs start-up SQL on a borrowed connection. When a statement throws SqlError and the predicate
 * agrees, the error and the statement text go into a new temporary file, which is opened with the
 * desktop shell. The error is then rethrown unchanged.
 */
#include "database/startup_statements.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "base/desktop.h"
#include "base/files.h"
#include "base/log.h"

namespace varlo::db {
namespace {

namespace fs = std::filesystem;

fs::path NewTempTextFile(const std::string& text) {
  std::error_code ec;
  std::string name =
      (fs::temp_directory_path(ec) / "varlo-erro-XXXXXX.txt").string();
  // mkstemps fills the six X's in place, keeps the four-character ".txt" suffix, and creates the
  // file exclusively.
  const int fd = mkstemps(name.data(), 4);
  if (fd < 0)
    throw std::runtime_error("Arquivo de erro: não foi possível criar " + name);
  close(fd);
  base::SaveTextToFile(text, name);
  return name;
}

}  // namespace

void OpenErrorFile(const std::string& text) {
  try {
    base::OpenWithShell(NewTempTextFile(text).string());
  } catch (const std::runtime_error& e) {
    LogLine(e.what());
  }
}

Result StartupStatements::Run(std::string_view sql,
                              const std::vector<Param>& params) {
  try {
    return conn_.Exec(sql, params);
  } catch (const SqlError& e) {
    // An empty predicate means no file is written.
    if (error_file_due_ && error_file_due_())
      OpenErrorFile(std::string(e.what()) + "\r\n\r\n" + std::string(sql));
    throw;
  }
}

}  // namespace varlo::db
