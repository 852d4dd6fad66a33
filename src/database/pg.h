// Thin RAII layer over libpq: a connection, a result and a transaction.
// Every statement takes request values as bound text parameters.
//
// Thread-safety: a Connection is not thread-safe; the program uses its one
// connection from one request (or one operator command) at a time. Result
// objects are immutable and may be read from any thread.
#ifndef VARLO_DATABASE_PG_H_
#define VARLO_DATABASE_PG_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;

namespace varlo::db {

// A failed statement or connection: the server's message, its SQLSTATE
// ("" when libpq itself failed, e.g. the connection is gone) and the
// statement text that failed ("" for connection failures).
class SqlError : public std::runtime_error {
 public:
  SqlError(const std::string& message, std::string sqlstate, std::string query)
      : std::runtime_error(message),
        sqlstate_(std::move(sqlstate)),
        query_(std::move(query)) {}
  const std::string& sqlstate() const { return sqlstate_; }
  const std::string& query() const { return query_; }
  // True when the failure means the connection is unusable (class 08, or no
  // SQLSTATE because the socket broke).
  bool IsConnectionLoss() const;

 private:
  std::string sqlstate_;
  std::string query_;
};

// One bound parameter in text form; std::nullopt binds SQL NULL.
using Param = std::optional<std::string>;

inline Param P(std::string_view v) { return std::string(v); }
inline Param P(const char* v) { return std::string(v); }
inline Param P(const std::string& v) { return v; }
inline Param P(int v) { return std::to_string(v); }
inline Param P(long v) { return std::to_string(v); }
inline Param P(long long v) { return std::to_string(v); }
inline Param P(bool v) { return std::string(v ? "true" : "false"); }
// Doubles are written with "." and enough digits to read back the same value.
Param P(double v);
inline Param P(std::nullopt_t) { return std::nullopt; }

// Owns one PGresult. Move-only. Rows and columns count from 0.
class Result {
 public:
  Result() = default;
  explicit Result(pg_result* r) : r_(r) {}
  Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  Result& operator=(Result&& o) noexcept;
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result();

  int Rows() const;
  int Columns() const;
  std::string_view ColumnName(int c) const;
  // Index of the column with exactly this name; -1 when absent.
  int ColumnIndex(std::string_view name) const;
  // The PostgreSQL type oid of column c (see pg_type; 23 int4, 1700
  // numeric...).
  unsigned ColumnType(int c) const;
  bool IsNull(int r, int c) const;
  // The value as the server sent it in text form; "" for NULL.
  // REQUIRES: 0 <= r < Rows(), 0 <= c < Columns().
  std::string_view Text(int r, int c) const;
  // The value, or std::nullopt for NULL.
  std::optional<std::string> Value(int r, int c) const;
  // Rows touched by INSERT/UPDATE/DELETE; 0 for other statements.
  long long AffectedRows() const;
  pg_result* get() const { return r_; }

 private:
  pg_result* r_ = nullptr;
};

// TCP keepalives and the user time-out of the connection's socket: on a dead
// link (cable pulled, database host gone) the next statement, or the
// connection watch's probe, fails within about `user_timeout_seconds` when
// data is waiting to be acknowledged, and an idle connection is found dead
// after about idle + interval x count seconds, instead of the system's
// hours. A value of 0 keeps the system's own for that item. They apply to
// TCP connections only (not to a local socket).
struct Keepalives {
  int idle_seconds = 10;          // libpq keepalives_idle
  int interval_seconds = 3;       // libpq keepalives_interval
  int count = 3;                  // libpq keepalives_count
  int user_timeout_seconds = 15;  // libpq tcp_user_timeout (in ms there)
};

// A statement that each connection prepares the first time it runs there
// and afterwards runs by name, so that its plan is kept from one run to the
// next. A new connection (after a reconnect) prepares it again, and so does
// a connection whose prepared statement was lost (DEALLOCATE, DISCARD) or
// whose tables changed their columns under it.
//
// The text is fixed for the life of the object; a query whose text can
// change is a new Statement for each text. Copies share one identity. When
// the last copy is gone, each connection that prepared it lets its prepared
// statement go the next time that connection prepares another one.
//
// Immutable: may be shared between threads (it holds no connection).
class Statement {
 public:
  // REQUIRES: `sql` is one statement; parameters are $1, $2, ...
  explicit Statement(std::string sql);
  const std::string& sql() const { return shared_->sql; }

 private:
  friend class Connection;
  struct Shared {
    std::uint64_t id;  // unique in the process
    std::string sql;
  };
  std::shared_ptr<const Shared> shared_;
};

// Settings applied when a connection is made; zero or empty keeps the
// server's or libpq's own setting. A value written in the connection string
// itself wins over every one of them.
struct ConnectOptions {
  // Longest wait for the server while connecting. A connect_timeout written
  // in the connection string itself wins.
  int connect_timeout_seconds = 0;
  // Longest run of one statement (SET statement_timeout after connecting).
  int statement_timeout_seconds = 0;
  // The session's application name (pg_stat_activity.application_name). A
  // value written in the connection string itself wins.
  std::string application_name;
  // Keepalives switched on with these values; std::nullopt leaves libpq's
  // (keepalives on, with the system's timing of about two hours).
  std::optional<Keepalives> keepalives;
  // Switches just-in-time compilation off for this session only (SET jit =
  // off): compiling a short statement costs more than it saves. Off keeps
  // the database's own setting.
  bool jit_off = false;
  // The session's schema search path (SET search_path TO ...), written as
  // SQL ("dbo, public"); empty keeps the role's or database's own.
  std::string search_path;
};

// Owns one PGconn. Move-only.
class Connection {
 public:
  // Connects with the libpq connection string. Throws SqlError with the
  // server's message when the connection cannot be made.
  explicit Connection(const std::string& conninfo);
  // The same with the settings of `options`.
  Connection(const std::string& conninfo, const ConnectOptions& options);
  Connection(Connection&& o) noexcept;
  Connection& operator=(Connection&& o) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs one statement with bound text parameters ($1, $2, ...) and returns
  // its result. Throws SqlError (with SQLSTATE and the statement) on failure.
  Result Exec(std::string_view sql, const std::vector<Param>& params = {});

  // Runs one statement without parameters and hands its rows to `each_row`
  // one at a time, as the server sends them, each as a result of one row,
  // so that the whole result is never held at once. Returns the statement's
  // closing result: no rows, but the columns of a query (none for a
  // statement that gives no rows). A failure after some rows throws
  // SqlError as Exec does, after the rows already handed over. When
  // `each_row` throws, the rest of the rows are read and dropped, and its
  // exception is thrown on.
  Result ExecRows(std::string_view sql,
                  const std::function<void(const Result& row)>& each_row);

  // Runs a prepared statement: prepared on this connection the first time,
  // by name afterwards. When the server no longer holds it, or its result
  // columns changed, it is prepared again and, outside a transaction, run
  // once more. Throws SqlError (with SQLSTATE and the statement's text) on
  // failure, preparing included.
  Result Exec(const Statement& statement,
              const std::vector<Param>& params = {});

  // Statements prepared on this connection and still held by the server.
  std::size_t PreparedCount() const { return prepared_.size(); }

  // Runs several statements separated by ";" without parameters (simple
  // query protocol). Throws SqlError at the first failing statement.
  void ExecScript(std::string_view sql);

  // True when the connection is open as far as libpq knows (it learns of a
  // lost server only when a statement fails).
  bool IsConnected() const;

  // True while a transaction is open on the session (or failed inside one).
  bool InTransaction() const;

  // Ends the session now. Afterwards IsConnected() is false and every
  // statement throws SqlError (SQLSTATE 08003). Never throws.
  void Close();

  // Returns the session to where it stood right after connecting: DISCARD
  // ALL (prepared statements, temporary tables, advisory locks, LISTEN,
  // cursors, every session setting), then the settings of the
  // ConnectOptions it was made with. Statements prepared here are prepared
  // afresh when next run. Throws SqlError on failure; the session is then in
  // no known state and should be closed.
  // REQUIRES: no transaction is open.
  void ResetSession();

  // Receives the server's notices (RAISE NOTICE ...) as message texts. An
  // empty function drops them (the default).
  void SetNoticeHandler(std::function<void(std::string_view)> handler);

  // The server process id serving this connection.
  int BackendPid() const;

  pg_conn* handle() const { return conn_; }

 private:
  static void NoticeThunk(void* arg, const pg_result* r);
  struct Prepared {
    std::weak_ptr<const Statement::Shared> owner;
    std::string name;  // the server's name for it on this connection
  };
  // Prepares `statement` under a new name and returns that name.
  const std::string& Prepare(const Statement& statement);
  // Lets go of the prepared statements whose Statement is gone.
  void ReleaseForgotten();

  pg_conn* conn_ = nullptr;
  // By Statement id.
  std::unordered_map<std::uint64_t, Prepared> prepared_;
  // Names of prepared statements to let go when the session is idle.
  std::vector<std::string> to_release_;
  std::uint64_t prepared_names_ = 0;
  // The statements that apply the ConnectOptions' session settings.
  std::string session_;
  // Heap-held so that the notice callback's pointer survives moves.
  std::unique_ptr<std::function<void(std::string_view)>> notice_;
};

// A transaction that rolls back unless Commit() ran. Not nestable.
class Transaction {
 public:
  explicit Transaction(Connection& c);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  // Rolls back when Commit() was not called; never throws.
  ~Transaction();
  // Throws SqlError when the commit fails (the transaction is then over).
  void Commit();

 private:
  Connection& c_;
  bool done_ = false;
};

}  // namespace varlo::db

#endif  // VARLO_DATABASE_PG_H_
