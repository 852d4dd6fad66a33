// Failed operator logins slow down whoever makes them: after a wrong login
// from an address, the attempts from that address are refused unchecked
// until a pause has passed, and the pause doubles with each failure in a
// row (1 s, 2 s, 4 s ... up to 30 s). A right login clears the address.
//
// Thread-safe: every member may be called from any thread.
#ifndef VARLO_CONSOLE_LOGIN_THROTTLE_H_
#define VARLO_CONSOLE_LOGIN_THROTTLE_H_

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace varlo::console {

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kFirstPause{1000};
  static constexpr std::chrono::milliseconds kLongestPause{30000};
  // Addresses remembered at once; the one remembered longest goes first.
  static constexpr std::size_t kAddressesKept = 1024;

  // How long `address` must still wait before its attempt is checked; zero
  // when it may try now.
  std::chrono::milliseconds Wait(const std::string& address,
                                 Clock::time_point now = Clock::now()) const;
  // A wrong login from `address`: returns the pause it must now wait.
  std::chrono::milliseconds NoteFailure(const std::string& address,
                                        Clock::time_point now = Clock::now());
  void NoteSuccess(const std::string& address);

 private:
  struct Failures {
    int in_a_row = 0;
    Clock::time_point until;  // no attempt is checked before this
    Clock::time_point last;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Failures> by_address_;
};

}  // namespace varlo::console

#endif  // VARLO_CONSOLE_LOGIN_THROTTLE_H_
