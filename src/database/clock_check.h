// The clock check at start-up: this computer's clock and the database
// server's may differ by one hour at most, and the connection must not be
// inside a transaction.
//
// Thread-safe (ClockRefusal); CheckClock uses the statements' connection.
#ifndef VARLO_DATABASE_CLOCK_CHECK_H_
#define VARLO_DATABASE_CLOCK_CHECK_H_

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "database/startup_statements.h"

namespace varlo::db {

// The refusal shown when `local` and the server's clock (`server_epoch`, in
// seconds since 1970) differ by more than an hour; `server_time` is the
// server's local time as the operator reads it, `server_name` the server.
// std::nullopt when the clocks agree.
std::optional<std::string> ClockRefusal(
    std::chrono::system_clock::time_point local, double server_epoch,
    std::string_view server_time, std::string_view server_name);

// Reads the server's clock, then `now`, and throws StartupStepFailed
// (kConnectionFailed) with the refusal; also when a transaction is open.
void CheckClock(StartupStatements& statements,
                const std::function<std::chrono::system_clock::time_point()>& now,
                std::string_view server_name);

}  // namespace varlo::db

#endif  // VARLO_DATABASE_CLOCK_CHECK_H_
