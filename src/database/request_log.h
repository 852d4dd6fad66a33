// The request log: every request the server handles is recorded, in the
// order of the requests and before its command runs, as one row of
// "tb_PALM_WebLog" (the moment and the request description); the operator
// reads the newest rows in the log viewer. The log is never trimmed by the
// program.
//
// The program writes its rows with a RequestLogWriter, on a connection of
// the writer's own, so that no request waits for its row. The functions use
// the connection they are given and must not overlap another user of it
// (the listings run from the console in the request order).
#ifndef VARLO_DATABASE_REQUEST_LOG_H_
#define VARLO_DATABASE_REQUEST_LOG_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "database/connection_pool.h"
#include "database/pg.h"

namespace varlo::db {

// Rows the viewer shows.
inline constexpr int kLogViewerRows = 100;

// Stores one row with the local date and time and `description` (UTF-8) as
// given, whatever its length. Creates "tb_PALM_WebLog" when missing, and
// widens a narrower "Msg" column left by an older program to text when a
// description does not fit it. Never throws: with no connection, a lost one
// or any other failure the row is simply not stored, and the request goes
// on.
void LogRequest(Connection* conn, std::string_view description) noexcept;

// Writes the request log's rows on a connection of its own (the one
// connection of `connections`) and a thread of its own, in the order they
// were added, many rows to a statement. Adding a row never waits for the
// database.
//
// A row waits at most `max_delay` before it is written. While the
// connection is lost, rows wait (at most `max_kept` rows and
// `max_kept_bytes` bytes; rows beyond are dropped) and the connection is
// made anew every `retry_every`. Failures and dropped rows are noted in the
// program log; a row the database refuses (bytes it cannot store) is dropped
// alone. "tb_PALM_WebLog" is made, and a narrower "Msg" widened, as
// LogRequest does.
//
// Thread-safe.
class RequestLogWriter {
 public:
  struct Options {
    std::chrono::milliseconds max_delay{200};
    // Rows written by one statement at most.
    std::size_t max_batch = 500;
    std::size_t max_kept = 50000;
    std::size_t max_kept_bytes = std::size_t{64} << 20;
    std::chrono::milliseconds retry_every{1000};
  };

  // Starts the thread. `connections` outlives the writer and has no other
  // user.
  explicit RequestLogWriter(ConnectionPool& connections);
  RequestLogWriter(ConnectionPool& connections, Options options);
  // Stop().
  ~RequestLogWriter();
  RequestLogWriter(const RequestLogWriter&) = delete;
  RequestLogWriter& operator=(const RequestLogWriter&) = delete;

  // Queues one row: the local date and time now and `description`. After
  // Stop the row is dropped. Never throws.
  void Add(std::string_view description) noexcept;

  // Waits until every row added before the call has been written or given
  // up, for at most `wait`. Returns true when none is left waiting.
  bool Flush(std::chrono::milliseconds wait);

  // Writes the rows still waiting (giving up on them when they cannot be
  // written within `wait`) and ends the thread. Idempotent.
  void Stop(std::chrono::milliseconds wait = std::chrono::seconds(5));

 private:
  struct Row {
    std::uint64_t number = 0;  // in the order of Add, from 1
    std::string moment;
    std::string description;
    std::chrono::steady_clock::time_point added_at;
  };

  void Loop();
  // Writes `rows` from the front; returns how many were written or given
  // up (fewer than all when the connection was lost meanwhile).
  std::size_t Write(const std::vector<Row>& rows);
  // Notes in the program log that rows were dropped, with `why`.
  void NoteDropped(std::size_t rows, const std::string& why);

  ConnectionPool& connections_;
  const Options options_;
  std::mutex mutex_;
  std::condition_variable wake_;     // for the writer
  std::condition_variable settled_;  // for Flush
  std::deque<Row> waiting_;
  // Rows added and not yet written or given up (waiting or being written),
  // and their bytes: what the bounds count.
  std::size_t held_rows_ = 0;
  std::size_t held_bytes_ = 0;
  std::uint64_t added_ = 0;       // rows added so far
  std::uint64_t settled_upto_ = 0;  // rows up to this number are done
  std::size_t flushers_ = 0;        // Flush calls waiting
  std::size_t dropped_unnoted_ = 0;  // dropped on Add, not yet in the log
  bool stopping_ = false;
  std::chrono::steady_clock::time_point stop_by_{};
  // Only the writer's thread touches this.
  bool lost_ = false;
  std::thread thread_;
};

// One row of the viewer.
struct LogRow {
  long long id = 0;
  std::string data_hora{};  // "dd/MM/yyyy HH:mm:ss"; "" when NULL
  std::string msg{};        // the whole description; "" when NULL
};

// The viewer's listing: the kLogViewerRows newest rows, newest first.
// Creates "tb_PALM_WebLog" when missing, as LogRequest does. Throws SqlError
// on failure.
std::vector<LogRow> ListRecentLogRows(Connection& conn);

// Which rows the viewer lists: a page of at most `limit` rows, newest
// first, next to a row number (keyset paging, so that a page of a large log
// is read without reading the rest), narrowed by a document or a text.
struct LogQuery {
  // Rows older than this ID (the page after one whose last row it was).
  std::optional<long long> before{};
  // Rows newer than this ID (the page before one whose first row it was);
  // ignored when `before` is set. Neither: the newest rows.
  std::optional<long long> after{};
  // Only rows of requests for this document ("/cg.asp"), compared without
  // regard to case; "" for any.
  std::string document{};
  // Only rows whose description holds this text, without regard to case;
  // "" for any.
  std::string text{};
  int limit = kLogViewerRows;
};

struct LogPage {
  std::vector<LogRow> rows{};  // newest first
  bool has_older = false;    // rows older than the last one match too
  bool has_newer = false;    // rows newer than the first one match too
};

// Longest time one listing may take; a filter over a huge log that takes
// longer fails with SqlError (SQLSTATE kListingTimedOut) instead of holding
// the request order.
inline constexpr int kLogListingTimeoutMs = 5000;
inline constexpr char kListingTimedOut[] = "57014";

// The page `query` asks for. Creates "tb_PALM_WebLog" when missing, as the
// listing above does. The values of `query` are bound parameters. Throws
// SqlError on failure.
LogPage ListLogRows(Connection& conn, const LogQuery& query);

}  // namespace varlo::db

#endif  // VARLO_DATABASE_REQUEST_LOG_H_
