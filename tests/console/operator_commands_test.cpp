#include "console/operator_commands.h"

#include <gtest/gtest.h>

#include "console/console.h"

namespace varlo::console {
namespace {

// The server as the commands see it: a state that starts and stops.
struct ServerStandIn {
  bool active = true;
  int starts = 0;
  int stops = 0;
  bool start_fails = false;
};

class MainWindowCommandsTest : public ::testing::Test {
 protected:
  MainWindowCommandsTest() : console_(Options()) {
    RegisterOperatorCommands(
        console_, {.is_active = [this] { return server_.active; },
                   .activate =
                       [this] {
                         if (server_.start_fails)
                           throw std::runtime_error(
                               "0.0.0.0:8682: Address already in use");
                         ++server_.starts;
                         server_.active = true;
                       },
                   .deactivate =
                       [this] {
                         ++server_.stops;
                         server_.active = false;
                       },
                   .port = [] { return static_cast<unsigned short>(8690); },
                   .local_ip_list = [this] { return ips_; },
                   .open_with_shell =
                       [this](const std::string& t) { opened_.push_back(t); },
                   .request_exit = [this] { ++exits_; },
                   .picture_folder = [](bool categories) {
                     return std::string(categories
                                            ? "/programa/Imagens/Categorias"
                                            : "/programa/Imagens/Produtos");
                   }});
  }

  ConsoleOptions Options() {
    ConsoleOptions o;
    o.port = 0;
    o.caption = "VARLO WEBSERVER - v11  - 01/02/2018";
    o.layout = ProgramMainWindow();
    o.server_status = [this] { return ServerStatus{server_.active, 8690}; };
    return o;
  }

  HttpResponse Post(const std::string& id, const std::string& extra = "") {
    return console_.Handle({.method = "POST",
                            .target = "/command/" + id,
                            .body = "token=" + console_.token() + extra});
  }

  // The message a command showed ("" for none).
  std::string Message(const HttpResponse& r) {
    if (!r.location.starts_with("/?m=")) return "";
    const std::string page =
        console_.Handle({.method = "GET", .target = r.location}).body;
    const std::string open = "<div class=\"dialog\" id=\"dialog\"><p>";
    const auto at = page.find(open) + open.size();
    return page.substr(at, page.find("</p>", at) - at);
  }

  std::string Page() {
    return console_.Handle({.method = "GET", .target = "/"}).body;
  }

  ServerStandIn server_;
  std::vector<std::string> ips_;
  std::vector<std::string> opened_;
  int exits_ = 0;
  Console console_;
};

TEST_F(MainWindowCommandsTest, DesativarThenAtivarTogglesStateAndPage) {
  EXPECT_NE(Page().find("Status: Ligado"), std::string::npos);
  EXPECT_EQ(Message(Post("desativar")), "");
  EXPECT_FALSE(server_.active);
  std::string page = Page();
  EXPECT_NE(page.find("Status: Desligado"), std::string::npos);
  EXPECT_NE(page.find("background-color:silver"), std::string::npos);
  EXPECT_NE(page.find("id=\"btn-desativar\" data-command=\"desativar\" "
                      "accesskey=\"d\" disabled>"),
            std::string::npos);

  Post("ativar");
  EXPECT_TRUE(server_.active);
  page = Page();
  EXPECT_NE(page.find("Status: Ligado"), std::string::npos);
  EXPECT_NE(page.find("background-color:#BEDAF8"), std::string::npos);
  EXPECT_NE(page.find("id=\"btn-ativar\" data-command=\"ativar\" "
                      "accesskey=\"a\" disabled>"),
            std::string::npos);

  // A second Ativar while active, and a Desativar while stopped, do nothing.
  Post("ativar");
  EXPECT_EQ(server_.starts, 1);
  Post("desativar");
  Post("desativar");
  EXPECT_EQ(server_.stops, 2);
}

TEST_F(MainWindowCommandsTest, FailedAtivarShowsTheErrorAndStaysOff) {
  Post("desativar");
  server_.start_fails = true;
  EXPECT_EQ(Message(Post("ativar")), "0.0.0.0:8682: Address already in use");
  EXPECT_NE(Page().find("Status: Desligado"), std::string::npos);
}

TEST_F(MainWindowCommandsTest, AddressMessages) {
  ips_ = {"10.0.0.5", "172.16.0.9"};
  EXPECT_EQ(Message(Post("meus-ips")), "Meus IPs:<br>10.0.0.5<br>172.16.0.9");
  EXPECT_EQ(Message(Post("ips-servidor")),
            "Lista de IPs:<br>10.0.0.5<br>172.16.0.9");
  ips_.clear();
  EXPECT_EQ(Message(Post("meus-ips")), "Meus IPs:");
  EXPECT_EQ(MeusIpsMessage({"1.2.3.4"}), "Meus IPs:\r\n1.2.3.4");
  EXPECT_EQ(ListaDeIpsMessage({"1.2.3.4", "5.6.7.8"}),
            "Lista de IPs:\r\n1.2.3.4\r\n5.6.7.8");
}

// Posted from a new tab: that tab goes to the load-test page, and the main
// page shows the message.
TEST_F(MainWindowCommandsTest, VerSeEstaRespondendo) {
  const HttpResponse none = Post("ver-respondendo");
  EXPECT_EQ(none.status, 200);
  EXPECT_NE(none.body.find("<p id=\"message\">Não há IP algum ativo na "
                           "máquina.</p>"),
            std::string::npos);

  ips_ = {"10.0.0.5", "172.16.0.9"};
  const HttpResponse go = Post("ver-respondendo");
  EXPECT_EQ(go.status, 303);
  EXPECT_EQ(go.location, "http://10.0.0.5:8690/checkcomunicacao");
  EXPECT_NE(Page().find("A janela do browser irá abrir.  Verifique nela a "
                        "comunicação."),
            std::string::npos);
  EXPECT_TRUE(opened_.empty());
  EXPECT_NE(Page().find("action=\"/command/ver-respondendo\" "
                        "target=\"_blank\""),
            std::string::npos);
}

TEST_F(MainWindowCommandsTest, PictureFoldersAreOpened) {
  Post("imagens-categorias");
  Post("imagens-produtos");
  EXPECT_EQ(opened_, (std::vector<std::string>{"/programa/Imagens/Categorias",
                                               "/programa/Imagens/Produtos"}));
}

TEST_F(MainWindowCommandsTest, SairAsksFirst) {
  const HttpResponse ask = Post("sair");
  EXPECT_NE(ask.body.find("Deseja encerrar o programa?"), std::string::npos);
  EXPECT_EQ(exits_, 0);
  const HttpResponse done = Post("sair", "&confirmed=1");
  EXPECT_EQ(exits_, 1);
  EXPECT_EQ(done.status, 200);
  EXPECT_NE(done.body.find("O programa está sendo encerrado."),
            std::string::npos);
}

TEST_F(MainWindowCommandsTest, ExibirShowsTheMainPage) {
  const HttpResponse r = Post("exibir");
  EXPECT_EQ(r.status, 303);
  EXPECT_EQ(r.location, "/");
}

}  // namespace
}  // namespace varlo::console
