#include "console/console.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "base/log.h"
#include "base/login_throttle.h"
#include "console/http_listener.h"
#include "console/loopback_http.h"
#include "support/test_util.h"

namespace varlo::console {
namespace {

using namespace std::chrono_literals;
using base::LoginThrottle;

ConsoleOptions Options(std::string address = "127.0.0.1") {
  ConsoleOptions o;
  o.address = std::move(address);
  o.port = 0;
  o.caption = "VARLO WEBSERVER - v11  - 01/02/2018";
  o.maker_panel = "Fabricante";
  o.label = "Atende: Mirtavo Android, Lista de Espera e Outros";
  return o;
}

HttpRequest Get(std::string target) {
  return {
      .method = "GET", .target = std::move(target), .host = "127.0.0.1:8683"};
}

HttpRequest Post(std::string target, std::string body) {
  return {.method = "POST",
          .target = std::move(target),
          .host = "127.0.0.1:8683",
          .content_type = "application/x-www-form-urlencoded",
          .body = std::move(body)};
}

TEST(ConsoleTest, LoopbackAddresses) {
  struct Case {
    const char* address;
    bool loopback;
  } cases[] = {{"127.0.0.1", true},     {"127.1.2.3", true}, {"::1", true},
               {"localhost", true},     {"LocalHost", true}, {"0.0.0.0", false},
               {"192.168.0.10", false}, {"::", false},       {"", false},
               {"128.0.0.1", false}};
  for (const Case& c : cases)
    EXPECT_EQ(IsLoopbackAddress(c.address), c.loopback) << c.address;
}

TEST(ConsoleTest, FormFields) {
  const Fields f =
      ParseForm("token=ab%20c&answer=sim&x=a+b&empty=&bare&p=%C3%A7%");
  EXPECT_EQ(f.at("token"), "ab c");
  EXPECT_EQ(f.at("answer"), "sim");
  EXPECT_EQ(f.at("x"), "a b");
  EXPECT_EQ(f.at("empty"), "");
  EXPECT_EQ(f.at("bare"), "");
  EXPECT_EQ(f.at("p"), "ç%");
}

class ConsoleCommandsTest : public ::testing::Test {
 protected:
  ConsoleCommandsTest() : console_(MakeOptions()) {
    console_.AddCommand({.id = "dizer",
                         .caption = "&Dizer",
                         .handler = [this](const Fields& f) {
                           ++runs_;
                           return "dito " + (f.contains("x") ? f.at("x") : "");
                         }});
    console_.AddCommand({.id = "perguntar",
                         .caption = "Perguntar",
                         .confirm_text = "Tem certeza?",
                         .handler = [this](const Fields&) {
                           ++runs_;
                           return std::string();
                         }});
    console_.AddCommand({.id = "banco",
                         .caption = "Banco",
                         .handler =
                             [this](const Fields&) {
                               ++runs_;
                               return std::string(in_turn_ ? "na vez"
                                                           : "fora da vez");
                             },
                         .uses_database = true});
    console_.AddCommand({.id = "falhar",
                         .caption = "Falhar",
                         .handler = [](const Fields&) -> std::string {
                           throw std::runtime_error("deu errado");
                         }});
    console_.AddCommand({.id = "parado",
                         .caption = "Parado",
                         .handler =
                             [this](const Fields&) {
                               ++runs_;
                               return std::string("x");
                             },
                         .enabled = [] { return false; }});
  }

  ConsoleOptions MakeOptions() {
    ConsoleOptions o = Options();
    o.server_status = [] { return ServerStatus{true, 8682}; };
    o.run_in_turn = [this](const std::function<void()>& fn) {
      in_turn_ = true;
      fn();
      in_turn_ = false;
    };
    return o;
  }

  std::string Token() const { return "token=" + console_.token(); }

  Console console_;
  int runs_ = 0;
  bool in_turn_ = false;
};

TEST_F(ConsoleCommandsTest, ActionsNeedPostAndToken) {
  EXPECT_EQ(console_.Handle(Get("/command/dizer")).status, 405);
  EXPECT_EQ(console_.Handle(Post("/command/dizer", "")).status, 403);
  EXPECT_EQ(console_.Handle(Post("/command/dizer", "token=errado")).status,
            403);
  EXPECT_EQ(console_.Handle(Post("/command/nenhum", Token())).status, 404);
  EXPECT_EQ(console_.Handle(Get("/nada")).status, 404);
  EXPECT_EQ(runs_, 0);
}

TEST_F(ConsoleCommandsTest, CommandMessageIsShownAsDialog) {
  const HttpResponse r =
      console_.Handle(Post("/command/dizer", Token() + "&x=oi"));
  EXPECT_EQ(r.status, 303);
  ASSERT_TRUE(r.location.starts_with("/?m="));
  EXPECT_EQ(runs_, 1);
  const std::string page = console_.Handle(Get(r.location)).body;
  EXPECT_NE(page.find("<div class=\"dialog\" id=\"dialog\"><p>dito oi</p>"),
            std::string::npos);
  // Listed once, although it was also written to the log.
  const std::string plain = console_.Handle(Get("/")).body;
  EXPECT_EQ(plain.find("dialog"), plain.rfind("dialog"));
  EXPECT_EQ(plain.find("dito oi"), plain.rfind("dito oi"));
}

TEST_F(ConsoleCommandsTest, ConfirmationBeforeRunning) {
  const HttpResponse ask = console_.Handle(Post("/command/perguntar", Token()));
  EXPECT_EQ(ask.status, 200);
  EXPECT_NE(ask.body.find("Tem certeza?"), std::string::npos);
  EXPECT_EQ(runs_, 0);
  const HttpResponse done =
      console_.Handle(Post("/command/perguntar", Token() + "&confirmed=1"));
  EXPECT_EQ(done.status, 303);
  EXPECT_EQ(done.location, "/");
  EXPECT_EQ(runs_, 1);
}

TEST_F(ConsoleCommandsTest, DatabaseCommandsRunInTurn) {
  const HttpResponse r = console_.Handle(Post("/command/banco", Token()));
  EXPECT_NE(console_.Handle(Get(r.location)).body.find("<p>na vez</p>"),
            std::string::npos);
}

TEST_F(ConsoleCommandsTest, FailureTextIsTheMessage) {
  const HttpResponse r = console_.Handle(Post("/command/falhar", Token()));
  EXPECT_NE(console_.Handle(Get(r.location)).body.find("<p>deu errado</p>"),
            std::string::npos);
}

TEST_F(ConsoleCommandsTest, DisabledCommandDoesNothing) {
  const HttpResponse r = console_.Handle(Post("/command/parado", Token()));
  EXPECT_EQ(r.status, 303);
  EXPECT_EQ(r.location, "/");
  EXPECT_EQ(runs_, 0);
  EXPECT_NE(console_.Handle(Get("/")).body.find(
                "id=\"btn-parado\" data-command=\"parado\" disabled>"),
            std::string::npos);
}

TEST_F(ConsoleCommandsTest, ReturnsToTheCallingPage) {
  const HttpResponse back = console_.Handle(
      Post("/command/dizer", Token() + "&return=/page/log%3Fp%3D2"));
  EXPECT_EQ(back.location, "/page/log?p=2");
  const HttpResponse elsewhere = console_.Handle(
      Post("/command/dizer", Token() + "&return=http://outro.site/"));
  EXPECT_TRUE(elsewhere.location.starts_with("/?m="));
}

TEST_F(ConsoleCommandsTest, ForeignHostNamesAreRefused) {
  HttpRequest r = Get("/");
  r.host = "www.outro.site:8683";
  EXPECT_EQ(console_.Handle(r).status, 403);
  r.host = "localhost:8683";
  EXPECT_EQ(console_.Handle(r).status, 200);
  r.host = "[::1]:8683";
  EXPECT_EQ(console_.Handle(r).status, 200);
}

TEST_F(ConsoleCommandsTest, LogLinesAreListed) {
  LogLine("linha do log <1>");
  EXPECT_NE(console_.Handle(Get("/")).body.find("linha do log &lt;1&gt;"),
            std::string::npos);
}

TEST_F(ConsoleCommandsTest, PagesAreRendered) {
  console_.AddPage({.id = "log",
                    .caption = "Visualizar &Log",
                    .renderer =
                        [this](const Fields& q) {
                          return std::string("<p>pagina ") + q.at("p") +
                                 (in_turn_ ? " na vez" : "") + "</p>";
                        },
                    .uses_database = true});
  const HttpResponse r = console_.Handle(Get("/page/log?p=2"));
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("<p>pagina 2 na vez</p>"), std::string::npos);
  EXPECT_NE(r.body.find("Visualizar <u>L</u>og"), std::string::npos);
  EXPECT_NE(console_.Handle(Get("/")).body.find("href=\"/page/log\""),
            std::string::npos);
  EXPECT_EQ(console_.Handle(Get("/page/outra")).status, 404);
}

TEST_F(ConsoleCommandsTest, QuestionsAreAnsweredOnThePage) {
  std::optional<bool> first, second, third;
  const auto id1 =
      console_.Ask("DESEJA ATUALIZAR AGORA?", [&](bool y) { first = y; });
  const auto id2 = console_.Ask("Outra?", [&](bool y) { second = y; });
  console_.Ask("Terceira?", [&](bool y) { third = y; });
  EXPECT_NE(console_.Handle(Get("/")).body.find("DESEJA ATUALIZAR AGORA?"),
            std::string::npos);
  console_.Handle(
      Post("/answer", Token() + "&id=" + std::to_string(id1) + "&answer=sim"));
  console_.Handle(
      Post("/answer", Token() + "&id=" + std::to_string(id2) + "&answer=nao"));
  EXPECT_EQ(first, true);
  EXPECT_EQ(second, false);
  EXPECT_FALSE(third.has_value());
  // A second answer to the same question changes nothing.
  console_.Handle(
      Post("/answer", Token() + "&id=" + std::to_string(id1) + "&answer=nao"));
  EXPECT_EQ(first, true);
  console_.CancelQuestions();
  EXPECT_EQ(third, false);
  EXPECT_EQ(console_.Handle(Get("/")).body.find("Terceira?</p>"),
            std::string::npos);
}

TEST(ConsoleLoginTest, NonLoopbackConsoleAsksForTheOperator) {
  ConsoleOptions o = Options("0.0.0.0");
  o.verify_operator = [](std::string_view user, std::string_view password) {
    return user == "ADMIN" && password == "s:e";
  };
  Console console(o);
  EXPECT_TRUE(console.login_required());
  HttpRequest r = Get("/");
  r.host = "10.1.1.1:8683";
  r.remote_address = "10.1.1.9";
  const HttpResponse refused = console.Handle(r);
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.www_authenticate,
            "Basic realm=\"VarloWebServer\", charset=\"UTF-8\"");
  EXPECT_EQ(refused.delay.count(), 0);  // no login was tried
  r.authorization = "Basic QURNSU46czpl";  // ADMIN:s:e
  EXPECT_EQ(console.Handle(r).status, 200);
  r.authorization = "Bearer QURNSU46czpl";
  EXPECT_EQ(console.Handle(r).status, 401);

  // A wrong login is answered after a pause, and until it has passed the
  // same address is refused unchecked, even with the right login.
  r.authorization = "Basic QURNSU46ZXJyYWRh";  // ADMIN:errada
  const HttpResponse wrong = console.Handle(r);
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.delay, LoginThrottle::kFirstPause);
  r.authorization = "Basic QURNSU46czpl";
  const HttpResponse held = console.Handle(r);
  EXPECT_EQ(held.status, 401);
  EXPECT_GT(held.delay.count(), 0);
  r.remote_address = "10.1.1.10";
  EXPECT_EQ(console.Handle(r).status, 200);

  Console without_check(Options("0.0.0.0"));
  EXPECT_EQ(without_check.Handle(r).status, 401);
}

TEST(ConsoleListenerTest, ServesOverLoopback) {
  Console console(Options());
  console.AddCommand(
      {.id = "dizer", .caption = "Dizer", .handler = [](const Fields&) {
         return std::string("dito");
       }});
  console.Start();
  ASSERT_NE(console.port(), 0);
  EXPECT_EQ(console.Url(),
            "http://127.0.0.1:" + std::to_string(console.port()) + "/");
  const auto page = testing::SendHttp(console.port(), "GET", "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page.body.find(
                "<h1 id=\"caption\">VARLO WEBSERVER - v11  - 01/02/2018</h1>"),
            std::string::npos);
  const auto posted = testing::SendHttp(
      console.port(), "POST", "/command/dizer", "token=" + console.token());
  EXPECT_EQ(posted.status, 303);
  EXPECT_TRUE(posted.Header("Location").starts_with("/?m="));
  const unsigned short port = console.port();
  console.Stop();
  EXPECT_FALSE(testing::CanConnect(port));
  console.Stop();
}

TEST(ConsoleListenerTest, TakenPortIsNamed) {
  Console first(Options());
  first.Start();
  ConsoleOptions o = Options();
  o.port = first.port();
  Console second(o);
  try {
    second.Start();
    FAIL() << "a taken port must not be bound";
  } catch (const std::system_error& e) {
    EXPECT_NE(
        std::string(e.what()).find("127.0.0.1:" + std::to_string(first.port())),
        std::string::npos)
        << e.what();
  }
}

// A request order that holds every database job until released: the
// database as the console sees it when it is slow or lost.
class StuckOrder {
 public:
  void Enter() {
    std::unique_lock lock(mutex_);
    ++entered_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }
  void Release() {
    std::scoped_lock lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  int entered() {
    std::scoped_lock lock(mutex_);
    return entered_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  bool released_ = false;
};

class ConsoleDatabaseTest : public ::testing::Test {
 protected:
  ConsoleDatabaseTest() {
    ConsoleOptions o = Options();
    o.server_status = [this] { return ServerStatus{active_, 8682}; };
    o.run_in_turn = [this](const std::function<void()>& fn) {
      if (stuck_) order_.Enter();
      fn();
    };
    o.probe_database = [this] {
      ++probes_;
      if (!probe_error_.empty()) throw std::runtime_error(probe_error_);
    };
    o.command_patience = 1000ms;
    o.page_patience = 300ms;
    o.health_patience = 1000ms;
    o.health_clock = clock_.Function();
    console_ = std::make_unique<Console>(o);
    console_->AddCommand({.id = "marcar",
                          .caption = "Banco Desatualizado?",
                          .handler = [](const Fields&) {
                            return std::string("marcado");
                          },
                          .uses_database = true});
    console_->AddCommand({.id = "desativar",
                          .caption = "&Desativar",
                          .handler = [this](const Fields&) {
                            active_ = false;
                            return std::string();
                          }});
    console_->AddPage({.id = "log",
                       .caption = "Visualizar Log",
                       .renderer = [](const Fields&) {
                         return std::string("<p>linhas</p>");
                       },
                       .uses_database = true});
  }
  ~ConsoleDatabaseTest() override {
    order_.Release();
    console_->Stop();
  }

  testing::HttpReply Post(const std::string& id) {
    return testing::SendHttp(console_->port(), "POST", "/command/" + id,
                             "token=" + console_->token());
  }

  std::atomic<bool> active_{true};
  std::atomic<bool> stuck_{false};
  std::atomic<int> probes_{0};
  testing::ManualClock clock_;
  std::string probe_error_;
  StuckOrder order_;
  std::unique_ptr<Console> console_;
};

// However long the database takes, every button is answered: a database
// command after its patience with the main page, which shows it in
// progress; the other commands at once; and the command's message comes up
// as a dialog once it has run.
TEST_F(ConsoleDatabaseTest, ASlowDatabaseHoldsNoButton) {
  stuck_ = true;
  console_->Start();
  const testing::HttpReply marked = Post("marcar");
  EXPECT_EQ(marked.status, 303);
  EXPECT_EQ(marked.Header("Location"), "/");
  EXPECT_EQ(order_.entered(), 1);
  EXPECT_TRUE(console_->Live().busy.starts_with("Banco Desatualizado? (há "))
      << console_->Live().busy;

  EXPECT_EQ(Post("desativar").status, 303);
  EXPECT_FALSE(active_);
  EXPECT_EQ(testing::SendHttp(console_->port(), "GET", "/").status, 200);
  const testing::HttpReply page =
      testing::SendHttp(console_->port(), "GET", "/page/log");
  EXPECT_NE(page.body.find("O banco de dados não respondeu em"),
            std::string::npos);

  order_.Release();
  ASSERT_TRUE(testing::WaitUntil([&] {
    const LiveView live = console_->Live();
    return !live.messages.empty() && live.messages.front().text == "marcado";
  }));
  EXPECT_TRUE(console_->Live().messages.front().dialog);
  EXPECT_TRUE(testing::WaitUntil([&] { return console_->Live().busy.empty(); }));
}

TEST_F(ConsoleDatabaseTest, ADatabaseCommandThatEndsInTimeIsAnsweredWithIt) {
  console_->Start();
  const testing::HttpReply marked = Post("marcar");
  EXPECT_TRUE(marked.Header("Location").starts_with("/?m="));
  const LiveView live = console_->Live();
  ASSERT_FALSE(live.messages.empty());
  EXPECT_EQ(live.messages.front().text, "marcado");
  EXPECT_FALSE(live.messages.front().dialog);
}

// Work queued behind a stuck job waits in a bounded line; past it the
// operator is told to wait.
TEST_F(ConsoleDatabaseTest, TheLineOfDatabaseWorkIsBounded) {
  stuck_ = true;
  const HttpRequest post{.method = "POST",
                         .target = "/command/marcar",
                         .host = "127.0.0.1",
                         .body = "token=" + console_->token()};
  console_->HandleAsync(post, [](HttpResponse) {});
  ASSERT_TRUE(testing::WaitUntil([&] { return order_.entered() == 1; }));
  for (int i = 0; i < 8; ++i) console_->HandleAsync(post, [](HttpResponse) {});
  std::optional<HttpResponse> refused;
  console_->HandleAsync(post, [&](HttpResponse r) { refused = std::move(r); });
  ASSERT_TRUE(refused.has_value());
  EXPECT_TRUE(refused->location.starts_with("/?m="));
  EXPECT_EQ(console_->Live().messages.front().text,
            "O console já tem operações do banco de dados na fila. Aguarde e "
            "tente de novo.");
  EXPECT_NE(console_->Live().busy.find(
                "; na fila: Banco Desatualizado?, Banco Desatualizado?, "),
            std::string::npos)
      << console_->Live().busy;
}

TEST_F(ConsoleDatabaseTest, HealthAsksTheDatabase) {
  const HttpRequest health{.method = "GET", .target = "/healthz",
                           .host = "127.0.0.1"};
  HttpResponse r = console_->Handle(health);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "ok");
  EXPECT_EQ(r.content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(probes_, 1);
  // A second question within a second gets the same answer; one a second
  // later asks again.
  clock_.Advance(999ms);
  console_->Handle(health);
  EXPECT_EQ(probes_, 1);

  clock_.Advance(1ms);
  probe_error_ = "server closed the connection unexpectedly";
  r = console_->Handle(health);
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.body, "banco de dados: server closed the connection unexpectedly");
  EXPECT_FALSE(console_->Live().database_ok);

  active_ = false;
  r = console_->Handle(health);
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.body, "servidor HTTP desativado");
}

TEST_F(ConsoleDatabaseTest, HealthGivesUpOnADatabaseThatDoesNotAnswer) {
  stuck_ = true;
  console_->Start();
  const testing::HttpReply r =
      testing::SendHttp(console_->port(), "GET", "/healthz");
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.body, "o banco de dados não respondeu em 1 s");
  order_.Release();
  EXPECT_TRUE(testing::WaitUntil([&] {
    return testing::SendHttp(console_->port(), "GET", "/healthz").status ==
           200;
  }));
}

TEST(ConsoleHealthTest, WithoutADatabaseOrALogin) {
  ConsoleOptions o = Options();
  o.server_status = [] { return ServerStatus{true, 8682}; };
  Console no_database(o);
  const HttpResponse r = no_database.Handle(
      {.method = "GET", .target = "/healthz", .host = "127.0.0.1"});
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.body, "sem banco de dados");

  // Bound to the network, a supervisor without the login learns only that
  // the server is not healthy; the metrics need the login.
  ConsoleOptions remote = Options("0.0.0.0");
  remote.server_status = [] { return ServerStatus{false, 8682}; };
  Console console(remote);
  const HttpResponse anonymous = console.Handle(
      {.method = "GET", .target = "/healthz", .host = "10.0.0.1"});
  EXPECT_EQ(anonymous.status, 503);
  EXPECT_EQ(anonymous.body, "indisponível");
  EXPECT_EQ(console
                .Handle({.method = "GET", .target = "/metrics",
                         .host = "10.0.0.1"})
                .status,
            401);
}

TEST(ConsoleMetricsTest, ServedInThePrometheusFormat) {
  ConsoleOptions o = Options();
  server::RequestStats stats;
  server::FinishedRequest finished;
  finished.row = 12;
  stats.Record(finished);
  o.request_stats = [&] { return stats.Take(); };
  o.queue_depth = [] { return std::size_t{3}; };
  o.event_counts = [] { return EventCounts{1, 2, 5}; };
  Console console(o);
  const HttpResponse r =
      console.Handle({.method = "GET", .target = "/metrics", .host = "127.0.0.1"});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, "text/plain; version=0.0.4; charset=utf-8");
  for (const char* line :
       {"varlo_requests_total{row=\"12\",outcome=\"ok\"} 1\n",
        "varlo_request_queue_depth 3\n", "varlo_database_reconnects_total 1\n",
        "varlo_schema_batches_failed_total 2\n",
        "varlo_orders_written_total 5\n"})
    EXPECT_NE(r.body.find(line), std::string::npos) << line;
}

// One open stream of events, read as the browser reads it.
class EventReader {
 public:
  explicit EventReader(unsigned short port)
      : fd_(testing::ConnectLoopback(port)) {
    const std::string request =
        "GET /eventos HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: "
        "text/event-stream\r\n\r\n";
    send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
  }
  ~EventReader() { close(fd_); }
  // Reads until an event holding `piece` has come; false after `limit`.
  bool WaitFor(const std::string& piece,
               std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (events().find(piece) != std::string::npos) return true;
      char buffer[4096];
      timeval tv{0, 100000};
      setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n == 0) return false;
      if (n > 0) raw_.append(buffer, static_cast<std::size_t>(n));
    }
    return false;
  }
  std::string head() const { return raw_.substr(0, raw_.find("\r\n\r\n")); }
  std::string events() const {
    const auto at = raw_.find("\r\n\r\n");
    return at == std::string::npos ? "" : raw_.substr(at + 4);
  }

 private:
  int fd_;
  std::string raw_;
};

TEST(ConsoleEventsTest, TheStreamCarriesEachChange) {
  std::atomic<bool> active{true};
  ConsoleOptions o = Options();
  o.server_status = [&] { return ServerStatus{active, 8682}; };
  Console console(o);
  console.Start();
  EventReader reader(console.port());
  ASSERT_TRUE(reader.WaitFor("\"serverActive\":true"));
  EXPECT_NE(reader.head().find("Content-Type: text/event-stream"),
            std::string::npos);
  EXPECT_TRUE(reader.events().starts_with("data: {"));
  active = false;
  EXPECT_TRUE(reader.WaitFor("\"serverActive\":false"));
  console.ShowMessage("nova mensagem");
  EXPECT_TRUE(reader.WaitFor("nova mensagem"));
  // Stopping the console ends the stream.
  console.Stop();
  EXPECT_FALSE(reader.WaitFor("nunca"));
}

TEST(ConsoleEventsTest, OnlyAFewStreamsAtOnce) {
  Console console(Options());
  std::vector<HttpResponse> open;
  for (int i = 0; i < Console::kMaxEventStreams; ++i) {
    open.push_back(console.Handle(Get("/eventos")));
    ASSERT_TRUE(open.back().events) << i;
  }
  const HttpResponse refused = console.Handle(Get("/eventos"));
  EXPECT_EQ(refused.status, 503);
  EXPECT_FALSE(refused.events);
  // A stream that ends makes room.
  open.pop_back();
  EXPECT_TRUE(console.Handle(Get("/eventos")).events);
  // The first event carries the whole state; then nothing until a change.
  const std::optional<std::string> first = open.front().events();
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->starts_with("data: {\"serverActive\":false"));
  EXPECT_TRUE(first->ends_with("}\n\n"));
  EXPECT_EQ(open.front().events(), std::string());
}

// A refusal's pause is kept on the wire: the answer does not come sooner,
// and the listener serves other requests meanwhile.
TEST(ConsoleListenerTest, AnAnswerWithAPauseComesAfterIt) {
  std::atomic<bool> paused{false};
  HttpListener listener("127.0.0.1", 0, [&](const HttpRequest& r, Reply reply) {
    HttpResponse answer;
    answer.status = r.target == "/devagar" ? 401 : 200;
    if (r.target == "/devagar") answer.delay = 1000ms;
    reply(std::move(answer));
    if (r.target == "/devagar") paused = true;
  });
  listener.Start();
  const auto start = std::chrono::steady_clock::now();
  std::thread slow([&] {
    EXPECT_EQ(testing::SendHttp(listener.port(), "GET", "/devagar").status, 401);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
  });
  ASSERT_TRUE(testing::WaitUntil([&] { return paused.load(); }));
  EXPECT_EQ(testing::SendHttp(listener.port(), "GET", "/").status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);
  slow.join();
}

// Stopping answers the requests still waiting for their handler.
TEST(ConsoleListenerTest, StopAnswersWhatStillWaits) {
  std::vector<Reply> never;
  std::mutex mutex;
  HttpListener listener("127.0.0.1", 0, [&](const HttpRequest&, Reply reply) {
    std::scoped_lock lock(mutex);
    never.push_back(std::move(reply));
  });
  listener.Start();
  std::thread waiting([&] {
    EXPECT_EQ(testing::SendHttp(listener.port(), "GET", "/").status, 503);
  });
  ASSERT_TRUE(testing::WaitUntil([&] {
    std::scoped_lock lock(mutex);
    return !never.empty();
  }));
  listener.Stop();
  waiting.join();
  // A reply after the stop goes nowhere.
  never.front()(HttpResponse{});
}

}  // namespace
}  // namespace varlo::console
