#include "server/request_stats.h"

#include <gtest/gtest.h>

namespace varlo::server {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

FinishedRequest Finished(int row, RequestOutcome outcome,
                         std::chrono::nanoseconds took, Clock::time_point at,
                         std::string document = "/cg.asp") {
  FinishedRequest r;
  r.document = std::move(document);
  r.row = row;
  r.outcome = outcome;
  r.duration = took;
  r.finished = at;
  return r;
}

TEST(RequestStatsTest, CountsByRowAndOutcomeAndBucketsTheTimes) {
  RequestStats stats;
  const Clock::time_point t0 = Clock::now();
  stats.Record(Finished(12, RequestOutcome::kAnswered, 500us, t0));
  stats.Record(Finished(12, RequestOutcome::kAnswered, 1ms, t0));
  stats.Record(Finished(12, RequestOutcome::kFailed, 30ms, t0));
  stats.Record(Finished(0, RequestOutcome::kNoCommand, 20s, t0));
  const RequestStats::Snapshot s = stats.Take(t0);
  EXPECT_EQ(s.total, 4u);
  const std::map<std::pair<int, RequestOutcome>, std::uint64_t> by_row = {
      {{12, RequestOutcome::kAnswered}, 2},
      {{12, RequestOutcome::kFailed}, 1},
      {{0, RequestOutcome::kNoCommand}, 1}};
  EXPECT_EQ(s.by_row, by_row);
  // 0.5 ms and exactly 1 ms in the first bucket (le 0.001), 30 ms in the
  // one up to 0.05, 20 s past every bound.
  EXPECT_EQ(s.buckets[0], 2u);
  EXPECT_EQ(s.buckets[5], 1u);
  EXPECT_EQ(s.buckets.back(), 1u);
  EXPECT_NEAR(s.duration_sum_seconds, 20.0315, 1e-9);
}

TEST(RequestStatsTest, LastMinuteAndTheLastRequests) {
  RequestStats stats;
  const Clock::time_point t0 = Clock::now();
  for (int i = 0; i < 15; ++i) {
    stats.Record(Finished(i, RequestOutcome::kAnswered, 1ms, t0 + i * 10s,
                          "/doc" + std::to_string(i)));
  }
  // At t0 + 140 s the requests of the last minute are those of 90 s to
  // 140 s: six of them.
  const RequestStats::Snapshot s = stats.Take(t0 + 140s);
  EXPECT_EQ(s.last_minute, 6u);
  ASSERT_EQ(s.recent.size(), RequestStats::kRecentKept);
  EXPECT_EQ(s.recent.front().document, "/doc14");
  EXPECT_EQ(s.recent.back().document, "/doc5");
  EXPECT_EQ(stats.Take(t0 + 400s).last_minute, 0u);
  EXPECT_STREQ(std::string(OutcomeName(RequestOutcome::kNoCommand)).c_str(),
               "no_command");
}

}  // namespace
}  // namespace varlo::server
