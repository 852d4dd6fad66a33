#include "console/login_throttle.h"

#include <algorithm>

namespace varlo::console {

std::chrono::milliseconds LoginThrottle::Wait(const std::string& address,
                                              Clock::time_point now) const {
  std::scoped_lock lock(mutex_);
  const auto it = by_address_.find(address);
  if (it == by_address_.end() || it->second.until <= now)
    return std::chrono::milliseconds(0);
  return std::chrono::ceil<std::chrono::milliseconds>(it->second.until - now);
}

std::chrono::milliseconds LoginThrottle::NoteFailure(const std::string& address,
                                                     Clock::time_point now) {
  std::scoped_lock lock(mutex_);
  if (!by_address_.contains(address) &&
      by_address_.size() >= kAddressesKept) {
    const auto oldest = std::min_element(
        by_address_.begin(), by_address_.end(),
        [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
    by_address_.erase(oldest);
  }
  Failures& f = by_address_[address];
  f.in_a_row = std::min(f.in_a_row + 1, 16);
  auto pause = kFirstPause * (1 << (f.in_a_row - 1));
  pause = std::min<std::chrono::milliseconds>(pause, kLongestPause);
  f.until = now + pause;
  f.last = now;
  return pause;
}

void LoginThrottle::NoteSuccess(const std::string& address) {
  std::scoped_lock lock(mutex_);
  by_address_.erase(address);
}

}  // namespace varlo::console
