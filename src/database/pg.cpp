#include "database/pg.h"

#include <libpq-fe.h>

#include <atomic>
#include <charconv>
#include <cstring>
#include <exception>
#include <utility>

#include "base/text.h"

namespace varlo::db {
namespace {

// libpq's message without its closing line break; "" for none.
std::string Trimmed(const char* msg) {
  return std::string(base::TrimBlanks(msg ? msg : ""));
}

[[noreturn]] void ThrowResultError(PGconn* conn, PGresult* r,
                                   std::string_view sql) {
  std::string message = r ? Trimmed(PQresultErrorMessage(r)) : "";
  if (message.empty()) message = Trimmed(PQerrorMessage(conn));
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  throw SqlError(message, state ? state : "", std::string(sql));
}

// SQLSTATE of a prepared statement the server does not know (lost to
// DEALLOCATE or DISCARD).
constexpr std::string_view kUnknownStatement = "26000";
// "cached plan must not change result type": the tables or views under a
// prepared statement changed its result columns. Its SQLSTATE (0A000) is
// shared with every other unsupported feature, a plpgsql RAISE included, so
// the error is told by its text, or, where the server writes its messages in
// another language, by the server function that raises it.
constexpr std::string_view kFeatureNotSupported = "0A000";
constexpr std::string_view kStalePlanMessage =
    "cached plan must not change result type";
constexpr std::string_view kStalePlanSource = "RevalidateCachedQuery";

std::string_view ErrorField(const PGresult* r, int field) {
  const char* value = r ? PQresultErrorField(r, field) : nullptr;
  return value ? value : "";
}

bool IsStalePlan(const PGresult* r) {
  return ErrorField(r, PG_DIAG_SQLSTATE) == kFeatureNotSupported &&
         (ErrorField(r, PG_DIAG_MESSAGE_PRIMARY) == kStalePlanMessage ||
          ErrorField(r, PG_DIAG_SOURCE_FUNCTION) == kStalePlanSource);
}

std::uint64_t NextStatementId() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

Statement::Statement(std::string sql)
    : shared_(std::make_shared<const Shared>(
          Shared{NextStatementId(), std::move(sql)})) {}

bool SqlError::IsConnectionLoss() const {
  return sqlstate_.empty() || sqlstate_.rfind("08", 0) == 0 ||
         sqlstate_ == "57P01" || sqlstate_ == "57P02" || sqlstate_ == "57P03";
}

Param P(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

Result& Result::operator=(Result&& o) noexcept {
  if (this != &o) {
    if (r_) PQclear(r_);
    r_ = o.r_;
    o.r_ = nullptr;
  }
  return *this;
}

Result::~Result() {
  if (r_) PQclear(r_);
}

int Result::Rows() const { return r_ ? PQntuples(r_) : 0; }
int Result::Columns() const { return r_ ? PQnfields(r_) : 0; }
std::string_view Result::ColumnName(int c) const { return PQfname(r_, c); }

int Result::ColumnIndex(std::string_view name) const {
  for (int c = 0; c < Columns(); ++c)
    if (ColumnName(c) == name) return c;
  return -1;
}

unsigned Result::ColumnType(int c) const { return PQftype(r_, c); }
bool Result::IsNull(int r, int c) const { return PQgetisnull(r_, r, c) != 0; }

std::string_view Result::Text(int r, int c) const {
  return std::string_view(PQgetvalue(r_, r, c),
                          static_cast<size_t>(PQgetlength(r_, r, c)));
}

std::optional<std::string> Result::Value(int r, int c) const {
  if (IsNull(r, c)) return std::nullopt;
  return std::string(Text(r, c));
}

long long Result::AffectedRows() const {
  const char* n = r_ ? PQcmdTuples(r_) : "";
  return (n && *n) ? std::atoll(n) : 0;
}

Connection::Connection(const std::string& conninfo)
    : Connection(conninfo, ConnectOptions{}) {}

Connection::Connection(const std::string& conninfo,
                       const ConnectOptions& options) {
  // Keywords are processed in order and the last value wins, so the options
  // come before the expanded connection string, which may override them.
  std::vector<std::pair<const char*, std::string>> settings;
  if (options.connect_timeout_seconds > 0)
    settings.emplace_back("connect_timeout",
                          std::to_string(options.connect_timeout_seconds));
  if (!options.application_name.empty())
    settings.emplace_back("application_name", options.application_name);
  if (const auto& k = options.keepalives) {
    settings.emplace_back("keepalives", "1");
    settings.emplace_back("keepalives_idle", std::to_string(k->idle_seconds));
    settings.emplace_back("keepalives_interval",
                          std::to_string(k->interval_seconds));
    settings.emplace_back("keepalives_count", std::to_string(k->count));
    settings.emplace_back("tcp_user_timeout",
                          std::to_string(k->user_timeout_seconds * 1000LL));
  }
  settings.emplace_back("dbname", conninfo);
  std::vector<const char*> keys;
  std::vector<const char*> values;
  for (const auto& [key, value] : settings) {
    keys.push_back(key);
    values.push_back(value.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  conn_ = PQconnectdbParams(keys.data(), values.data(), /*expand_dbname=*/1);
  if (conn_ == nullptr) throw SqlError("out of memory connecting", "", "");
  if (PQstatus(conn_) != CONNECTION_OK) {
    std::string message = Trimmed(PQerrorMessage(conn_));
    PQfinish(conn_);
    conn_ = nullptr;
    throw SqlError(message, "08001", "");
  }
  PQsetClientEncoding(conn_, "UTF8");
  if (options.statement_timeout_seconds > 0) {
    session_ += "SET statement_timeout = " +
                std::to_string(options.statement_timeout_seconds * 1000LL) +
                ";";
  }
  if (options.jit_off) session_ += "SET jit = off;";
  if (!options.search_path.empty())
    session_ += "SET search_path TO " + options.search_path + ";";
  if (!session_.empty()) {
    try {
      ExecScript(session_);
    } catch (const SqlError&) {
      // A constructor that throws runs no destructor: release here.
      Close();
      throw;
    }
  }
}

Connection::Connection(Connection&& o) noexcept
    : conn_(o.conn_),
      prepared_(std::move(o.prepared_)),
      to_release_(std::move(o.to_release_)),
      prepared_names_(o.prepared_names_),
      session_(std::move(o.session_)),
      notice_(std::move(o.notice_)) {
  o.conn_ = nullptr;
  o.prepared_.clear();
}

Connection& Connection::operator=(Connection&& o) noexcept {
  if (this != &o) {
    if (conn_) PQfinish(conn_);
    conn_ = o.conn_;
    prepared_ = std::move(o.prepared_);
    to_release_ = std::move(o.to_release_);
    prepared_names_ = o.prepared_names_;
    session_ = std::move(o.session_);
    notice_ = std::move(o.notice_);
    o.conn_ = nullptr;
    o.prepared_.clear();
  }
  return *this;
}

Connection::~Connection() {
  if (conn_) PQfinish(conn_);
}

Result Connection::Exec(std::string_view sql,
                        const std::vector<Param>& params) {
  if (conn_ == nullptr)
    throw SqlError("no connection", "08003", std::string(sql));
  std::string text(sql);
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const Param& p : params) values.push_back(p ? p->c_str() : nullptr);
  Result r(PQexecParams(conn_, text.c_str(), static_cast<int>(params.size()),
                        nullptr, values.data(), nullptr, nullptr, 0));
  const auto status = r.get() ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    ThrowResultError(conn_, r.get(), sql);
  return r;
}

Result Connection::ExecRows(
    std::string_view sql,
    const std::function<void(const Result& row)>& each_row) {
  if (conn_ == nullptr)
    throw SqlError("no connection", "08003", std::string(sql));
  const std::string text(sql);
  // The extended protocol, as Exec: one statement only.
  if (!PQsendQueryParams(conn_, text.c_str(), 0, nullptr, nullptr, nullptr,
                         nullptr, 0)) {
    ThrowResultError(conn_, nullptr, sql);
  }
  PQsetSingleRowMode(conn_);
  // Every result must be drained before the connection can be used again,
  // even after a failure.
  Result closing;
  std::optional<SqlError> failure;
  std::exception_ptr thrown;
  while (PGresult* raw = PQgetResult(conn_)) {
    Result r(raw);
    const auto status = PQresultStatus(raw);
    if (status == PGRES_SINGLE_TUPLE) {
      if (failure || thrown) continue;
      try {
        each_row(r);
      } catch (...) {
        thrown = std::current_exception();
      }
    } else if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
      closing = std::move(r);
    } else if (!failure) {
      try {
        ThrowResultError(conn_, raw, sql);
      } catch (const SqlError& e) {
        failure = e;
      }
    }
  }
  if (failure) throw *failure;
  if (thrown) std::rethrow_exception(thrown);
  if (closing.get() == nullptr) ThrowResultError(conn_, nullptr, sql);
  return closing;
}

Result Connection::Exec(const Statement& statement,
                        const std::vector<Param>& params) {
  const std::string& sql = statement.sql();
  if (conn_ == nullptr) throw SqlError("no connection", "08003", sql);
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const Param& p : params) values.push_back(p ? p->c_str() : nullptr);
  const auto run = [&](const std::string& name) {
    return Result(PQexecPrepared(conn_, name.c_str(),
                                 static_cast<int>(params.size()),
                                 values.data(), nullptr, nullptr, 0));
  };
  const auto failed = [](const Result& r) {
    const auto status = r.get() ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    return status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
  };
  const std::uint64_t id = statement.shared_->id;
  auto it = prepared_.find(id);
  Result r = run(it != prepared_.end() ? it->second.name : Prepare(statement));
  if (!failed(r)) return r;

  const bool lost = ErrorField(r.get(), PG_DIAG_SQLSTATE) == kUnknownStatement;
  if (!lost && !IsStalePlan(r.get())) ThrowResultError(conn_, r.get(), sql);
  // The prepared statement is of no more use: the next run prepares it
  // afresh under a new name, and a stale one is let go.
  it = prepared_.find(id);
  if (it != prepared_.end()) {
    if (!lost) to_release_.push_back(std::move(it->second.name));
    prepared_.erase(it);
  }
  // Inside a transaction the failure has already spoilt it: report it.
  // Outside, the failed run changed nothing and may run again.
  if (PQtransactionStatus(conn_) != PQTRANS_IDLE)
    ThrowResultError(conn_, r.get(), sql);
  Result again = run(Prepare(statement));
  if (failed(again)) ThrowResultError(conn_, again.get(), sql);
  return again;
}

const std::string& Connection::Prepare(const Statement& statement) {
  ReleaseForgotten();
  const std::string name = "varlo_" + std::to_string(++prepared_names_);
  Result r(PQprepare(conn_, name.c_str(), statement.sql().c_str(), 0,
                     nullptr));
  const auto status = r.get() ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK)
    ThrowResultError(conn_, r.get(), statement.sql());
  Prepared& entry = prepared_[statement.shared_->id];
  entry.owner = statement.shared_;
  entry.name = name;
  return entry.name;
}

void Connection::ReleaseForgotten() {
  // Inside a transaction a failing DEALLOCATE would spoil it: wait.
  if (PQtransactionStatus(conn_) != PQTRANS_IDLE) return;
  for (auto it = prepared_.begin(); it != prepared_.end();) {
    if (it->second.owner.expired()) {
      to_release_.push_back(std::move(it->second.name));
      it = prepared_.erase(it);
    } else {
      ++it;
    }
  }
  for (const std::string& name : to_release_) {
    // Names are the program's own ("varlo_<n>"), safe in the text; one the
    // server no longer holds fails harmlessly.
    Result ignored(PQexec(conn_, ("DEALLOCATE " + name).c_str()));
  }
  to_release_.clear();
}

void Connection::ExecScript(std::string_view sql) {
  if (conn_ == nullptr)
    throw SqlError("no connection", "08003", std::string(sql));
  std::string text(sql);
  if (!PQsendQuery(conn_, text.c_str())) ThrowResultError(conn_, nullptr, sql);
  // Every result must be drained before the connection can be used again,
  // even after a failure; the first failure is the one reported.
  std::optional<SqlError> failure;
  while (PGresult* raw = PQgetResult(conn_)) {
    Result r(raw);
    const auto status = PQresultStatus(raw);
    if (!failure && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK &&
        status != PGRES_EMPTY_QUERY) {
      try {
        ThrowResultError(conn_, raw, sql);
      } catch (const SqlError& e) {
        failure = e;
      }
    }
  }
  if (failure) throw *failure;
}

bool Connection::IsConnected() const {
  return conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK;
}

bool Connection::InTransaction() const {
  return conn_ != nullptr && PQtransactionStatus(conn_) != PQTRANS_IDLE &&
         PQtransactionStatus(conn_) != PQTRANS_UNKNOWN;
}

void Connection::Close() {
  if (conn_) PQfinish(conn_);
  conn_ = nullptr;
  prepared_.clear();
  to_release_.clear();
}

void Connection::ResetSession() {
  // Not one script: DISCARD ALL refuses to run inside the implicit
  // transaction of several statements sent together.
  ExecScript("DISCARD ALL");
  prepared_.clear();
  to_release_.clear();
  if (!session_.empty()) ExecScript(session_);
}

void Connection::NoticeThunk(void* arg, const pg_result* r) {
  auto* handler = static_cast<std::function<void(std::string_view)>*>(arg);
  if (handler && *handler) {
    const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
    (*handler)(primary ? primary : "");
  }
}

void Connection::SetNoticeHandler(
    std::function<void(std::string_view)> handler) {
  notice_ = std::make_unique<std::function<void(std::string_view)>>(
      std::move(handler));
  if (conn_)
    PQsetNoticeReceiver(conn_, &Connection::NoticeThunk, notice_.get());
}

int Connection::BackendPid() const { return conn_ ? PQbackendPID(conn_) : 0; }

Transaction::Transaction(Connection& c) : c_(c) { c_.Exec("BEGIN"); }

Transaction::~Transaction() {
  if (!done_) {
    try {
      c_.Exec("ROLLBACK");
    } catch (...) {
      // The connection may be gone; the server rolls back on its own then.
    }
  }
}

void Transaction::Commit() {
  done_ = true;
  c_.Exec("COMMIT");
}

}  // namespace varlo::db
