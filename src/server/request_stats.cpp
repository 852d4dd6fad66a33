/*
 * Keeps running request totals under one mutex: Record files each finished request by row and
 * outcome, latency bucket and steady-clock second, and Take copies the totals and counts the last
 * minute from the per-second slots.
 */
#include "server/request_stats.h"

#include <algorithm>

namespace varlo::server {
namespace {

std::int64_t SecondOf(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch())
      .count();
}

std::size_t SlotOf(std::int64_t second) {
  // Floor modulo keeps negative seconds in 0..59, so -1 maps to 59.
  return static_cast<std::size_t>(((second % 60) + 60) % 60);
}

}  // namespace

std::string_view OutcomeName(RequestOutcome outcome) {
  switch (outcome) {
    case RequestOutcome::kAnswered:
      return "ok";
    case RequestOutcome::kFailed:
      return "failed";
    case RequestOutcome::kNoCommand:
      return "no_command";
    case RequestOutcome::kRefused:
      return "refused";
    case RequestOutcome::kDropped:
      return "dropped";
  }
  return "unknown";
}

void RequestStats::Record(const FinishedRequest& request) {
  const double seconds =
      std::chrono::duration<double>(request.duration).count();
  // lower_bound picks the first bound not below the time, so 0.003 s lands in bucket 2 (bound
  // 0.005) and anything over 10 s lands in bucket 12.
  const auto bucket = static_cast<std::size_t>(
      std::lower_bound(kLatencyBounds.begin(), kLatencyBounds.end(), seconds) -
      kLatencyBounds.begin());
  std::scoped_lock lock(mutex_);
  ++totals_.total;
  ++totals_.by_row[{request.row, request.outcome}];
  ++totals_.buckets[bucket];
  totals_.duration_sum_seconds += seconds;
  const std::int64_t second = SecondOf(request.finished);
  auto& slot = seconds_[SlotOf(second)];
  // A slot still holding an older second is reset before it counts again.
  if (slot.first != second) slot = {second, 0};
  ++slot.second;
  recent_.push_front(request);
  if (recent_.size() > kRecentKept) recent_.pop_back();
}

RequestStats::Snapshot RequestStats::Take(
    std::chrono::steady_clock::time_point now) const {
  std::scoped_lock lock(mutex_);
  Snapshot s = totals_;
  const std::int64_t second = SecondOf(now);
  // At second 1000, a slot holding second 940 is left out and one holding 941 is counted.
  for (const auto& [slot_second, count] : seconds_)
    if (count > 0 && slot_second <= second && second - slot_second < 60)
      s.last_minute += count;
  s.recent.assign(recent_.begin(), recent_.end());
  return s;
}

}  // namespace varlo::server
