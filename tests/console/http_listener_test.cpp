// The console's HTTP side on the shared listener: what it refuses before the
// console sees a request, and its accept loop when the process has no
// descriptor left.
#include "console/http_listener.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/loopback_http.h"

namespace varlo::console {
namespace {

using namespace std::chrono_literals;

ConsoleOptions Options() {
  ConsoleOptions o;
  o.address = "127.0.0.1";
  o.port = 0;
  o.caption = "VARLO WEBSERVER - v11  - 01/02/2018";
  return o;
}

TEST(ConsoleHttpTest, ARequestWithoutHostIsRefused) {
  Console console(Options());
  console.Start();
  struct Case {
    std::string request;
    int status;
  } cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", 400},
      {"GET / HTTP/1.0\r\n\r\n", 400},
      {"GET /healthz HTTP/1.1\r\nConnection: close\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nHost:\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 200},
  };
  for (const Case& c : cases) {
    const testing::HttpReply reply = testing::SendRaw(console.port(), c.request);
    EXPECT_EQ(reply.status, c.status) << c.request;
    if (c.status == 400) {
      EXPECT_EQ(reply.Header("Content-Length"), "0") << c.request;
      EXPECT_EQ(reply.body, "") << c.request;
    }
  }
}

// Reads exactly `size` bytes from `fd`; false when it ends first.
bool ReadExactly(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::int64_t CpuMicroseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL +
         usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

// The console runs in a child process whose descriptors are all taken, so
// that every accept fails while a connection waits: its listener must try
// again after a pause, not in a loop that eats a core, and take the
// connection once descriptors are free again.
TEST(ConsoleHttpTest, AFailingAcceptDoesNotSpin) {
  int to_parent[2];
  int to_child[2];
  ASSERT_EQ(pipe(to_parent), 0);
  ASSERT_EQ(pipe(to_child), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Console console(Options());
    console.Start();
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    // Every descriptor below the lowest free one is taken: with that as the
    // limit, no new one can be made.
    const int lowest_free = dup(0);
    close(lowest_free);
    rlimit none = saved;
    none.rlim_cur = static_cast<rlim_t>(lowest_free);
    setrlimit(RLIMIT_NOFILE, &none);
    const std::uint16_t port = console.port();
    char go = 0;
    if (write(to_parent[1], &port, sizeof port) != sizeof port ||
        !ReadExactly(to_child[0], &go, 1))
      _exit(2);
    // The connection waits; the listener's thread meets the failing accept.
    const std::int64_t before = CpuMicroseconds();
    std::this_thread::sleep_for(1s);
    const std::int64_t used = CpuMicroseconds() - before;
    setrlimit(RLIMIT_NOFILE, &saved);
    if (write(to_parent[1], &used, sizeof used) != sizeof used ||
        !ReadExactly(to_child[0], &go, 1))
      _exit(2);
    _exit(0);
  }
  close(to_parent[1]);
  close(to_child[0]);
  std::uint16_t port = 0;
  ASSERT_TRUE(ReadExactly(to_parent[0], &port, sizeof port));
  const int client = testing::ConnectLoopback(port);
  ASSERT_GE(client, 0);
  ASSERT_EQ(write(to_child[1], "g", 1), 1);
  std::int64_t used = 0;
  ASSERT_TRUE(ReadExactly(to_parent[0], &used, sizeof used));
  // A loop without a pause would have used about the whole second.
  EXPECT_LT(used, 200000) << used << " µs of CPU in one second";
  // With descriptors free again, the waiting connection is served.
  const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ASSERT_EQ(send(client, request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  char head[12] = {};
  ASSERT_TRUE(ReadExactly(client, head, sizeof head));
  EXPECT_EQ(std::string(head, sizeof head), "HTTP/1.1 200");
  close(client);
  ASSERT_EQ(write(to_child[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace varlo::console
