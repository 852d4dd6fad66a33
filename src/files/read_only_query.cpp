#include "files/read_only_query.h"

#include <string>

namespace varlo::files {
namespace {

// Rolls back whatever is still open when the run ends; a text that ended
// the transaction itself leaves nothing to roll back.
class RollBackOnExit {
 public:
  explicit RollBackOnExit(db::Connection& conn) : conn_(conn) {}
  RollBackOnExit(const RollBackOnExit&) = delete;
  RollBackOnExit& operator=(const RollBackOnExit&) = delete;
  ~RollBackOnExit() {
    if (!conn_.InTransaction()) return;
    try {
      conn_.Exec("ROLLBACK");
    } catch (const db::SqlError&) {
      // The connection is gone; the server has rolled back on its own.
    }
  }

 private:
  db::Connection& conn_;
};

}  // namespace

db::Result RunReadOnly(db::Connection& conn, std::string_view sql,
                       std::chrono::milliseconds timeout) {
  conn.Exec("BEGIN TRANSACTION READ ONLY");
  RollBackOnExit roll_back(conn);
  conn.Exec("SET LOCAL statement_timeout = " + std::to_string(timeout.count()));
  // One statement through the extended protocol: "...; COMMIT; ..." cannot
  // step out of the transaction.
  return conn.Exec(sql);
}

}  // namespace varlo::files
