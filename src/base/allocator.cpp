#include "base/allocator.h"

#include <malloc.h>

namespace varlo::base {

bool KeepFreedMemory() {
  // Setting either threshold also stops glibc from moving them by itself.
  const bool mapped = mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapBlockLimit)) == 1;
  const bool trimmed = mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptFreeMemory)) == 1;
  return mapped && trimmed;
}

}  // namespace varlo::base
