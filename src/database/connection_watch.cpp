#include "database/connection_watch.h"

#include <exception>
#include <string>

#include "base/log.h"
#include "base/process_flags.h"

namespace varlo::db {

ConnectionWatch::ConnectionWatch(Options options)
    : options_(std::move(options)) {}

ConnectionWatch::~ConnectionWatch() {
  Stop();
  // Destroyed from its own callback: the thread cannot wait for itself.
  if (thread_.joinable()) thread_.detach();
}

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
  LogWarning("Conexão com o banco de dados perdida: " + error);
  // Outside the turn: deactivating the server may wait for requests that
  // are queued behind it.
  if (options_.on_loss) options_.on_loss();
  return true;
}

void ConnectionWatch::Start() {
  std::scoped_lock lock(mutex_);
  if (thread_.joinable()) return;
  stopping_ = false;
  thread_ = std::thread(&ConnectionWatch::Loop, this);
}

void ConnectionWatch::Stop() {
  {
    std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // From the loss callback on the timer thread, the loop ends by itself
  // when the callback returns.
  if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id())
    return;
  thread_.join();
}

void ConnectionWatch::Loop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (wake_.wait_for(lock, options_.period, [this] { return stopping_; }))
      break;
    lock.unlock();
    Tick();
    lock.lock();
  }
}

}  // namespace varlo::db
