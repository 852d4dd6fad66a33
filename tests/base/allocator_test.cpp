#include "base/allocator.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace varlo::base {
namespace {

// A block of an answer's size, written to so that its pages are real.
void* Answer(std::size_t size) {
  void* block = std::malloc(size);
  std::memset(block, 'x', size);
  return block;
}

TEST(AllocatorTest, AnswerSizedBlocksStayInTheHeapWhenFreed) {
  ASSERT_TRUE(KeepFreedMemory());
  constexpr std::size_t kAnswer = 735321;
  const std::size_t mapped_before = mallinfo2().hblkhd;
  void* first = Answer(kAnswer);
  // Not a mapping of its own: it comes from the heap.
  EXPECT_EQ(mallinfo2().hblkhd, mapped_before);
  std::free(first);
  // Freed, it is kept for the next one instead of going back.
  EXPECT_GE(mallinfo2().fordblks, kAnswer);
  void* second = Answer(kAnswer);
  EXPECT_EQ(mallinfo2().hblkhd, mapped_before);
  std::free(second);
  // Beyond the limit a block still gets a mapping of its own, which goes
  // back to the system as soon as it is freed.
  void* huge = Answer(kHeapBlockLimit + 1);
  EXPECT_GT(mallinfo2().hblkhd, mapped_before);
  std::free(huge);
  EXPECT_EQ(mallinfo2().hblkhd, mapped_before);
}

}  // namespace
}  // namespace varlo::base
