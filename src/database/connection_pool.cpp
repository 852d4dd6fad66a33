#include "database/connection_pool.h"

#include <algorithm>
#include <utility>

namespace varlo::db {

ConnectionPool::Lease::Lease(Lease&& other) noexcept
    : pool_(std::exchange(other.pool_, nullptr)),
      slot_(other.slot_),
      conn_(std::exchange(other.conn_, nullptr)) {}

ConnectionPool::Lease& ConnectionPool::Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    Release();
    pool_ = std::exchange(other.pool_, nullptr);
    slot_ = other.slot_;
    conn_ = std::exchange(other.conn_, nullptr);
  }
  return *this;
}

void ConnectionPool::Lease::Release() {
  if (pool_ == nullptr) return;
  conn_ = nullptr;
  std::exchange(pool_, nullptr)->GiveBack(slot_);
}

ConnectionPool::ConnectionPool(PoolOptions options)
    : options_([&options] {
        options.size = std::max<std::size_t>(options.size, 1);
        return std::move(options);
      }()),
      connections_(options_.size) {
  free_.reserve(options_.size);
  for (std::size_t slot = options_.size; slot-- > 0;) free_.push_back(slot);
}

ConnectionPool::~ConnectionPool() = default;

ConnectionPool::Lease ConnectionPool::Acquire() {
  std::size_t slot = 0;
  {
    std::unique_lock lock(mutex_);
    returned_.wait(lock, [this] { return !free_.empty(); });
    slot = free_.back();
    free_.pop_back();
  }
  return Lend(slot);
}

ConnectionPool::Lease ConnectionPool::TryAcquire() {
  std::size_t slot = 0;
  {
    std::scoped_lock lock(mutex_);
    if (free_.empty()) return Lease();
    slot = free_.back();
    free_.pop_back();
  }
  return Lend(slot);
}

std::size_t ConnectionPool::lent() const {
  std::scoped_lock lock(mutex_);
  return options_.size - free_.size();
}

ConnectionPool::Lease ConnectionPool::Lend(std::size_t slot) {
  std::unique_ptr<Connection>& conn = connections_[slot];
  if (conn == nullptr || !conn->IsConnected()) {
    // Made outside the pool's lock: connecting may take a while, and the
    // other connections are lent meanwhile.
    try {
      conn.reset();
      conn = std::make_unique<Connection>(options_.conninfo, options_.connect);
    } catch (...) {
      GiveBack(slot);
      throw;
    }
  }
  return Lease(this, slot, conn.get());
}

void ConnectionPool::GiveBack(std::size_t slot) {
  std::unique_ptr<Connection>& conn = connections_[slot];
  if (conn != nullptr) {
    try {
      if (conn->InTransaction()) conn->Exec("ROLLBACK");
      if (options_.reset_sessions && conn->IsConnected()) conn->ResetSession();
    } catch (const SqlError&) {
      // A session in no known state is not lent again.
      conn->Close();
    }
    if (!conn->IsConnected()) conn.reset();
  }
  {
    std::scoped_lock lock(mutex_);
    free_.push_back(slot);
  }
  returned_.notify_one();
}

}  // namespace varlo::db
