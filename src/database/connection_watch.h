// The connection watch: once a second it probes the program's connection
// with "SELECT 1", in the request order so that it never overlaps a request.
// When the probe fails, the connection is closed (so that the request frame
// answers its lost-connection page from then on), the process-wide
// restart-in-progress flag is set, and the loss callback runs, once: it
// deactivates the server and calls the restart routine
// (RestartAfterConnectionLoss), which ends the process.
//
// The watch has no timer of its own: the owner calls Tick() from its timer
// (the program's main loop, once a second).
//
// Thread-safety: Tick() may be called from any one thread at a time.
#ifndef VARLO_DATABASE_CONNECTION_WATCH_H_
#define VARLO_DATABASE_CONNECTION_WATCH_H_

#include <functional>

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
  };

  explicit ConnectionWatch(Options options);
  ConnectionWatch(const ConnectionWatch&) = delete;
  ConnectionWatch& operator=(const ConnectionWatch&) = delete;

  // One probe, unless a restart is in progress (base::RestartInProgress()).
  // Returns true when this probe found the connection lost and called the
  // loss callback.
  bool Tick();

 private:
  Options options_;
};

}  // namespace varlo::db

#endif  // VARLO_DATABASE_CONNECTION_WATCH_H_
