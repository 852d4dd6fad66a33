#include "app/instance_lock.h"

#include <gtest/gtest.h>

#include "support/test_db.h"

namespace varlo::app {
namespace {

TEST(InstanceLockTest, OneHolderPerFolder) {
  testing::TempDir a, b;
  std::optional<InstanceLock> first = InstanceLock::TryAcquire(a.path());
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(std::filesystem::exists(a.path() / kInstanceLockFile));
  EXPECT_FALSE(InstanceLock::TryAcquire(a.path()).has_value());
  EXPECT_TRUE(InstanceLock::TryAcquire(b.path()).has_value());

  InstanceLock moved = std::move(*first);
  first.reset();
  EXPECT_FALSE(InstanceLock::TryAcquire(a.path()).has_value())
      << "a moved lock is still held";
  { InstanceLock gone = std::move(moved); }
  EXPECT_TRUE(InstanceLock::TryAcquire(a.path()).has_value());
}

TEST(InstanceLockTest, MissingFolderIsAnError) {
  testing::TempDir a;
  EXPECT_THROW(InstanceLock::TryAcquire(a.path() / "nao-existe"),
               std::runtime_error);
}

}  // namespace
}  // namespace varlo::app
