// The program's own log: one line per event on standard error, and a copy
// for the operator console's message list. Thread-safe.
#ifndef VARLO_BASE_LOG_H_
#define VARLO_BASE_LOG_H_

#include <functional>
#include <string>
#include <string_view>

namespace varlo {

// Writes "YYYY-MM-DD HH:MM:SS.mmm <text>" to standard error and hands the text
// to the listener, if one is set. Never throws.
void LogLine(std::string_view text);

// Installs (or, with an empty function, removes) the one listener that
// receives every logged text. The listener runs on the logging thread while
// the log's lock is held: it must be short and must not log.
void SetLogListener(std::function<void(const std::string&)> listener);

}  // namespace varlo

#endif  // VARLO_BASE_LOG_H_
