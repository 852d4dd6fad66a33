// What the request frame reports of every request it finished, and the
// running totals the operator console shows and the metrics page exports:
// requests by command row and outcome, a latency histogram, the requests of
// the last minute and the last few requests with the time each took.
//
// Plain types, no sockets. RequestStats is thread-safe: Record from the
// frame's worker, Take from any thread.
#ifndef VARLO_SERVER_REQUEST_STATS_H_
#define VARLO_SERVER_REQUEST_STATS_H_

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varlo::server {

enum class RequestOutcome {
  kAnswered,   // a command row ran to its end
  kFailed,     // the row's operation threw; the default answer went out
  kNoCommand,  // no row applied; the status page went out
  kRefused,    // the request broke a size limit; no command ran
  kDropped,    // the order was full or the request waited too long
};

// "ok", "failed", "no_command", "refused", "dropped": the names the
// metrics use.
std::string_view OutcomeName(RequestOutcome outcome);

struct FinishedRequest {
  std::string document{};  // as the client sent it
  int row = 0;           // the command table row that ran; 0 for none
  RequestOutcome outcome = RequestOutcome::kAnswered;
  // From the moment the request joined the order until its answer was ready.
  std::chrono::nanoseconds duration{0};
  std::chrono::system_clock::time_point finished_at{};  // for the operator
  std::chrono::steady_clock::time_point finished{};     // for the rates
};

class RequestStats {
 public:
  // Upper bounds of the latency histogram's buckets, in seconds; a last
  // bucket takes everything slower.
  static constexpr std::array<double, 12> kLatencyBounds = {
      0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 10};
  // Requests kept for the list of the last requests.
  static constexpr std::size_t kRecentKept = 10;

  struct Snapshot {
    std::uint64_t total = 0;
    // (row, outcome) -> requests.
    std::map<std::pair<int, RequestOutcome>, std::uint64_t> by_row{};
    // Requests per bucket (not cumulative); the last one is past every
    // bound.
    std::array<std::uint64_t, kLatencyBounds.size() + 1> buckets{};
    double duration_sum_seconds = 0;
    // Requests finished in the minute up to the snapshot (the current
    // second and the 59 before it).
    std::uint64_t last_minute = 0;
    std::vector<FinishedRequest> recent{};  // newest first
  };

  void Record(const FinishedRequest& request);

  // The totals as they stand at `now` (which sets the last-minute window).
  Snapshot Take(std::chrono::steady_clock::time_point now =
                    std::chrono::steady_clock::now()) const;

 private:
  mutable std::mutex mutex_;
  Snapshot totals_;
  // Requests per second of the last minute, by second mod 60: the second
  // (of the steady clock) each slot counts, and its count.
  std::array<std::pair<std::int64_t, std::uint64_t>, 60> seconds_{};
  std::deque<FinishedRequest> recent_;
};

}  // namespace varlo::server

#endif  // VARLO_SERVER_REQUEST_STATS_H_
