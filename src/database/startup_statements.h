// The statements start-up runs, and the error files it opens for the
// operator: a failing statement's error and text are written to a new file
// in the temporary folder ("varlo-erro-*.txt") and opened with the desktop,
// while nobody is logged in, for ADMIN, or when detailed errors are on.
//
// Not thread-safe; start-up runs on one thread.
#ifndef VARLO_DATABASE_STARTUP_STATEMENTS_H_
#define VARLO_DATABASE_STARTUP_STATEMENTS_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "database/pg.h"

namespace varlo::db {

// Writes `text` to a new error file and opens it; a failure to do so is
// logged. Never throws.
void OpenErrorFile(const std::string& text);

class StartupStatements {
 public:
  // `error_file_due` says, when a statement fails, whether its error file is
  // written. REQUIRES: `conn` outlives this object.
  StartupStatements(Connection& conn, std::function<bool()> error_file_due)
      : conn_(conn), error_file_due_(std::move(error_file_due)) {}

  // Runs the statement; on failure writes the error file where due and
  // rethrows.
  Result Run(std::string_view sql, const std::vector<Param>& params = {});
  Connection& conn() { return conn_; }

 private:
  Connection& conn_;
  std::function<bool()> error_file_due_;
};

}  // namespace varlo::db

#endif  // VARLO_DATABASE_STARTUP_STATEMENTS_H_
