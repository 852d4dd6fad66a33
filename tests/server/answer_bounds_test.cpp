// Answers waiting to be sent: held in the byte budget with the requests
// being read, the clients that take nothing closed first when it is full or
// after the write time-out, and answers held back without holding the order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/allocator.h"
#include "frame_test_support.h"
#include "loopback_client.h"
#include "server/http_server.h"

namespace varlo::server {
namespace {

using namespace std::chrono_literals;
using test_support::Client;
using test_support::PollUntil;

constexpr std::size_t kMegabyte = std::size_t{1} << 20;
constexpr char kGrande[] = "GET /grande HTTP/1.1\r\nHost: x\r\n\r\n";

// Commands of the test's own: "/grande" answers `big` bytes (each answer a
// letter of its own, so no two share a buffer), "/devagar" answers
// "devagar" held back a second, anything else "hello".
command::Dispatcher Commands(std::size_t big) {
  command::Dispatcher commands;
  auto count = std::make_shared<std::atomic<int>>(0);
  commands.run = [big, count](std::string_view document,
                              command::CommandContext&, command::Answer& answer,
                              int*) {
    if (document == "/grande") {
      answer.SetBytes(std::string(big, static_cast<char>('a' + (*count)++ % 26)));
    } else if (document == "/devagar") {
      answer.SetText("devagar");
      answer.SetHoldBack(1000ms);
    } else {
      answer.SetText("hello");
    }
  };
  return commands;
}

// The body of an answer as read ("" when not even the head came).
std::string Body(const std::string& reply) {
  const std::size_t end = reply.find("\r\n\r\n");
  return end == std::string::npos ? "" : reply.substr(end + 4);
}

// The process's peak resident memory since the last ResetPeakMemory, in
// bytes.
std::size_t PeakMemory() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6)) << 10;
  }
  return 0;
}
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

class AnswerBoundsTest : public ::testing::Test {
 protected:
  ~AnswerBoundsTest() override {
    server_.reset();
    frame_.reset();
  }

  // The server with answers of `big` bytes and a budget of `budget` bytes.
  void Serve(std::size_t big, std::size_t budget,
             ServerOptions options = ServerOptions()) {
    RequestFrame::Options frame_options;
    frame_options.max_bytes = budget;
    frame_ = std::make_unique<RequestFrame>(
        RequestFrame::Hooks{[] { return nullptr; }, {}, Commands(big),
                            [this](const FinishedRequest& finished) {
                              if (finished.document == "/grande") ++grandes_;
                            }},
        "/tmp", frame_options);
    options.address = "127.0.0.1";
    options.port = 0;
    server_ = std::make_unique<HttpServer>(*frame_, options);
    server_->Start();
    port_ = server_->port();
  }

  // Sends "/grande" from a new client that reads nothing, and waits until
  // its answer is ready (the next request is handed its answer after it).
  std::unique_ptr<Client> Stalled() {
    const int before = grandes_;
    auto client = std::make_unique<Client>(port_, 4096);
    EXPECT_TRUE(client->Send(kGrande));
    EXPECT_TRUE(PollUntil([&] { return grandes_ > before; }));
    return client;
  }

  std::string Hello() {
    Client client(port_);
    client.Send("GET /hello HTTP/1.1\r\nHost: x\r\n\r\n");
    return Body(client.ReadAll());
  }

  std::atomic<int> grandes_{0};
  std::unique_ptr<RequestFrame> frame_;
  std::unique_ptr<HttpServer> server_;
  unsigned short port_ = 0;
};

// 40 clients ask for 20 MB each and never read: with the program's budget
// (256 MB) the server stays under 350 MB, and "/hello" is answered
// throughout (how fast is bench/flood's to measure, on the program).
TEST_F(AnswerBoundsTest, FortyClientsThatNeverReadTwentyMegabytes) {
  base::KeepFreedMemory();  // as the program does at start
  Serve(20 * kMegabyte, RequestFrame::Options().max_bytes);
  ResetPeakMemory();
  std::atomic<bool> flooding{true};
  std::atomic<int> probes{0}, answered{0};
  std::atomic<long long> slowest_ms{0};
  std::thread prober([&] {
    while (flooding || probes < 20) {
      const auto start = std::chrono::steady_clock::now();
      if (Hello() == "hello") ++answered;
      ++probes;
      const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
      slowest_ms = std::max<long long>(slowest_ms, ms);
      std::this_thread::sleep_for(100ms);
    }
  });
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 40; ++i) {
    clients.push_back(std::make_unique<Client>(port_));
    ASSERT_TRUE(clients.back()->Send(kGrande));
  }
  EXPECT_TRUE(PollUntil([&] { return grandes_ == 40; }, 60s));
  flooding = false;
  prober.join();
  const std::size_t peak = PeakMemory();
  std::printf("peak resident memory %.1f MB; slowest \"/hello\" %lld ms of %d\n",
              static_cast<double>(peak) / kMegabyte, slowest_ms.load(),
              probes.load());
  EXPECT_LT(peak, 350 * kMegabyte);
  EXPECT_EQ(answered, probes);
  EXPECT_LE(frame_->budget().used(), frame_->budget().limit());
  // The first clients were closed to make room; the last one still gets
  // its whole answer.
  EXPECT_LT(Body(clients.front()->ReadAll()).size(), 20 * kMegabyte);
  const std::string last = Body(clients.back()->ReadAll());
  EXPECT_EQ(last.size(), 20 * kMegabyte);
}

TEST_F(AnswerBoundsTest, TheClientThatTookNothingForLongestIsClosedFirst) {
  // Two answers of 10 MB fit in 24 MB; the third makes room.
  Serve(10 * kMegabyte, 24 * kMegabyte);
  std::unique_ptr<Client> oldest = Stalled();
  std::unique_ptr<Client> newer = Stalled();
  std::unique_ptr<Client> newest = Stalled();
  EXPECT_LT(Body(oldest->ReadAll()).size(), 10 * kMegabyte);
  EXPECT_EQ(Body(newer->ReadAll()).size(), 10 * kMegabyte);
  EXPECT_EQ(Body(newest->ReadAll()).size(), 10 * kMegabyte);
  EXPECT_TRUE(PollUntil([&] { return frame_->budget().used() == 0; }));
}

TEST_F(AnswerBoundsTest, AClientThatTakesNothingIsClosedAfterTheWriteTimeout) {
  ServerOptions options;
  options.write_timeout = 300ms;
  Serve(10 * kMegabyte, RequestFrame::Options().max_bytes, options);
  std::unique_ptr<Client> stalled = Stalled();
  EXPECT_TRUE(PollUntil([&] { return frame_->budget().used() > 0; }));
  // Its answer's bytes go back when it is closed.
  EXPECT_TRUE(PollUntil([&] { return frame_->budget().used() == 0; }, 5s));
  EXPECT_LT(Body(stalled->ReadAll()).size(), 10 * kMegabyte);
}

TEST_F(AnswerBoundsTest, AHeldBackAnswerDoesNotHoldTheOrder) {
  Serve(0, RequestFrame::Options().max_bytes);
  const auto start = std::chrono::steady_clock::now();
  Client held(port_);
  ASSERT_TRUE(held.Send("GET /devagar HTTP/1.1\r\nHost: x\r\n\r\n"));
  // Requests after it are answered while it waits.
  EXPECT_EQ(Hello(), "hello");
  EXPECT_FALSE(held.HasUnread());
  EXPECT_EQ(Body(held.ReadAll()), "devagar");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1000ms);
}

}  // namespace
}  // namespace varlo::server
