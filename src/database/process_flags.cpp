#include "database/process_flags.h"

#include <atomic>

namespace varlo::db {
namespace {
std::atomic<bool> price_function_available{false};
}  // namespace

bool PriceFunctionAvailable() { return price_function_available.load(); }
void SetPriceFunctionAvailable(bool available) {
  price_function_available.store(available);
}

}  // namespace varlo::db
