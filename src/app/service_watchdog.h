// The service manager's watchdog, fed while the request order makes
// progress. Every beat (a quarter of the manager's interval) the watchdog
// sends a keep-alive, but only while the order has run one of its no-op
// turns within half the interval: a turn is posted through the order at
// every beat, behind the requests already waiting, so it runs as soon as
// the order moves. An order held up (a write waiting on a lock, a command
// that never returns) lets the keep-alives stop within half the interval,
// and the manager ends the process one interval later, while a statement
// that is only slow (shorter than that, as every statement is under its
// time-out) holds the order for less and is not taken for a hang.
//
// Before the order is watched (the program is starting, or replacing its
// image after a lost database) the keep-alives go without condition for
// `start_allowance`; start-up's own steps have their time-outs.
//
// Without an interval no keep-alive is sent, and the beats (every 5 s) only
// call the beat function.
//
// Thread-safe. The watchdog runs two threads of its own: the beat and,
// once the order is watched, the turn poster.
#ifndef VARLO_APP_SERVICE_WATCHDOG_H_
#define VARLO_APP_SERVICE_WATCHDOG_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace varlo::app {

class ServiceWatchdog {
 public:
  using Clock = std::chrono::steady_clock;
  // Runs a function in the request order and returns once it has run
  // (RequestFrame::RunInTurn).
  using RunInTurn = std::function<void(std::function<void()>)>;

  struct Options {
    // The manager's interval (WATCHDOG_USEC); std::nullopt: none.
    std::optional<std::chrono::microseconds> interval;
    // Sends one keep-alive (NotifyWatchdog). Must not throw.
    std::function<void()> ping;
    // How long keep-alives go without condition before the order is
    // watched.
    Clock::duration start_allowance{std::chrono::minutes(10)};
    // The clock the allowance and the turns are measured by; empty: the
    // steady clock. The beats themselves are paced by the steady clock.
    std::function<Clock::time_point()> now{};
  };

  // Starts beating.
  explicit ServiceWatchdog(Options options);
  // Stop().
  ~ServiceWatchdog();
  ServiceWatchdog(const ServiceWatchdog&) = delete;
  ServiceWatchdog& operator=(const ServiceWatchdog&) = delete;

  // From now on keep-alives follow the order's turns, run through
  // `run_in_turn`; `on_beat` (may be empty; must not throw) runs at every
  // beat on the beat thread, after the keep-alive. Only the first call
  // counts. REQUIRES: `run_in_turn` stays usable until Stop() returns.
  void WatchOrder(RunInTurn run_in_turn, std::function<void()> on_beat);

  // Ends both threads, once the turn they may have posted has run.
  // Idempotent.
  void Stop();

  // The time between beats.
  Clock::duration beat() const { return beat_; }

 private:
  void BeatLoop();
  void TurnLoop(const RunInTurn& run_in_turn);
  // Whether a keep-alive goes now. REQUIRES: mutex_ held.
  bool Progressing(Clock::time_point now) const;
  Clock::time_point Now() const;

  const Options options_;
  const Clock::duration beat_;
  const Clock::time_point created_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool order_watched_ = false;
  Clock::time_point last_turn_{};
  std::function<void()> on_beat_;
  std::thread beater_;
  std::thread poster_;
};

}  // namespace varlo::app

#endif  // VARLO_APP_SERVICE_WATCHDOG_H_
