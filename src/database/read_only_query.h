// How a query text that the program did not write runs: as one statement,
// in a read-only transaction, with its own statement time-out, so that
// whatever the text holds it can neither change data nor hold its
// connection for long.
//
// Not thread-safe: runs on the connection it is given, which belongs to one
// request at a time.
#ifndef VARLO_DATABASE_READ_ONLY_QUERY_H_
#define VARLO_DATABASE_READ_ONLY_QUERY_H_

#include <chrono>
#include <functional>
#include <string_view>

#include "database/pg.h"

namespace varlo::db {

// The longest an ad-hoc query may run.
inline constexpr std::chrono::milliseconds kAdHocTimeout{30000};

// SQLSTATE of a statement cancelled for its time-out.
inline constexpr char kQueryCanceled[] = "57014";

// Runs `sql` as one statement (a text holding several is refused by the
// server) with the statement time-out `timeout`, and returns its result.
//
// Without a transaction open on `conn`, the statement runs in a read-only
// transaction of its own, rolled back in every case. Inside an open
// transaction (the one a request's snapshot was taken in), that transaction
// is made read-only and keeps the time-out to its end; the caller ends it.
// Either way a text that writes fails, and one that commits has changed
// nothing. A time-out of zero or less runs nothing.
//
// Throws db::SqlError when the statement fails or runs out of time
// (SQLSTATE kQueryCanceled).
Result RunReadOnly(Connection& conn, std::string_view sql,
                   std::chrono::milliseconds timeout = kAdHocTimeout);

// The same, handing the rows to `each_row` one at a time as they arrive
// (Connection::ExecRows), and returning the closing result: no rows, the
// columns of a query. Throws as RunReadOnly, and whatever `each_row` throws.
Result RunReadOnlyRows(Connection& conn, std::string_view sql,
                       const std::function<void(const Result& row)>& each_row,
                       std::chrono::milliseconds timeout = kAdHocTimeout);

}  // namespace varlo::db

#endif  // VARLO_DATABASE_READ_ONLY_QUERY_H_
