// "/metrics" of the operator console: the server's counters in the
// Prometheus text format (version 0.0.4): requests by command table row and
// outcome, the latency histogram, the depth of the request order, database
// reconnects, schema batches failed, orders written, and whether the
// handhelds' server and the database are up.
//
// Pure functions; thread-safe.
#ifndef VARLO_CONSOLE_METRICS_H_
#define VARLO_CONSOLE_METRICS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "server/request_stats.h"

namespace varlo::console {

inline constexpr char kMetricsContentType[] =
    "text/plain; version=0.0.4; charset=utf-8";

struct MetricsView {
  server::RequestStats::Snapshot requests{};
  std::size_t queue_depth = 0;
  std::uint64_t database_reconnects = 0;
  std::uint64_t schema_batches_failed = 0;
  std::uint64_t orders_written = 0;
  bool server_active = false;
  bool database_up = false;
};

// The exposition text, one family after the other, each with its HELP and
// TYPE lines; counters end in "_total", durations are in seconds.
std::string RenderMetrics(const MetricsView& view);

}  // namespace varlo::console

#endif  // VARLO_CONSOLE_METRICS_H_
