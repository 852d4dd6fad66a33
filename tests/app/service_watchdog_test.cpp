// The watchdog's keep-alives follow the request order: they go while its
// turns run, stop once the order is held up for half the interval, and come
// back when it moves again. The watchdog's clock is the test's own; the
// test waits for beats and keep-alives, never for time.
#include "app/service_watchdog.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "server/request_frame.h"
#include "support/test_db.h"

namespace varlo::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Short, so that beats come quickly; the watchdog measures by the test's
// clock.
constexpr std::chrono::milliseconds kInterval{40};
constexpr auto kPatience = 10s;

// Counts of events the watchdog's threads report, with waits for them.
class Events {
 public:
  std::function<void()> Counter(int& count) {
    return [this, &count] {
      {
        std::scoped_lock lock(mutex_);
        ++count;
      }
      changed_.notify_all();
    };
  }
  int Get(const int& count) {
    std::scoped_lock lock(mutex_);
    return count;
  }
  // Waits until `count` reaches `at_least`.
  bool WaitFor(const int& count, int at_least) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience,
                             [&] { return count >= at_least; });
  }

  int pings = 0;
  int beats = 0;
  int clock_reads = 0;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

class ServiceWatchdogTest : public ::testing::Test {
 protected:
  ServiceWatchdog::RunInTurn InOrder() {
    return [this](std::function<void()> fn) { frame_.RunInTurn(std::move(fn)); };
  }
  ServiceWatchdog::Options Options(
      std::optional<std::chrono::microseconds> interval = kInterval) {
    return {.interval = interval,
            .ping = events_.Counter(events_.pings),
            .start_allowance = 3 * kInterval,
            .now = [this] {
              const auto count = events_.Counter(events_.clock_reads);
              count();
              std::scoped_lock lock(clock_mutex_);
              return now_;
            }};
  }
  void Advance(Clock::duration by) {
    std::scoped_lock lock(clock_mutex_);
    now_ += by;
  }
  // Waits until `count` has grown by `n` from now.
  void WaitForMore(const int& count, int n) {
    ASSERT_TRUE(events_.WaitFor(count, events_.Get(count) + n));
  }

  varlo::testing::TempDir folder_;
  server::RequestFrame frame_{server::RequestFrame::Hooks{}, folder_.path()};
  Events events_;
  std::mutex clock_mutex_;
  Clock::time_point now_{};
};

TEST_F(ServiceWatchdogTest, KeepAlivesFollowTheOrder) {
  ServiceWatchdog watchdog(Options());
  // Four beats per interval: two keep-alives per interval even when one
  // beat comes late.
  EXPECT_EQ(watchdog.beat(), kInterval / 4);
  watchdog.WatchOrder(InOrder(), events_.Counter(events_.beats));
  WaitForMore(events_.pings, 3);

  // A turn that does not end holds the order: once half the interval has
  // passed and the beat already under way has ended, no keep-alive comes.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> holding;
  std::thread holder([&] {
    frame_.RunInTurn([&holding, released] {
      holding.set_value();
      released.wait();
    });
  });
  holding.get_future().wait();
  Advance(kInterval / 2 + 1ms);
  WaitForMore(events_.beats, 2);
  const int pings = events_.Get(events_.pings);
  WaitForMore(events_.beats, 4);
  EXPECT_EQ(events_.Get(events_.pings), pings);

  // The order moves again: keep-alives follow.
  release.set_value();
  holder.join();
  WaitForMore(events_.pings, 2);
}

TEST_F(ServiceWatchdogTest, BeforeTheOrderIsWatchedKeepAlivesLastTheAllowance) {
  ServiceWatchdog watchdog(Options());
  WaitForMore(events_.pings, 3);
  // Before the order is watched only the beats read the clock.
  Advance(3 * kInterval);
  WaitForMore(events_.clock_reads, 2);
  const int pings = events_.Get(events_.pings);
  WaitForMore(events_.clock_reads, 4);
  EXPECT_EQ(events_.Get(events_.pings), pings);

  // Watching the order starts them again.
  watchdog.WatchOrder(InOrder(), {});
  WaitForMore(events_.pings, 3);
}

TEST_F(ServiceWatchdogTest, WithoutAnIntervalOnlyTheBeatRuns) {
  ServiceWatchdog watchdog(Options(std::nullopt));
  std::promise<void> beaten;
  std::once_flag once;
  watchdog.WatchOrder(InOrder(), [&] {
    std::call_once(once, [&] { beaten.set_value(); });
  });
  EXPECT_EQ(beaten.get_future().wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(events_.Get(events_.pings), 0);
  EXPECT_EQ(watchdog.beat(), std::chrono::seconds(5));
}

// Stop waits for the turn the watchdog posted, and ends even after the
// order itself has shut down (turns then run on the caller).
TEST_F(ServiceWatchdogTest, StopsAfterTheOrderShutDown) {
  ServiceWatchdog watchdog(Options());
  watchdog.WatchOrder(InOrder(), events_.Counter(events_.beats));
  WaitForMore(events_.pings, 1);
  frame_.Shutdown();
  // The turns keep running on the poster: the order counts as moving.
  Advance(kInterval);
  WaitForMore(events_.beats, 2);
  WaitForMore(events_.pings, 2);
  watchdog.Stop();
}

}  // namespace
}  // namespace varlo::app
