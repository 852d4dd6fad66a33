// The watchdog's keep-alives follow the request order: they go while its
// turns run, stop once the order is held up for half the interval, and come
// back when it moves again.
#include "app/service_watchdog.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

#include "server/request_frame.h"
#include "support/test_db.h"

namespace varlo::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kInterval{400};

// The keep-alives a watchdog sent, with their moments.
class KeepAlives {
 public:
  std::function<void()> Ping() {
    return [this] {
      std::scoped_lock lock(mutex_);
      at_.push_back(Clock::now());
    };
  }
  std::vector<Clock::time_point> Between(Clock::time_point from,
                                         Clock::time_point to) const {
    std::scoped_lock lock(mutex_);
    std::vector<Clock::time_point> out;
    for (auto t : at_)
      if (t >= from && t <= to) out.push_back(t);
    return out;
  }
  // How far apart a keep-alive and the second one after it are, at most,
  // within [from, to]: at most an interval means two per interval.
  Clock::duration LongestTwoSpan(Clock::time_point from,
                                 Clock::time_point to) const {
    const auto at = Between(from, to);
    Clock::duration longest{};
    for (std::size_t i = 0; i + 2 < at.size(); ++i)
      longest = std::max(longest, at[i + 2] - at[i]);
    return longest;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Clock::time_point> at_;
};

class ServiceWatchdogTest : public ::testing::Test {
 protected:
  ServiceWatchdog::RunInTurn InOrder() {
    return [this](std::function<void()> fn) { frame_.RunInTurn(std::move(fn)); };
  }

  varlo::testing::TempDir folder_;
  server::RequestFrame frame_{server::RequestFrame::Hooks{}, folder_.path()};
  KeepAlives keep_alives_;
};

TEST_F(ServiceWatchdogTest, KeepAlivesFollowTheOrder) {
  ServiceWatchdog watchdog({.interval = kInterval, .ping = keep_alives_.Ping()});
  int beats = 0;
  std::mutex beats_mutex;
  watchdog.WatchOrder(InOrder(), [&] {
    std::scoped_lock lock(beats_mutex);
    ++beats;
  });

  // Idle: at least two keep-alives per interval.
  const auto idle_from = Clock::now();
  std::this_thread::sleep_for(6 * kInterval);
  const auto idle_to = Clock::now();
  EXPECT_GE(keep_alives_.Between(idle_from, idle_to).size(), 10u);
  EXPECT_LE(keep_alives_.LongestTwoSpan(idle_from, idle_to), kInterval);

  // A turn that does not end holds the order: once its half interval has
  // passed, and the keep-alive of a beat already under way, none comes.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::thread holder([&] { frame_.RunInTurn([released] { released.wait(); }); });
  const auto held_at = Clock::now();
  std::this_thread::sleep_for(kInterval / 2 + kInterval / 4 + 50ms);
  const auto quiet_from = Clock::now();
  std::this_thread::sleep_for(3 * kInterval);
  EXPECT_TRUE(keep_alives_.Between(quiet_from, Clock::now()).empty());
  EXPECT_FALSE(keep_alives_.Between(held_at, quiet_from).empty())
      << "the order had moved just before";

  release.set_value();
  holder.join();
  const auto moved_at = Clock::now();
  std::this_thread::sleep_for(2 * kInterval);
  EXPECT_GE(keep_alives_.Between(moved_at, Clock::now()).size(), 3u);

  std::scoped_lock lock(beats_mutex);
  EXPECT_GE(beats, 20) << "the beat function runs at every beat";
}

TEST_F(ServiceWatchdogTest, BeforeTheOrderIsWatchedKeepAlivesLastTheAllowance) {
  ServiceWatchdog watchdog({.interval = kInterval,
                            .ping = keep_alives_.Ping(),
                            .start_allowance = 3 * kInterval});
  const auto from = Clock::now();
  std::this_thread::sleep_for(2 * kInterval);
  EXPECT_GE(keep_alives_.Between(from, Clock::now()).size(), 6u);
  std::this_thread::sleep_for(2 * kInterval);
  const auto quiet_from = Clock::now();
  std::this_thread::sleep_for(2 * kInterval);
  EXPECT_TRUE(keep_alives_.Between(quiet_from, Clock::now()).empty());

  // Watching the order starts them again.
  watchdog.WatchOrder(InOrder(), {});
  const auto watched_at = Clock::now();
  std::this_thread::sleep_for(2 * kInterval);
  EXPECT_GE(keep_alives_.Between(watched_at, Clock::now()).size(), 6u);
}

TEST_F(ServiceWatchdogTest, WithoutAnIntervalOnlyTheBeatRuns) {
  ServiceWatchdog watchdog({.interval = std::nullopt,
                            .ping = keep_alives_.Ping()});
  std::promise<void> beaten;
  std::once_flag once;
  watchdog.WatchOrder(InOrder(), [&] {
    std::call_once(once, [&] { beaten.set_value(); });
  });
  EXPECT_EQ(beaten.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(keep_alives_.Between(Clock::time_point{}, Clock::now()).empty());
  EXPECT_EQ(watchdog.beat(), std::chrono::seconds(5));
}

// Stop waits for the turn the watchdog posted, and ends even after the
// order itself has shut down (turns then run on the caller).
TEST_F(ServiceWatchdogTest, StopsAfterTheOrderShutDown) {
  ServiceWatchdog watchdog({.interval = kInterval, .ping = keep_alives_.Ping()});
  watchdog.WatchOrder(InOrder(), {});
  std::this_thread::sleep_for(kInterval);
  frame_.Shutdown();
  const auto after = Clock::now();
  std::this_thread::sleep_for(kInterval);
  EXPECT_FALSE(keep_alives_.Between(after, Clock::now()).empty());
  watchdog.Stop();
  const auto stopped = Clock::now();
  std::this_thread::sleep_for(kInterval);
  EXPECT_TRUE(keep_alives_.Between(stopped, Clock::now()).empty());
}

}  // namespace
}  // namespace varlo::app
