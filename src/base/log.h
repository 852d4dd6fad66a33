// The program's own log: one line per event on standard error, with its
// level, and a copy for the operator console's message list. Thread-safe.
//
// On standard error every event is one line, whatever line breaks its text
// holds (they become " | "). When standard error is the systemd journal's
// stream (JOURNAL_STREAM names it), a line is the level's priority prefix
// and the text ("<3>..." for an error, "<6>..." for information), so that
// the journal keeps each event as one entry with its priority and its own
// time; otherwise it is "YYYY-MM-DD HH:MM:SS.mmm LEVEL text".
#ifndef VARLO_BASE_LOG_H_
#define VARLO_BASE_LOG_H_

#include <functional>
#include <string>
#include <string_view>

namespace varlo {

// The levels in use, numbered as syslog and the journal number them.
enum class LogLevel {
  kError = 3,    // something failed and the program could not do its work
  kWarning = 4,  // something failed and the program goes on (or restarts)
  kInfo = 6,     // the program's course
};

// Writes `text` at `level` to standard error as above and hands the text,
// line breaks and all, to the listener, if one is set. Never throws.
void LogLine(LogLevel level, std::string_view text);

// LogLine at kInfo, kWarning and kError.
void LogLine(std::string_view text);
void LogWarning(std::string_view text);
void LogError(std::string_view text);

// `text` on one line: every run of line breaks (CR, LF) inside it becomes
// " | "; those at its ends go.
std::string OneLine(std::string_view text);

// Installs (or, with an empty function, removes) the one listener that
// receives every logged text. The listener runs on the logging thread while
// the log's lock is held: it must be short and must not log.
void SetLogListener(std::function<void(const std::string&)> listener);

}  // namespace varlo

#endif  // VARLO_BASE_LOG_H_
