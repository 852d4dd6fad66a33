// Process-wide event counters that code low in the program bumps and the
// operator console's metrics read: orders written, schema batches failed,
// database reconnects. Each counter only grows while the process lives.
//
// Thread-safe: every member may be called from any thread.
#ifndef VARLO_BASE_COUNTERS_H_
#define VARLO_BASE_COUNTERS_H_

#include <atomic>
#include <cstdint>

namespace varlo::base {

class Counter {
 public:
  constexpr Counter() = default;
  Counter(const Counter&) = delete;
  Counter& operator=(const Counter&) = delete;

  void Add(std::uint64_t n = 1) { value_.fetch_add(n, std::memory_order_relaxed); }
  std::uint64_t value() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> value_{0};
};

// Orders committed to the point-of-sale queue: one per order request (pack
// or positional) whose queue rows were written; repeated orders skipped as
// already received do not count.
Counter& OrdersWritten();

// Batches of the schema script that failed, over every run of this process
// (start-up and the operator's forced updates).
Counter& SchemaBatchesFailed();

// Connections to the database opened again after one was lost: a copy
// started by the restart after a lost connection adds one once it has
// connected.
Counter& DatabaseReconnects();

}  // namespace varlo::base

#endif  // VARLO_BASE_COUNTERS_H_
