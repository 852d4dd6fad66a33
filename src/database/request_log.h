// The request log: every request the server handles is stored, before
// its command runs, as one row of "tb_PALM_WebLog" (the moment and the
// request description); the operator reads the newest rows in the log
// viewer. The log is never trimmed by the program.
//
// Both functions use the connection they are given and must not overlap
// another user of it: LogRequest runs inside the request order, the listing
// from the console inside the same order.
#ifndef VARLO_DATABASE_REQUEST_LOG_H_
#define VARLO_DATABASE_REQUEST_LOG_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
