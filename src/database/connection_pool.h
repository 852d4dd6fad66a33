// A fixed number of connections to one database, lent out one at a time.
//
// Each connection is made the first time it is needed, with the pool's
// ConnectOptions (keepalives, application name, statement time-out, JIT,
// search path), and made anew after it was lost. A lease gives its
// connection back when it ends: a transaction left open is rolled back and,
// for a pool that resets sessions, the session is reset (DISCARD ALL and
// the ConnectOptions again; a connection whose reset fails is closed and
// made anew when next lent), so that nothing one borrower did reaches the
// next. A connection found broken when it comes back is closed.
//
// A connection string naming several hosts ("host=a,b
// target_session_attrs=read-write") is handed to libpq as it is: each new
// connection goes to whichever host libpq picks.
//
// Thread-safe: Acquire and TryAcquire may be called from any thread; a
// lease and its connection belong to one thread at a time.
#ifndef VARLO_DATABASE_CONNECTION_POOL_H_
#define VARLO_DATABASE_CONNECTION_POOL_H_

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "database/pg.h"

namespace varlo::db {

struct PoolOptions {
  // The libpq connection string.
  std::string conninfo;
  ConnectOptions connect;
  // Connections at most; at least 1.
  std::size_t size = 1;
  // Reset each connection's session when it comes back (see above).
  bool reset_sessions = false;
};

class ConnectionPool {
 public:
  // One connection lent out; gives it back when it ends. Move-only.
  class Lease {
   public:
    Lease() = default;  // lends nothing
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&& other) noexcept;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() { Release(); }

    explicit operator bool() const { return conn_ != nullptr; }
    // REQUIRES: the lease holds a connection.
    Connection& operator*() const { return *conn_; }
    Connection* operator->() const { return conn_; }
    // The connection; null for an empty lease.
    Connection* get() const { return conn_; }
    // Gives the connection back now (as described above); the lease is
    // empty afterwards. Never throws.
    void Release();

   private:
    friend class ConnectionPool;
    Lease(ConnectionPool* pool, std::size_t slot, Connection* conn)
        : pool_(pool), slot_(slot), conn_(conn) {}
    ConnectionPool* pool_ = nullptr;
    std::size_t slot_ = 0;
    Connection* conn_ = nullptr;
  };

  explicit ConnectionPool(PoolOptions options);
  // REQUIRES: no lease is out.
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // Lends a connection, waiting as long as all of them are lent out.
  // Throws SqlError when the connection has to be made and cannot be (the
  // pool keeps no broken connection: the next call tries again).
  Lease Acquire();

  // Like Acquire, without waiting: an empty lease when all are lent out.
  Lease TryAcquire();

  std::size_t size() const { return options_.size; }
  // Connections lent out now.
  std::size_t lent() const;

 private:
  // Makes the connection of `slot` when it has none or a broken one; gives
  // the slot back and rethrows when that fails.
  Lease Lend(std::size_t slot);
  void GiveBack(std::size_t slot);

  const PoolOptions options_;
  // One per slot; null until made, and again after a loss. Only the holder
  // of the slot's lease touches it.
  std::vector<std::unique_ptr<Connection>> connections_;
  mutable std::mutex mutex_;
  std::condition_variable returned_;
  // Slots not lent out, the most recently returned last: it is lent first,
  // so that connections are made only as far as they are needed at once.
  std::vector<std::size_t> free_;
};

}  // namespace varlo::db

#endif  // VARLO_DATABASE_CONNECTION_POOL_H_
