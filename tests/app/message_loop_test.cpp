#include "app/message_loop.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

namespace varlo::app {
namespace {

TEST(MessageLoopTest, TimersRunUntilQuit) {
  MessageLoop loop;
  int ticks = 0;
  int never = 0;
  const int timer = loop.AddTimer(std::chrono::milliseconds(5), [&] {
    if (++ticks == 3) loop.Quit();
  });
  loop.AddTimer(std::chrono::milliseconds(1),
                [&] { ++never; });  // stays disabled
  loop.EnableTimer(timer, true);
  loop.Run();
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(never, 0);
  EXPECT_TRUE(loop.QuitRequested());
}

TEST(MessageLoopTest, QuitFromAnotherThread) {
  MessageLoop loop;
  std::thread other([&] { loop.Quit(); });
  loop.Run();
  other.join();
  EXPECT_TRUE(loop.QuitRequested());
}

TEST(MessageLoopTest, RunUntilReturnsWhenDoneOrQuit) {
  MessageLoop loop;
  std::atomic<bool> done{false};
  std::thread answer([&] {
    done = true;
    loop.Wake();
  });
  EXPECT_TRUE(loop.RunUntil([&] { return done.load(); }));
  answer.join();

  std::thread quit([&] { loop.Quit(); });
  EXPECT_FALSE(loop.RunUntil([] { return false; }));
  quit.join();
}

TEST(MessageLoopTest, SigtermEndsTheLoop) {
  MessageLoop loop;
  InstallExitSignals(loop);
  std::thread sender([] { kill(getpid(), SIGTERM); });
  loop.Run();
  sender.join();
  EXPECT_TRUE(loop.QuitRequested());
}

TEST(MessageLoopTest, FailingTickDoesNotStopTheLoop) {
  MessageLoop loop;
  int ticks = 0;
  const int timer = loop.AddTimer(std::chrono::milliseconds(1), [&] {
    if (++ticks == 2) loop.Quit();
    throw std::runtime_error("falhou");
  });
  loop.EnableTimer(timer, true);
  loop.Run();
  EXPECT_EQ(ticks, 2);
}

}  // namespace
}  // namespace varlo::app
