#include "base/counters.h"

namespace varlo::base {

Counter& OrdersWritten() {
  static Counter counter;
  return counter;
}

Counter& SchemaBatchesFailed() {
  static Counter counter;
  return counter;
}

Counter& DatabaseReconnects() {
  static Counter counter;
  return counter;
}

}  // namespace varlo::base
