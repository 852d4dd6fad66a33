#include "base/log.h"

#include <chrono>
#include <cstdio>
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

}  // namespace

void LogLine(std::string_view text) {
  const std::string stamp = base::LocalMomentText(
      std::chrono::system_clock::now(), base::MomentStyle::kIsoMillis);
  std::scoped_lock lock(LogMutex());
  std::fprintf(stderr, "%s %.*s\n", stamp.c_str(), static_cast<int>(text.size()),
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
