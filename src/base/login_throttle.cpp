#include "base/login_throttle.h"

#include <algorithm>

namespace varlo::base {

namespace {

std::chrono::milliseconds Until(LoginThrottle::Clock::time_point until,
                                LoginThrottle::Clock::time_point now) {
  if (until <= now) return std::chrono::milliseconds(0);
  return std::chrono::ceil<std::chrono::milliseconds>(until - now);
}

}  // namespace

std::chrono::milliseconds LoginThrottle::Wait(const std::string& address,
                                              Clock::time_point now) const {
  std::scoped_lock lock(mutex_);
  const auto it = by_address_.find(address);
  if (it == by_address_.end()) return std::chrono::milliseconds(0);
  return Until(it->second.until, now);
}

LoginThrottle::Failures& LoginThrottle::EntryOf(const std::string& address) {
  if (!by_address_.contains(address) &&
      by_address_.size() >= kAddressesKept) {
    const auto oldest = std::min_element(
        by_address_.begin(), by_address_.end(),
        [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
    by_address_.erase(oldest);
  }
  return by_address_[address];
}

std::chrono::milliseconds LoginThrottle::NoteFailure(const std::string& address,
                                                     Clock::time_point now) {
  std::scoped_lock lock(mutex_);
  Failures& f = EntryOf(address);
  f.last = now;
  const auto free = static_cast<std::size_t>(policy_.free_failures);
  while (!f.recent.empty() && now - f.recent.front() > policy_.window)
    f.recent.pop_front();
  std::chrono::milliseconds pause{0};
  if (f.recent.size() < free) {
    // Within its free failures again: the pauses start afresh after them.
    f.paused = 0;
    f.recent.push_back(now);
  } else {
    if (free > 0) {
      f.recent.pop_front();
      f.recent.push_back(now);
    }
    f.paused = std::min(f.paused + 1, 16);
    pause = std::min<std::chrono::milliseconds>(
        policy_.first_pause * (1 << (f.paused - 1)), policy_.longest_pause);
  }
  const Clock::time_point start = policy_.queue ? std::max(f.until, now) : now;
  f.until = std::max(f.until, start + pause);
  return Until(f.until, now);
}

std::chrono::milliseconds LoginThrottle::NoteSuccess(const std::string& address,
                                                     Clock::time_point now) {
  std::scoped_lock lock(mutex_);
  const auto it = by_address_.find(address);
  if (it == by_address_.end()) return std::chrono::milliseconds(0);
  if (!policy_.queue) {
    by_address_.erase(it);
    return std::chrono::milliseconds(0);
  }
  // The count goes; the queue stays, so that the answer and those behind
  // it do not overtake the answers already waiting.
  Failures& f = it->second;
  f.recent.clear();
  f.paused = 0;
  return Until(f.until, now);
}

}  // namespace varlo::base
