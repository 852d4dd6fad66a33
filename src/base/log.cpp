#include "base/log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/moment.h"

namespace varlo {
namespace {

std::mutex& LogMutex() {
  static std::mutex m;
  return m;
}

std::function<void(const std::string&)>& Listener() {
  static std::function<void(const std::string&)> l;
  return l;
}

// True when standard error is the stream systemd connected to the journal
// for this service: JOURNAL_STREAM holds its "device:inode". Looked at for
// every line, since standard error may be replaced while the program runs.
bool StandardErrorIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr) return false;
  unsigned long long device = 0, inode = 0;
  if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
  struct stat st {};
  if (fstat(STDERR_FILENO, &st) != 0) return false;
  return static_cast<unsigned long long>(st.st_dev) == device &&
         static_cast<unsigned long long>(st.st_ino) == inode;
}

const char* LevelWord(LogLevel level) {
  switch (level) {
    case LogLevel::kError:
      return "ERROR";
    case LogLevel::kWarning:
      return "WARNING";
    case LogLevel::kInfo:
      break;
  }
  return "INFO";
}

}  // namespace

std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_break = false;
  for (const char c : text) {
    if (c == '\r' || c == '\n') {
      pending_break = !out.empty();
      continue;
    }
    if (pending_break) out += " | ";
    pending_break = false;
    out += c;
  }
  return out;
}

void LogLine(LogLevel level, std::string_view text) {
  std::string line;
  if (StandardErrorIsJournal()) {
    line = "<" + std::to_string(static_cast<int>(level)) + ">";
  } else {
    line = base::LocalMomentText(std::chrono::system_clock::now(),
                                 base::MomentStyle::kIsoMillis) +
           " " + LevelWord(level) + " ";
  }
  line += OneLine(text);
  line += '\n';
  std::scoped_lock lock(LogMutex());
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  if (Listener()) {
    try {
      Listener()(std::string(text));
    } catch (...) {
      // A failing listener must not take the logging thread down.
    }
  }
}

void LogLine(std::string_view text) { LogLine(LogLevel::kInfo, text); }
void LogWarning(std::string_view text) { LogLine(LogLevel::kWarning, text); }
void LogError(std::string_view text) { LogLine(LogLevel::kError, text); }

void SetLogListener(std::function<void(const std::string&)> listener) {
  std::scoped_lock lock(LogMutex());
  Listener() = std::move(listener);
}

}  // namespace varlo
