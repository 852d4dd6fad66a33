#include "database/connection_watch.h"

#include <exception>
#include <string>

#include "base/log.h"
#include "base/process_flags.h"

namespace varlo::db {

ConnectionWatch::ConnectionWatch(Options options)
    : options_(std::move(options)) {}

bool ConnectionWatch::Tick() {
  if (base::RestartInProgress()) return false;
  bool lost = false;
  std::string error;
  const auto probe = [&] {
    try {
      options_.conn->Exec("SELECT 1");
    } catch (const std::exception& e) {
      error = e.what();
      lost = true;
      // Closed for good, so that every request from now on sees a lost
      // connection, whatever the probe's failure was.
      options_.conn->Close();
    }
  };
  if (options_.run_in_turn)
    options_.run_in_turn(probe);
  else
    probe();
  if (!lost || !base::BeginRestart()) return false;
  LogWarning("Conexão com o banco de dados perdida: " + OneLine(error));
  // Outside the turn: deactivating the server may wait for requests that
  // are queued behind it.
  if (options_.on_loss) options_.on_loss();
  return true;
}

}  // namespace varlo::db
