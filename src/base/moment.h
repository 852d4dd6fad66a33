// Moments as the program writes them: broken down in local time, and the few
// fixed text forms the log, the request log, the restart notice and the
// console use. Written by the program itself, whatever the machine's locale.
//
// Pure functions; thread-safe.
#ifndef VARLO_BASE_MOMENT_H_
#define VARLO_BASE_MOMENT_H_

#include <chrono>
#include <string>

namespace varlo::base {

struct LocalMoment {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// `moment` in the machine's local time.
LocalMoment ToLocalMoment(std::chrono::system_clock::time_point moment);

enum class MomentStyle {
  kIsoMillis,       // "yyyy-mm-dd hh:nn:ss.zzz"
  kDayFirst,        // "dd/mm/yyyy hh:nn:ss"
  kDayFirstMillis,  // "dd/mm/yyyy hh:nn:ss.zzz"
};

std::string MomentText(const LocalMoment& moment, MomentStyle style);

// MomentText(ToLocalMoment(moment), style).
std::string LocalMomentText(std::chrono::system_clock::time_point moment,
                            MomentStyle style);

}  // namespace varlo::base

#endif  // VARLO_BASE_MOMENT_H_
