// How the process's allocator treats large blocks. A catalogue load answers
// buffers of about 0.7 MB several times a second; by default glibc hands
// such a block back to the system when it is freed and faults a fresh one
// in on the next request. KeepFreedMemory makes it keep them in its heap,
// up to a bound, for the next request to reuse.
//
// Call once at start, before other threads run.
#ifndef VARLO_BASE_ALLOCATOR_H_
#define VARLO_BASE_ALLOCATOR_H_

#include <cstddef>

namespace varlo::base {

// Blocks below this size come from the heap, never from a mapping of their
// own. Larger ones (answers of many megabytes) get a mapping each, which
// goes back to the system when they are freed: kept in the heap, they would
// leave it holed and resident long after the answers were sent.
inline constexpr std::size_t kHeapBlockLimit = std::size_t{8} << 20;
// Free memory at the top of a heap is handed back to the system only past
// this much.
inline constexpr std::size_t kKeptFreeMemory = std::size_t{32} << 20;

// Sets the allocator's thresholds (glibc mallopt) to the two values above.
// Returns false when the allocator refused them (they stay as they were).
bool KeepFreedMemory();

}  // namespace varlo::base

#endif  // VARLO_BASE_ALLOCATOR_H_
