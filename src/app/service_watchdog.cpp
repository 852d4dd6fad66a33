#include "app/service_watchdog.h"

#include <algorithm>
#include <exception>

#include "base/log.h"

namespace varlo::app {
namespace {

constexpr std::chrono::seconds kBeatWithoutInterval{5};

ServiceWatchdog::Clock::duration BeatOf(
    const std::optional<std::chrono::microseconds>& interval) {
  if (!interval) return kBeatWithoutInterval;
  // Four beats per interval: two keep-alives per interval even when one
  // beat comes late.
  return std::max<ServiceWatchdog::Clock::duration>(
      std::chrono::duration_cast<ServiceWatchdog::Clock::duration>(*interval) /
          4,
      std::chrono::milliseconds(1));
}

}  // namespace

ServiceWatchdog::ServiceWatchdog(Options options)
    : options_(std::move(options)),
      beat_(BeatOf(options_.interval)),
      created_(Now()) {
  beater_ = std::thread([this] { BeatLoop(); });
}

ServiceWatchdog::~ServiceWatchdog() { Stop(); }

void ServiceWatchdog::WatchOrder(RunInTurn run_in_turn,
                                 std::function<void()> on_beat) {
  std::scoped_lock lock(mutex_);
  if (order_watched_ || stopping_) return;
  order_watched_ = true;
  // The order has just been seen moving: it ran the start-up's turns.
  last_turn_ = Now();
  on_beat_ = std::move(on_beat);
  poster_ = std::thread(
      [this, run = std::move(run_in_turn)] { TurnLoop(run); });
}

void ServiceWatchdog::Stop() {
  {
    std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (beater_.joinable()) beater_.join();
  if (poster_.joinable()) poster_.join();
}

bool ServiceWatchdog::Progressing(Clock::time_point now) const {
  if (!options_.interval) return false;
  if (!order_watched_) return now - created_ < options_.start_allowance;
  return now - last_turn_ <=
         std::chrono::duration_cast<Clock::duration>(*options_.interval) / 2;
}

ServiceWatchdog::Clock::time_point ServiceWatchdog::Now() const {
  return options_.now ? options_.now() : Clock::now();
}

void ServiceWatchdog::BeatLoop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const bool alive = Progressing(Now());
    const std::function<void()> on_beat = on_beat_;
    lock.unlock();
    if (alive && options_.ping) options_.ping();
    if (on_beat) on_beat();
    lock.lock();
    wake_.wait_for(lock, beat_, [this] { return stopping_; });
  }
}

void ServiceWatchdog::TurnLoop(const RunInTurn& run_in_turn) {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    try {
      // Blocks for as long as the order is held up.
      run_in_turn([this] {
        std::scoped_lock turn_lock(mutex_);
        last_turn_ = Now();
      });
    } catch (const std::exception& e) {
      LogWarning("Watchdog do serviço: a vez na ordem dos pedidos falhou: " +
                 OneLine(e.what()));
    }
    lock.lock();
    wake_.wait_for(lock, beat_, [this] { return stopping_; });
  }
}

}  // namespace varlo::app
