// Wrong passwords slow down whoever sends them, per remote address. A
// policy says how many wrong ones an address may send within a window
// unpunished; past that, each further answer to the address waits a pause
// that starts at `first_pause` and doubles with each one, up to
// `longest_pause`. A right password clears the count.
//
// Two ways to use the pause:
// - Refuse unchecked (the operator console): within the pause after a
//   wrong login, Wait() says how long the address must still wait and the
//   attempt is not checked at all.
// - Hold the answer back (the handhelds' log-ins, whose answers must keep
//   their bytes): every attempt is checked and its answer waits as long as
//   NoteFailure or NoteSuccess say. With `queue`, the answers to one address
//   wait one behind the other, so that guesses sent side by side are
//   answered no sooner than guesses sent one after the other; a right
//   password then still waits for the answers queued before it.
//
// Thread-safe: every member may be called from any thread.
#ifndef VARLO_BASE_LOGIN_THROTTLE_H_
#define VARLO_BASE_LOGIN_THROTTLE_H_

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace varlo::base {

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kFirstPause{1000};
  static constexpr std::chrono::milliseconds kLongestPause{30000};
  // Addresses remembered at once; the one remembered longest goes first.
  static constexpr std::size_t kAddressesKept = 1024;

  struct Policy {
    // Wrong passwords an address may send within `window` before the
    // pauses begin; 0: every wrong one is paused.
    int free_failures = 0;
    std::chrono::milliseconds window{60000};
    std::chrono::milliseconds first_pause = kFirstPause;
    std::chrono::milliseconds longest_pause = kLongestPause;
    // Answers to one address wait one behind the other (see above).
    bool queue = false;
  };

  // The operator console's policy: every wrong login is paused, nothing
  // queued.
  LoginThrottle() : LoginThrottle(Policy{}) {}
  explicit LoginThrottle(Policy policy) : policy_(policy) {}

  // How long `address` must still wait before its attempt is checked; zero
  // when it may try now.
  std::chrono::milliseconds Wait(const std::string& address,
                                 Clock::time_point now = Clock::now()) const;
  // A wrong password from `address`: returns how long its answer must wait
  // (zero while the address is within its free failures and nothing is
  // queued before it).
  std::chrono::milliseconds NoteFailure(const std::string& address,
                                        Clock::time_point now = Clock::now());
  // A right password from `address`: clears its count and returns how long
  // its answer must wait (with `queue`, for the answers queued before it;
  // otherwise zero).
  std::chrono::milliseconds NoteSuccess(const std::string& address,
                                        Clock::time_point now = Clock::now());

 private:
  struct Failures {
    // The last wrong ones, at most `free_failures` of them.
    std::deque<Clock::time_point> recent;
    int paused = 0;  // pauses given since the free failures ran out
    Clock::time_point until;  // the answers' pauses end here
    Clock::time_point last;   // of the last failure
  };
  // The entry of `address`, making room for it when it is new.
  Failures& EntryOf(const std::string& address);

  const Policy policy_;
  mutable std::mutex mutex_;
  std::map<std::string, Failures> by_address_;
};

}  // namespace varlo::base

#endif  // VARLO_BASE_LOGIN_THROTTLE_H_
