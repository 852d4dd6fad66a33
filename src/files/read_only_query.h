// How a query text that the program did not write runs: alone in a
// read-only transaction with its own statement time-out, rolled back
// afterwards, so that whatever the text holds it can neither change data nor
// hold the connection for long.
//
// Not thread-safe: runs on the connection it is given, inside the request
// order.
#ifndef VARLO_FILES_READ_ONLY_QUERY_H_
#define VARLO_FILES_READ_ONLY_QUERY_H_

#include <chrono>
#include <string_view>

#include "database/pg.h"

namespace varlo::files {

// The longest an ad-hoc query may run.
inline constexpr std::chrono::milliseconds kAdHocTimeout{30000};

// Runs `sql` as one statement (a text holding several is refused by the
// server) in a read-only transaction whose statement time-out is `timeout`,
// and returns its result. The transaction is rolled back in every case,
// so a text that writes fails and one that commits changes nothing.
// Throws db::SqlError when the statement fails or runs out of time.
// REQUIRES: no transaction is open on `conn`.
db::Result RunReadOnly(db::Connection& conn, std::string_view sql,
                       std::chrono::milliseconds timeout = kAdHocTimeout);

}  // namespace varlo::files

#endif  // VARLO_FILES_READ_ONLY_QUERY_H_
