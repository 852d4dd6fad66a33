// The program's main loop, in the place of the window message loop: it runs
// the timers (the connection watch, the address broadcast) and the readers
// (the auto-configuration socket) on the main thread, one at a time, and
// returns when the program is asked to end, by the operator's "Sair", by a
// start-up step, or by SIGTERM or SIGINT.
//
// Thread-safety: Run, RunUntil, AddTimer, EnableTimer, AddReader and
// RemoveReader on the loop's thread; Quit, Wake and QuitRequested from any
// thread (Quit and Wake also from a signal handler).
#ifndef VARLO_APP_MESSAGE_LOOP_H_
#define VARLO_APP_MESSAGE_LOOP_H_

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

namespace varlo::app {

class MessageLoop {
 public:
  // Throws std::system_error when its wake-up descriptor cannot be made.
  MessageLoop();
  ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // Adds a timer, disabled, that runs `tick` every `interval` while enabled.
  // Returns its id. A tick that throws ends nothing: the loop logs it.
  int AddTimer(std::chrono::milliseconds interval, std::function<void()> tick);
  // Enabling starts a full interval from now.
  void EnableTimer(int id, bool enabled);

  // Adds a reader: whenever the descriptor that `descriptor()` gives has
  // data to read (or an error), `on_readable` runs. The descriptor is asked
  // afresh before every wait, so it may change; a negative one is not
  // watched. Returns its id. A handler that throws ends nothing: the loop
  // logs it. A handler should read a bounded amount and return: whatever is
  // left wakes the loop again, after the timers due have run.
  int AddReader(std::function<int()> descriptor,
                std::function<void()> on_readable);
  // The reader is not asked or run again.
  void RemoveReader(int id);

  // Runs timers until Quit.
  void Run();
  // Runs timers until `done()` holds (checked after every wake-up) or Quit.
  // Returns true when done, false when the program is ending.
  bool RunUntil(const std::function<bool()>& done);

  // Asks Run (and RunUntil) to return; the request stays.
  void Quit();
  bool QuitRequested() const { return quit_; }
  // Makes RunUntil check its condition again.
  void Wake();

 private:
  struct Timer {
    std::chrono::milliseconds interval;
    std::function<void()> tick;
    bool enabled = false;
    std::chrono::steady_clock::time_point due;
  };
  struct Reader {
    std::function<int()> descriptor;
    std::function<void()> on_readable;
  };
  void WaitAndRunTimers();

  int wake_fd_ = -1;
  std::atomic<bool> quit_{false};
  std::vector<Timer> timers_;
  std::vector<Reader> readers_;  // removed ones stay as empty slots
};

// Makes SIGTERM and SIGINT call loop.Quit(), and ignores SIGPIPE (a client
// that has gone is seen as a write error instead). A second SIGTERM or
// SIGINT while the program is already ending ends it at once.
void InstallExitSignals(MessageLoop& loop);

}  // namespace varlo::app

#endif  // VARLO_APP_MESSAGE_LOOP_H_
