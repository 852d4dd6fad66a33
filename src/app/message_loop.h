// The program's main loop, in the place of the window message loop: it runs
// the timers (the connection watch, the address broadcast) on the main
// thread and returns when the program is asked to end, by the operator's
// "Sair", by a start-up step, or by SIGTERM or SIGINT.
//
// Thread-safety: Run, RunUntil, AddTimer and EnableTimer on the loop's
// thread; Quit, Wake and QuitRequested from any thread (Quit and Wake also
// from a signal handler).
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
  void WaitAndRunTimers();

  int wake_fd_ = -1;
  std::atomic<bool> quit_{false};
  std::vector<Timer> timers_;
};

// Makes SIGTERM and SIGINT call loop.Quit(), and ignores SIGPIPE (a client
// that has gone is seen as a write error instead). A second SIGTERM or
// SIGINT while the program is already ending ends it at once.
void InstallExitSignals(MessageLoop& loop);

}  // namespace varlo::app

#endif  // VARLO_APP_MESSAGE_LOOP_H_
