// The connection watch: once a second it probes the program's connection
// with "SELECT 1", in the request order so that it never overlaps a request.
// When the probe fails, the connection is closed (so that the request frame
// answers its lost-connection page from then on), the process-wide
// restart-in-progress flag is set, and the loss callback runs, once: it
// deactivates the server and calls the restart routine
// (RestartAfterConnectionLoss), which ends the process.
//
// Either call Start() for the watch's own one-second timer thread, or drive
// Tick() from a timer of the caller's own; not both.
//
// Thread-safety: Tick() may be called from any one thread at a time; Start()
// and Stop() from the owner's thread.
#ifndef VARLO_DATABASE_CONNECTION_WATCH_H_
#define VARLO_DATABASE_CONNECTION_WATCH_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "database/pg.h"

namespace varlo::db {

class ConnectionWatch {
 public:
  // Runs `probe` in the request order (the request frame's RunInTurn) and
  // returns when it has run.
  using RunInTurn = std::function<void(const std::function<void()>& probe)>;

  struct Options {
    // The connection to watch. REQUIRES: not null; outlives the watch.
    Connection* conn = nullptr;
    // Empty: the probe runs directly (only when nothing else uses `conn`).
    RunInTurn run_in_turn;
    // Called once, on the thread that ran the failing Tick(), after the
    // probe's turn has ended.
    std::function<void()> on_loss;
    std::chrono::milliseconds period{1000};
  };

  explicit ConnectionWatch(Options options);
  // Stops the timer thread. REQUIRES: not called from the loss callback.
  ~ConnectionWatch();
  ConnectionWatch(const ConnectionWatch&) = delete;
  ConnectionWatch& operator=(const ConnectionWatch&) = delete;

  // One probe, unless a restart is in progress (base::RestartInProgress()).
  // Returns true when this probe found the connection lost and called the
  // loss callback.
  bool Tick();

  // Starts the timer thread that calls Tick() every period. Does nothing
  // when it runs already.
  void Start();
  // Stops the timer thread and waits for it, unless called from the loss
  // callback on that thread (it then ends after the callback returns).
  void Stop();

 private:
  void Loop();

  Options options_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace varlo::db

#endif  // VARLO_DATABASE_CONNECTION_WATCH_H_
