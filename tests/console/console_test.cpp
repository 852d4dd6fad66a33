#include "console/console.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "base/log.h"
#include "console/loopback_http.h"

namespace varlo::console {
namespace {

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
  EXPECT_NE(console_.Handle(Get("/")).body.find("id=\"btn-parado\" disabled>"),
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
  const HttpResponse refused = console.Handle(r);
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.www_authenticate,
            "Basic realm=\"VarloWebServer\", charset=\"UTF-8\"");
  r.authorization = "Basic QURNSU46ZXJyYWRh";  // ADMIN:errada
  EXPECT_EQ(console.Handle(r).status, 401);
  r.authorization = "Basic QURNSU46czpl";  // ADMIN:s:e
  EXPECT_EQ(console.Handle(r).status, 200);
  r.authorization = "Bearer QURNSU46czpl";
  EXPECT_EQ(console.Handle(r).status, 401);

  Console without_check(Options("0.0.0.0"));
  r.authorization = "Basic QURNSU46czpl";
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

}  // namespace
}  // namespace varlo::console
