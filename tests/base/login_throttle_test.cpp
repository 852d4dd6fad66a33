#include "base/login_throttle.h"

#include <gtest/gtest.h>

#include <string>

namespace varlo::base {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The console's policy: every wrong login pauses the address, and within the
// pause it is not checked.
TEST(LoginThrottleTest, PausesDoubleUpToALimitAndARightLoginClearsThem) {
  LoginThrottle t;
  const auto t0 = LoginThrottle::Clock::now();
  using std::chrono::milliseconds;
  EXPECT_EQ(t.Wait("a", t0), milliseconds(0));
  EXPECT_EQ(t.NoteFailure("a", t0), milliseconds(1000));
  EXPECT_EQ(t.Wait("a", t0 + milliseconds(400)), milliseconds(600));
  EXPECT_EQ(t.Wait("a", t0 + milliseconds(1000)), milliseconds(0));
  EXPECT_EQ(t.Wait("b", t0), milliseconds(0));
  const milliseconds expected[] = {milliseconds(2000), milliseconds(4000),
                                   milliseconds(8000), milliseconds(16000),
                                   milliseconds(30000), milliseconds(30000)};
  for (const milliseconds pause : expected)
    EXPECT_EQ(t.NoteFailure("a", t0), pause);
  t.NoteSuccess("a");
  EXPECT_EQ(t.Wait("a", t0), milliseconds(0));
  EXPECT_EQ(t.NoteFailure("a", t0), milliseconds(1000));

  // Past the number of addresses kept, the one remembered longest goes.
  LoginThrottle many;
  for (std::size_t i = 0; i <= LoginThrottle::kAddressesKept; ++i)
    many.NoteFailure(std::to_string(i), t0 + milliseconds(i));
  EXPECT_EQ(many.Wait("0", t0), milliseconds(0));
  EXPECT_GT(many.Wait("1", t0).count(), 0);
}

// The handhelds' policy: five wrong passwords within a minute go unpunished,
// and the answers after them are held back one behind the other.
constexpr LoginThrottle::Policy kHandhelds{
    .free_failures = 5, .window = seconds(60), .queue = true};

TEST(LoginThrottleTest, FreeFailuresThenDoublingPausesOneAfterTheOther) {
  LoginThrottle t(kHandhelds);
  auto now = LoginThrottle::Clock::now();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.NoteFailure("a", now), milliseconds(0));
  // Each guess sent when the answer before it has come.
  const milliseconds expected[] = {seconds(1), seconds(2),  seconds(4),
                                   seconds(8), seconds(16), seconds(30),
                                   seconds(30)};
  for (const milliseconds pause : expected) {
    EXPECT_EQ(t.NoteFailure("a", now), pause);
    now += pause;
  }
  // Other addresses are not slowed.
  EXPECT_EQ(t.NoteFailure("b", now), milliseconds(0));
  EXPECT_EQ(t.NoteSuccess("b", now), milliseconds(0));
}

TEST(LoginThrottleTest, GuessesSideBySideWaitBehindEachOther) {
  LoginThrottle t(kHandhelds);
  const auto now = LoginThrottle::Clock::now();
  for (int i = 0; i < 5; ++i) t.NoteFailure("a", now);
  // Sent together, they are answered no sooner than one after the other.
  EXPECT_EQ(t.NoteFailure("a", now), seconds(1));
  EXPECT_EQ(t.NoteFailure("a", now), seconds(3));
  EXPECT_EQ(t.NoteFailure("a", now), seconds(7));
  // A right password among them waits for those before it, and clears the
  // count: the next five wrong ones are free again, but still wait in line.
  EXPECT_EQ(t.NoteSuccess("a", now), seconds(7));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.NoteFailure("a", now), seconds(7));
  EXPECT_EQ(t.NoteFailure("a", now), seconds(8));
  // Once the line has gone, a right password is answered at once, and so
  // are the next wrong ones.
  const auto later = now + seconds(8);
  EXPECT_EQ(t.NoteSuccess("a", later), milliseconds(0));
  EXPECT_EQ(t.NoteFailure("a", later), milliseconds(0));
}

TEST(LoginThrottleTest, OnlyFailuresWithinTheWindowCount) {
  struct Case {
    seconds every;
    bool paused;  // whether the tenth of them waits
  } cases[] = {{seconds(13), false}, {seconds(15), false}, {seconds(12), true},
               {seconds(1), true}};
  for (const Case& c : cases) {
    LoginThrottle t(kHandhelds);
    auto now = LoginThrottle::Clock::now();
    milliseconds last{0};
    for (int i = 0; i < 10; ++i, now += c.every) last = t.NoteFailure("a", now);
    EXPECT_EQ(last.count() > 0, c.paused) << c.every.count();
  }
  // A quiet minute after the pauses began starts the count afresh.
  LoginThrottle t(kHandhelds);
  auto now = LoginThrottle::Clock::now();
  for (int i = 0; i < 6; ++i) t.NoteFailure("a", now);
  now += seconds(61);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.NoteFailure("a", now), milliseconds(0));
  EXPECT_EQ(t.NoteFailure("a", now), seconds(1));
}

}  // namespace
}  // namespace varlo::base
