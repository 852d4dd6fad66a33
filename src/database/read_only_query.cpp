#include "database/read_only_query.h"

#include <string>

namespace varlo::db {
namespace {

// Rolls back whatever is still open when the run ends; a text that ended
// the transaction itself leaves nothing to roll back.
class RollBackOnExit {
 public:
  explicit RollBackOnExit(Connection& conn) : conn_(conn) {}
  RollBackOnExit(const RollBackOnExit&) = delete;
  RollBackOnExit& operator=(const RollBackOnExit&) = delete;
  ~RollBackOnExit() {
    if (!conn_.InTransaction()) return;
    try {
      conn_.Exec("ROLLBACK");
    } catch (const SqlError&) {
      // The connection is gone; the server has rolled back on its own.
    }
  }

 private:
  Connection& conn_;
};

// Runs `run` on `conn` as RunReadOnly says: read-only, with the time-out.
template <class Run>
Result InReadOnly(Connection& conn, std::string_view sql,
                  std::chrono::milliseconds timeout, const Run& run) {
  if (timeout.count() <= 0) {
    throw SqlError("the query's time ran out before it could start",
                   kQueryCanceled, std::string(sql));
  }
  const std::string limit =
      "SET LOCAL statement_timeout = " + std::to_string(timeout.count());
  if (conn.InTransaction()) {
    // A transaction may always be made read-only, even after its snapshot
    // was taken.
    conn.ExecScript("SET TRANSACTION READ ONLY;" + limit);
    return run();
  }
  RollBackOnExit roll_back(conn);
  conn.ExecScript("BEGIN TRANSACTION READ ONLY;" + limit);
  // One statement through the extended protocol: "...; COMMIT; ..." cannot
  // step out of the transaction.
  return run();
}

}  // namespace

Result RunReadOnly(Connection& conn, std::string_view sql,
                   std::chrono::milliseconds timeout) {
  return InReadOnly(conn, sql, timeout, [&] { return conn.Exec(sql); });
}

Result RunReadOnlyRows(Connection& conn, std::string_view sql,
                       const std::function<void(const Result& row)>& each_row,
                       std::chrono::milliseconds timeout) {
  return InReadOnly(conn, sql, timeout,
                    [&] { return conn.ExecRows(sql, each_row); });
}

}  // namespace varlo::db
