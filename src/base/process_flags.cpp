#include "base/process_flags.h"

#include <atomic>

namespace varlo::base {
namespace {
std::atomic<bool> price_function_available{false};
std::atomic<int> restart_count{0};
std::atomic<bool> restart_in_progress{false};
}  // namespace

bool PriceFunctionAvailable() { return price_function_available.load(); }
void SetPriceFunctionAvailable(bool available) {
  price_function_available.store(available);
}

int RestartCount() { return restart_count.load(); }
void SetRestartCount(int count) { restart_count.store(count); }

bool RestartInProgress() { return restart_in_progress.load(); }
void SetRestartInProgress(bool in_progress) {
  restart_in_progress.store(in_progress);
}
bool BeginRestart() { return !restart_in_progress.exchange(true); }

}  // namespace varlo::base
