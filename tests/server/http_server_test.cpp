#include "server/http_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "command_table/command_table.h"
#include "frame_test_support.h"
#include "loopback_client.h"

namespace varlo::server {

using command::ActiveStatusPage;
using command::Answer;
using command::LostConnectionStatusPage;
using command::MakeRequest;
using command::MakerFooter;
using command::Request;
using command::RequestPieces;
using command::Secret;
namespace {

using namespace std::chrono_literals;
using test_support::Client;
using test_support::FrameHold;
using test_support::LogSink;
using test_support::PollUntil;

std::string Exchange(unsigned short port, std::string_view request) {
  Client client(port);
  EXPECT_TRUE(client.connected());
  client.Send(request);
  return client.ReadAll();
}

// What every answer of the server carries besides its type and length.
constexpr std::string_view kSecurityHeaders =
    "X-Content-Type-Options: nosniff\r\n"
    "Content-Security-Policy: default-src 'none'; img-src 'self' data:; "
    "style-src 'unsafe-inline'; form-action 'self'; base-uri 'none'\r\n";

std::string Answer200(std::string_view body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n" + std::string(kSecurityHeaders) +
         "Connection: close\r\n\r\n" + std::string(body);
}

// Every case runs with one I/O thread (handlers serial on the io_context)
// and with two (a strand per connection).
class HttpServerTest : public ::testing::TestWithParam<int> {
 protected:
  HttpServerTest() : frame_(Hooks(), "/tmp"), server_(frame_, Options()) {
    server_.Start();
    port_ = server_.port();
  }

  RequestFrame::Hooks Hooks() {
    RequestFrame::Hooks hooks;
    hooks.connection = [] { return nullptr; };
    hooks.log_request = sink_.Hook();
    hooks.commands = command_table::TableDispatcher();
    return hooks;
  }

  static ServerOptions Options() {
    ServerOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    options.io_threads = GetParam();
    options.read_timeout = 500ms;
    return options;
  }

  std::string Get(const std::string& target) {
    return Exchange(port_,
                    "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
  }

  const std::string lost_page_ = LostConnectionStatusPage(MakerFooter());
  LogSink sink_;
  RequestFrame frame_;
  HttpServer server_;
  unsigned short port_ = 0;
};

TEST_P(HttpServerTest, AnswersCommandsAndTheStatusPage) {
  EXPECT_EQ(Get("/hello"), Answer200("hello"));
  EXPECT_EQ(Get("/HELLO"), Answer200("hello"));
  EXPECT_EQ(Get("/hello/"), Answer200(lost_page_));
  EXPECT_EQ(Get("/"), Answer200(lost_page_));
  EXPECT_EQ(Exchange(port_, "GET /ola HTTP/1.0\r\n\r\n"), Answer200("hello"));
}

TEST_P(HttpServerTest, HeadGetsTheHeadersOfTheAnswer) {
  EXPECT_EQ(Exchange(port_, "HEAD /hello HTTP/1.1\r\nHost: x\r\n\r\n"),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
            "Content-Length: 5\r\n" +
                std::string(kSecurityHeaders) + "Connection: close\r\n\r\n");
  EXPECT_EQ(sink_.Lines().size(), 1u);
}

TEST_P(HttpServerTest, OtherMethodsGetHeadersOnlyAndReachNoCommand) {
  for (const char* method : {"DELETE", "PUT", "OPTIONS", "get", "BREW"}) {
    SCOPED_TRACE(method);
    EXPECT_EQ(Exchange(port_, std::string(method) +
                                  " /hello HTTP/1.1\r\nHost: x\r\n\r\n"),
              Answer200(""));
  }
  EXPECT_TRUE(sink_.Lines().empty());
}

TEST_P(HttpServerTest, PostFormBodyComesBeforeTheQuery) {
  std::string body = "j=primeiro&x=2";
  std::string response = Exchange(
      port_,
      "POST /cadcli_jsoncheck.asp?q=3 HTTP/1.1\r\nHost: x\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_EQ(response, Answer200("primeiro"));
  std::vector<std::string> lines = sink_.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[1]=j=primeiro\r\n[2]=x=2\r\n[3]=q=3\r\n"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[0].find("Comando: POST\r\nIp Remoto: 127.0.0.1\r\n"),
            std::string::npos);
}

TEST_P(HttpServerTest, ChunkedFormBodyIsReadToo) {
  std::string response = Exchange(
      port_,
      "POST /cadcli_jsoncheck.asp HTTP/1.1\r\nHost: x\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\n"
      "Transfer-Encoding: chunked\r\n\r\n4\r\nj=ab\r\n2\r\ncd\r\n0\r\n\r\n");
  EXPECT_EQ(response, Answer200("abcd"));
}

TEST_P(HttpServerTest, HeaderLineLimit) {
  std::string headers;
  for (int i = 0; i < 1023; ++i) {
    headers += "X-Linha-" + std::to_string(i) + ": v\r\n";
  }
  // 1023 plus Host: exactly 1024 lines are accepted.
  EXPECT_EQ(
      Exchange(port_, "GET /hello HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n"),
      Answer200("hello"));
  // One more is refused: the default page, no command, no log.
  EXPECT_EQ(Exchange(port_, "GET /hello HTTP/1.1\r\nHost: x\r\n" + headers +
                                "X-Demais: v\r\n\r\n"),
            Answer200(lost_page_));
  EXPECT_EQ(sink_.Lines().size(), 1u);
}

TEST_P(HttpServerTest, LargeHeadersAndQueries) {
  std::string kilobyte(1000, 'k');
  std::string headers;
  for (int i = 0; i < 100; ++i) {
    headers += "X-Grande-" + std::to_string(i) + ": " + kilobyte + "\r\n";
  }
  // 100 KB of headers are within the limits.
  EXPECT_EQ(Exchange(port_, "GET /hello HTTP/1.1\r\n" + headers + "\r\n"),
            Answer200("hello"));
  // Megabytes of headers or of query get the default page.
  std::string megabytes(3 << 20, 'm');
  EXPECT_EQ(Exchange(port_, "GET /hello HTTP/1.1\r\nX-Enorme: " + megabytes +
                                "\r\n\r\n"),
            Answer200(lost_page_));
  EXPECT_EQ(Exchange(port_, "GET /hello?x=" + megabytes + " HTTP/1.1\r\n\r\n"),
            Answer200(lost_page_));
  // A query over its own limit, in a header that is not.
  EXPECT_EQ(Exchange(port_, "GET /hello?x=" + std::string(300 << 10, 'q') +
                                " HTTP/1.1\r\n\r\n"),
            Answer200(lost_page_));
  EXPECT_EQ(sink_.Lines().size(), 1u);
}

TEST_P(HttpServerTest, BodyLimit) {
  std::string body(2 << 20, 'b');
  EXPECT_EQ(Exchange(port_,
                     "POST /hello HTTP/1.1\r\nContent-Type: "
                     "application/x-www-form-urlencoded\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\n\r\n" + body),
            Answer200(lost_page_));
}

TEST_P(HttpServerTest, GarbageIsClosedAndTheServerGoesOn) {
  std::mt19937 random(7);
  std::string garbage;
  for (int i = 0; i < 4096; ++i) garbage.push_back(static_cast<char>(random()));
  for (const std::string& bytes :
       {garbage + "\r\n\r\n", std::string("\0\0\0\r\n\r\n", 7),
        std::string("GET  HTTP/1.1\r\n\r\n"),
        std::string("POST /x HTTP/1.1\r\nContent-Length: -5\r\n\r\n")}) {
    Client client(port_);
    client.Send(bytes);
    EXPECT_EQ(client.ReadAll(), "");
  }
  EXPECT_EQ(Get("/hello"), Answer200("hello"));
}

TEST_P(HttpServerTest, AStalledClientIsClosedAtTheDeadlineAndHoldsNoOne) {
  Client stalled(port_);
  ASSERT_TRUE(stalled.Send("GET /hello HTTP/1.1\r\nHost: x\r\n"));
  // Others are answered meanwhile.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Get("/hello"), Answer200("hello"));
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(stalled.SeesClose());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(sink_.Lines().size(), 3u);
}

TEST_P(HttpServerTest, AClientThatLeavesBeforeItsAnswerDisturbsNothing) {
  {
    FrameHold hold(frame_);
    {
      Client leaving(port_);
      ASSERT_TRUE(leaving.Send("GET /hello?quem=saiu HTTP/1.1\r\n\r\n"));
      ASSERT_TRUE(PollUntil([&] { return frame_.Waiting() == 2; }));
    }
  }
  ASSERT_TRUE(PollUntil([&] { return frame_.Waiting() == 0; }));
  // The request still ran in its turn.
  ASSERT_EQ(sink_.Lines().size(), 1u);
  EXPECT_NE(sink_.Lines()[0].find("quem=saiu"), std::string::npos);
  EXPECT_EQ(Get("/hello"), Answer200("hello"));
}

TEST_P(HttpServerTest, RequestsAreAnsweredInArrivalOrder) {
  Client first(port_);
  Client second(port_);
  {
    FrameHold hold(frame_);
    ASSERT_TRUE(first.Send("GET /hello?n=1 HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(PollUntil([&] { return frame_.Waiting() == 2; }));
    ASSERT_TRUE(second.Send("GET /hello?n=2 HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(PollUntil([&] { return frame_.Waiting() == 3; }));
  }
  EXPECT_EQ(second.ReadAll(), Answer200("hello"));
  EXPECT_EQ(first.ReadAll(), Answer200("hello"));
  std::vector<std::string> lines = sink_.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("[1]=n=1"), std::string::npos);
  EXPECT_NE(lines[1].find("[1]=n=2"), std::string::npos);
}

TEST_P(HttpServerTest, ManyClientsAtOnce) {
  std::atomic<int> good = 0;
  std::vector<std::thread> clients;
  for (int t = 0; t < 8; ++t) {
    clients.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        if (Get("/hello") == Answer200("hello")) ++good;
      }
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(good, 200);
}

TEST_P(HttpServerTest, StopsAndStartsAgain) {
  EXPECT_TRUE(server_.IsActive());
  server_.Stop();
  EXPECT_FALSE(server_.IsActive());
  EXPECT_EQ(server_.port(), 0);
  server_.Stop();
  server_.Start();
  EXPECT_TRUE(server_.IsActive());
  port_ = server_.port();
  EXPECT_EQ(Get("/hello"), Answer200("hello"));
}

TEST_P(HttpServerTest, StopWhileAnswersWaitInTheFrame) {
  FrameHold hold(frame_);
  Client waiting(port_);
  ASSERT_TRUE(waiting.Send("GET /hello HTTP/1.1\r\n\r\n"));
  ASSERT_TRUE(PollUntil([&] { return frame_.Waiting() == 2; }));
  server_.Stop();
  EXPECT_TRUE(waiting.SeesClose());
  hold.Release();
  ASSERT_TRUE(PollUntil([&] { return frame_.Waiting() == 0; }));
}

TEST_P(HttpServerTest, StopsFromInsideTheOrder) {
  // The connection watch stops the server from its turn in the order.
  Client waiting(port_);
  frame_.RunInTurn([&] {
    ASSERT_TRUE(waiting.Send("GET /hello HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(PollUntil([&] { return frame_.Waiting() == 2; }));
    server_.Stop();
  });
  EXPECT_FALSE(server_.IsActive());
  EXPECT_TRUE(waiting.SeesClose());
  ASSERT_TRUE(PollUntil([&] { return frame_.Waiting() == 0; }));
  server_.Start();
  port_ = server_.port();
  EXPECT_EQ(Get("/hello"), Answer200("hello"));
}

TEST_P(HttpServerTest, APortInUseNamesAddressAndPort) {
  ServerOptions options = Options();
  options.port = port_;
  HttpServer second(frame_, options);
  try {
    second.Start();
    FAIL() << "the port was taken";
  } catch (const std::system_error& e) {
    EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(port_)),
              std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(second.IsActive());
}

INSTANTIATE_TEST_SUITE_P(IoThreads, HttpServerTest, ::testing::Values(1, 2));

// The bounds under floods, on a server with small limits so that a flood
// is cheap to make: 40 connections, a byte budget of 2 MB with 16 KB free
// per connection, 4 requests in the queue.
class FloodTest : public ::testing::Test {
 protected:
  FloodTest() : frame_(Hooks(), "/tmp", FrameOptions()), server_(frame_, Options()) {
    server_.Start();
    port_ = server_.port();
  }

  static RequestFrame::Hooks Hooks() {
    RequestFrame::Hooks hooks;
    hooks.connection = [] { return nullptr; };
    hooks.commands = command_table::TableDispatcher();
    return hooks;
  }
  static RequestFrame::Options FrameOptions() {
    RequestFrame::Options options;
    options.max_queued = 4;
    options.max_bytes = 2 << 20;
    return options;
  }
  static ServerOptions Options() {
    ServerOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    options.max_connections = 40;
    options.free_bytes_per_connection = 16 << 10;
    options.read_timeout = 30s;
    return options;
  }

  // A new client's "/hello": it must be answered while the flood lasts.
  void ExpectHelloAnswered() {
    EXPECT_EQ(Exchange(port_, "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n"),
              Answer200("hello"));
  }

  RequestFrame frame_;
  HttpServer server_;
  unsigned short port_ = 0;
};

TEST_F(FloodTest, IdleConnectionsMakeRoomForNewClients) {
  // Twice the connection limit, connected and silent.
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 80; ++i) {
    idle.push_back(std::make_unique<Client>(port_));
    ASSERT_TRUE(idle.back()->connected());
  }
  ExpectHelloAnswered();
  // The oldest silent connections were closed to make room; the newest
  // are still open.
  int closed = 0;
  for (std::size_t i = 0; i < 40; ++i) closed += idle[i]->SeesClose() ? 1 : 0;
  EXPECT_EQ(closed, 40);
  ExpectHelloAnswered();
}

TEST_F(FloodTest, SlowLargeBodiesAreBoundedByTheByteBudget) {
  // Each client announces 900 KB and sends 200 KB of it, then stalls: the
  // budget holds a few of them, the rest are dropped, and the memory held
  // never passes the budget.
  const std::string head =
      "POST /hello HTTP/1.1\r\nHost: x\r\nContent-Type: "
      "application/x-www-form-urlencoded\r\nContent-Length: 921600\r\n\r\n";
  const std::string part(200 << 10, 'b');
  std::vector<std::unique_ptr<Client>> slow;
  for (int i = 0; i < 30; ++i) {
    slow.push_back(std::make_unique<Client>(port_));
    slow.back()->Send(head);
    slow.back()->Send(part);
  }
  ASSERT_TRUE(PollUntil([&] { return frame_.budget().used() > 1 << 20; }));
  EXPECT_LE(frame_.budget().used(), frame_.budget().limit());
  ExpectHelloAnswered();
  int dropped = 0;
  for (auto& client : slow) dropped += client->SeesClose() ? 1 : 0;
  EXPECT_GE(dropped, 20);
  slow.clear();
  // Every byte comes back once the clients are gone.
  EXPECT_TRUE(PollUntil([&] { return frame_.budget().used() == 0; }));
}

TEST_F(FloodTest, AFullQueueAnswersTheStatusPageAtOnce) {
  const std::string active = ActiveStatusPage(MakerFooter());
  const std::string lost = LostConnectionStatusPage(MakerFooter());
  std::vector<std::unique_ptr<Client>> queued;
  {
    FrameHold hold(frame_);
    for (int i = 0; i < 4; ++i) {
      queued.push_back(std::make_unique<Client>(port_));
      queued.back()->Send("GET /hello HTTP/1.1\r\n\r\n");
    }
    ASSERT_TRUE(PollUntil([&] { return frame_.Waiting() == 5; }));
    // The queue is full: the next request is answered without running,
    // while the others still wait.
    const std::string refused =
        Exchange(port_, "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(refused == Answer200(active) || refused == Answer200(lost))
        << refused;
  }
  for (auto& client : queued) EXPECT_EQ(client->ReadAll(), Answer200("hello"));
}


}  // namespace
}  // namespace varlo::server
