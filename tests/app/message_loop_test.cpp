#include "app/message_loop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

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

// An eventfd that the test makes readable by hand.
struct Readable {
  int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  ~Readable() { close(fd); }
  void Signal() const {
    const std::uint64_t one = 1;
    EXPECT_EQ(write(fd, &one, sizeof one), 8);
  }
  void Drain() const {
    std::uint64_t count;
    [[maybe_unused]] const ssize_t n = read(fd, &count, sizeof count);
  }
};

TEST(MessageLoopTest, ReadersRunOnTheLoopBetweenTicks) {
  MessageLoop loop;
  Readable a;
  Readable b;
  bool in_tick = false;
  int current = a.fd;
  std::vector<std::string> seen;
  loop.AddReader([&] { return current; },
                 [&] {
                   EXPECT_FALSE(in_tick);
                   seen.push_back(current == a.fd ? "a" : "b");
                   a.Drain();
                   b.Drain();
                 });
  const int unused = loop.AddReader([&] { return b.fd; },
                                    [&] {
                                      seen.push_back("removed");
                                      b.Drain();
                                    });
  loop.RemoveReader(unused);
  int ticks = 0;
  const int timer = loop.AddTimer(std::chrono::milliseconds(1), [&] {
    in_tick = true;
    ++ticks;
    if (ticks == 1) a.Signal();
    if (ticks == 3) {
      // The descriptor is asked again before each wait.
      current = b.fd;
      b.Signal();
    }
    if (ticks == 5) {
      // A negative descriptor is not watched, however much waits.
      current = -1;
      b.Signal();
    }
    if (ticks == 7) loop.Quit();
    in_tick = false;
  });
  loop.EnableTimer(timer, true);
  loop.Run();
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

TEST(MessageLoopTest, FailingReaderDoesNotStopTheLoop) {
  MessageLoop loop;
  Readable r;
  r.Signal();
  int runs = 0;
  loop.AddReader([&] { return r.fd; },
                 [&] {
                   r.Drain();
                   if (++runs == 2) loop.Quit();
                   r.Signal();
                   throw std::runtime_error("falhou");
                 });
  loop.Run();
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace varlo::app
