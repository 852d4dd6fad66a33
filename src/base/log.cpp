#include "base/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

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

}  // namespace

void LogLine(std::string_view text) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d",
                tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  std::scoped_lock lock(LogMutex());
  std::fprintf(stderr, "%s %.*s\n", stamp, static_cast<int>(text.size()),
               text.data());
  std::fflush(stderr);
  if (Listener()) {
    try {
      Listener()(std::string(text));
    } catch (...) {
      // A failing listener must not take the logging thread down.
    }
  }
}

void SetLogListener(std::function<void(const std::string&)> listener) {
  std::scoped_lock lock(LogMutex());
  Listener() = std::move(listener);
}

}  // namespace varlo
