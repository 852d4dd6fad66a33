#include "base/moment.h"

#include <cstdio>
#include <ctime>

namespace varlo::base {

LocalMoment ToLocalMoment(std::chrono::system_clock::time_point moment) {
  using namespace std::chrono;
  const std::time_t seconds = system_clock::to_time_t(moment);
  long long millis =
      duration_cast<milliseconds>(moment.time_since_epoch()).count() % 1000;
  if (millis < 0) millis += 1000;
  std::tm tm{};
  localtime_r(&seconds, &tm);
  return LocalMoment{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour,        tm.tm_min,     tm.tm_sec,
                     static_cast<int>(millis)};
}

std::string MomentText(const LocalMoment& m, MomentStyle style) {
  // Wide enough for any int the fields may hold.
  char text[96];
  switch (style) {
    case MomentStyle::kIsoMillis:
      std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d",
                    m.year, m.month, m.day, m.hour, m.minute, m.second,
                    m.millisecond);
      break;
    case MomentStyle::kDayFirst:
      std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", m.day,
                    m.month, m.year, m.hour, m.minute, m.second);
      break;
    case MomentStyle::kDayFirstMillis:
      std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d.%03d",
                    m.day, m.month, m.year, m.hour, m.minute, m.second,
                    m.millisecond);
      break;
  }
  return text;
}

std::string LocalMomentText(std::chrono::system_clock::time_point moment,
                            MomentStyle style) {
  return MomentText(ToLocalMoment(moment), style);
}

}  // namespace varlo::base
