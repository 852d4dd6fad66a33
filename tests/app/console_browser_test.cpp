// The operator console of the running program in headless Chromium: the
// main window's buttons and menus, the live panel, the log viewer, the
// manual load, the schema mark and its question at the next start, the
// load-test page, and the health answer while the database does not answer.
// Each window's picture is kept in <build>/test-artifacts/console.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "app/file_text.h"
#include "app/program_process.h"
#include "autoconfig/udp_test_util.h"
#include "base/local_addresses.h"
#include "console/loopback_http.h"
#include "console/page.h"
#include "database/pg.h"
#include "support/schema_db.h"
#include "support/test_db.h"
#include "support/webdriver.h"

namespace varlo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using varlo::testing::CanConnect;
using varlo::testing::SendHttp;
using varlo::testing::WaitUntil;
using varlo::testing::WebDriver;

constexpr char kDatabase[] = "t_app_console_browser";
constexpr char kStaleDatabase[] = "t_app_console_browser_mark";
constexpr char kVersionKey[] = "\\WebServerAndroid\\Versao";

fs::path ArtefactFolder() {
  const char* build = std::getenv("VARLO_BINARY_DIR");
  return fs::path(build != nullptr ? build : ".") / "test-artifacts" / "console";
}

// A database at the program's schema level on the demo restaurant, and the
// operator's password as it keeps it.
struct Database {
  std::string conninfo;
  std::string admin_password;

  explicit Database(const char* name)
      : conninfo(varlo::testing::CreateSchemaTestDatabase(name, true)) {
    db::Connection c(conninfo);
    admin_password = std::string(
        c.Exec("SELECT \"Senha\" FROM dbo.\"Fornecedores\" WHERE "
               "upper(\"Nome\") = 'ADMIN'")
            .Text(0, 0));
  }
};

// A program folder with ports of its own, announcing only 127.0.0.1.
struct Home {
  varlo::testing::TempDir dir;
  unsigned short port = varlo::testing::FreePort();
  unsigned short console_port = varlo::testing::FreePort();
  std::uint16_t udp_port = varlo::testing::FreeUdpPortPair();
  int runs = 0;

  explicit Home(const Database& database) {
    std::ofstream ini(dir.path() / "System.ini");
    ini << "[Servidor]\r\nPorta=" << port << "\r\nPortaConsole=" << console_port
        << "\r\n[ConfigAuto]\r\nEnderecoLocal=127.0.0.1\r\nPortaUDP="
        << udp_port << "\r\n[ADOConnection]\r\nConnectionString="
        << database.conninfo << "\r\n[Operador]\r\nUsuario=ADMIN\r\nSenha="
        << database.admin_password << "\r\n";
  }

  // Starts the program; start-up questions go to the console.
  std::unique_ptr<Process> Start() {
    return std::make_unique<Process>(
        std::vector<std::string>{"--home", dir.path().string(),
                                 "--schema-update=ask"},
        dir.path() / ("log" + std::to_string(++runs)), dir.path());
  }

  std::string Console(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(console_port) + path;
  }

  // True once the console answers with `text` on its main page.
  bool ConsoleShows(const std::string& text) const {
    return WaitUntil(
        [&] {
          return CanConnect(console_port) &&
                 SendHttp(console_port, "GET", "/").body.find(text) !=
                     std::string::npos;
        },
        60s);
  }
};

class ConsoleBrowserTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    database_ = new Database(kDatabase);
    home_ = new Home(*database_);
    program_ = home_->Start().release();
    if (!home_->ConsoleShows("Status: Ligado"))
      throw std::runtime_error("the program did not start:\n" +
                               program_->Log());
    browser_ = new WebDriver();
    browser_->SetWindowSize(1280, 900);
    // A click that posts a form may return before the next page is there.
    browser_->SetImplicitWait(10s);
  }
  static void TearDownTestSuite() {
    delete browser_;
    browser_ = nullptr;
    if (program_ != nullptr) {
      kill(program_->pid(), SIGTERM);
      program_->Wait();
    }
    delete program_;
    program_ = nullptr;
    delete home_;
    home_ = nullptr;
    delete database_;
    database_ = nullptr;
  }

  static WebDriver& browser() { return *browser_; }
  static Home& home() { return *home_; }

  static void Open(const std::string& path = "/") {
    browser().Go(home().Console(path));
  }
  static std::string Text(const std::string& css) {
    return browser().Text(browser().Find(css));
  }
  static void Click(const std::string& css) {
    browser().Click(browser().Find(css));
  }
  // Waits until the element `css` exists and its text holds `piece`.
  static bool WaitForText(const std::string& css, const std::string& piece,
                          std::chrono::milliseconds limit = 10s) {
    return WaitUntil(
        [&] {
          try {
            return Text(css).find(piece) != std::string::npos;
          } catch (const std::exception&) {
            return false;
          }
        },
        limit);
  }
  static std::string Style(const std::string& css, const std::string& what) {
    return browser()
        .Execute("return getComputedStyle(document.querySelector('" + css +
                 "'))." + what + ";")
        .get<std::string>();
  }
  static void Shot(const std::string& name) {
    browser().Screenshot(ArtefactFolder() / (name + ".png"));
  }
  static std::string Hello() {
    return CanConnect(home().port) ? SendHttp(home().port, "GET", "/hello").body
                                   : "";
  }
  // Opens the menus of the menu bar down to `ids` ("menu-movimentacoes",
  // "menu-atualizacao"), with the mouse.
  static void OpenMenus(const std::vector<std::string>& ids) {
    for (const std::string& id : ids) Click("#" + id + " > summary");
  }

  static Database* database_;
  static Home* home_;
  static Process* program_;
  static WebDriver* browser_;
};

Database* ConsoleBrowserTest::database_ = nullptr;
Home* ConsoleBrowserTest::home_ = nullptr;
Process* ConsoleBrowserTest::program_ = nullptr;
WebDriver* ConsoleBrowserTest::browser_ = nullptr;

constexpr char kBlue[] = "rgb(190, 218, 248)";  // #BEDAF8
constexpr char kSilver[] = "rgb(192, 192, 192)";

TEST_F(ConsoleBrowserTest, DesativarThenAtivarSwitchPanelColourAndPort) {
  Open();
  // The browser shows the caption's two blanks as one.
  EXPECT_EQ(browser().Title(), "VARLO WEBSERVER - v11 - 01/02/2018");
  EXPECT_EQ(Text("#panel0"), "Status: Ligado");
  EXPECT_EQ(Text("#panel1"), "Porta " + std::to_string(home().port));
  EXPECT_EQ(Style("body", "backgroundColor"), kBlue);
  EXPECT_EQ(browser().Property(browser().Find("#btn-ativar"), "disabled"),
            "true");
  EXPECT_EQ(Hello(), "hello");
  Shot("janela-principal");

  Click("#btn-desativar");
  EXPECT_TRUE(WaitForText("#panel0", "Status: Desligado"));
  EXPECT_EQ(Style("body", "backgroundColor"), kSilver);
  EXPECT_EQ(browser().Property(browser().Find("#btn-desativar"), "disabled"),
            "true");
  EXPECT_EQ(browser().Property(browser().Find("#btn-ativar"), "disabled"),
            "false");
  EXPECT_FALSE(CanConnect(home().port));
  Shot("janela-principal-desligado");

  Click("#btn-ativar");
  EXPECT_TRUE(WaitForText("#panel0", "Status: Ligado"));
  EXPECT_EQ(Style("body", "backgroundColor"), kBlue);
  EXPECT_EQ(Hello(), "hello");
}

// The page follows a change made elsewhere (another operator's browser)
// without being loaded again.
TEST_F(ConsoleBrowserTest, ThePageFollowsTheServerWithoutReloading) {
  Open();
  ASSERT_TRUE(WaitForText("#live-server", "Status: Ligado"));
  browser().Execute("window.stillTheSamePage = 42;");
  const std::string page = SendHttp(home().console_port, "GET", "/").body;
  std::smatch token;
  ASSERT_TRUE(std::regex_search(
      page, token, std::regex("name=\"token\" value=\"([0-9a-f]+)\"")));
  auto post = [&](const std::string& id) {
    return SendHttp(home().console_port, "POST", "/command/" + id,
                    "token=" + token[1].str());
  };
  post("desativar");
  EXPECT_TRUE(WaitForText("#panel0", "Status: Desligado"));
  EXPECT_TRUE(WaitUntil([] { return Style("body", "backgroundColor") == kSilver; }));
  EXPECT_EQ(browser().Property(browser().Find("#btn-desativar"), "disabled"),
            "true");
  post("ativar");
  EXPECT_TRUE(WaitForText("#panel0", "Status: Ligado"));
  EXPECT_EQ(browser().Execute("return window.stillTheSamePage;"), 42);
}

TEST_F(ConsoleBrowserTest, TheLivePanelShowsANewRequestWithoutReloading) {
  Open();
  ASSERT_TRUE(WaitForText("#live-database", "Conectado"));
  browser().Execute("window.stillTheSamePage = 7;");
  const std::string served = Text("#live-served");
  const std::string document = "/ao-vivo-" + std::to_string(getpid());
  SendHttp(home().port, "GET", document);
  // A functional bound, generous for a loaded machine.
  EXPECT_TRUE(WaitForText("#live-recent", document, 5s));
  EXPECT_NE(Text("#live-served"), served);
  EXPECT_NE(Text("#live-per-minute"), "0");
  EXPECT_EQ(browser().Execute("return window.stillTheSamePage;"), 7);

  // The host list of the auto-configuration, live too.
  varlo::testing::UdpPeer host("127.0.0.1");
  EXPECT_TRUE(WaitUntil(
      [&] {
        host.SendTo("127.0.0.1", home().udp_port, "abc");
        return WaitForText("#live-hosts", "127.0.0.1: abc", 500ms);
      },
      15s));
  Shot("painel-ao-vivo");
}

TEST_F(ConsoleBrowserTest, TheLogViewerListsTheNewestHundredAndFilters) {
  {
    db::Connection c(database_->conninfo);
    c.Exec("TRUNCATE \"tb_PALM_WebLog\" RESTART IDENTITY");
  }
  for (int i = 1; i <= 150; ++i) {
    SendHttp(home().port, "GET",
             "/doc" + std::to_string(i) + "?n=" + std::to_string(i));
  }
  Open();
  Click("#btn-log-de-eventos");
  ASSERT_TRUE(WaitForText("h3", "Log de Eventos"));
  const std::vector<std::string> rows = browser().FindAll("#grid tr[id^=row-]");
  ASSERT_EQ(rows.size(), 100u);
  EXPECT_EQ(browser().Property(rows.front(), "id"), "row-150");
  EXPECT_EQ(browser().Property(rows.back(), "id"), "row-51");
  EXPECT_NE(browser().Text(rows.front()).find("/doc150 n=150"),
            std::string::npos)
      << browser().Text(rows.front());
  EXPECT_NE(browser().Text(rows.back()).find("/doc51 n=51"), std::string::npos);
  EXPECT_EQ(Style("#row-149", "backgroundColor"), "rgb(235, 235, 235)");
  Shot("log-de-eventos");

  browser().Type(browser().Find("#documento"), "/doc77");
  Click("#filtrar");
  ASSERT_TRUE(WaitUntil([] {
    return browser().FindAll("#grid tr[id^=row-]").size() == 1;
  }));
  EXPECT_NE(Text("#row-77"), "");
  EXPECT_NE(browser().Property(browser().Find("#texto-do-log"), "value")
                .find("Document: /doc77\n"),
            std::string::npos);
  Shot("log-de-eventos-filtro");

  Click("#limpar");
  browser().Type(browser().Find("#texto"), "n=120\r");
  Click("#filtrar");
  ASSERT_TRUE(WaitUntil([] {
    return browser().FindAll("#grid tr[id^=row-]").size() == 1;
  }));
  EXPECT_NE(Text("#row-120"), "");

  Click("#limpar");
  Click("#mais-antigos");
  ASSERT_TRUE(WaitUntil([] {
    return browser().FindAll("#grid tr[id^=row-]").size() == 50;
  }));
  EXPECT_NE(Text("#row-1"), "");
  Click("#row-7 a");
  EXPECT_TRUE(WaitUntil([] {
    return browser()
               .Property(browser().Find("#texto-do-log"), "value")
               .find("Document: /doc7\n") != std::string::npos;
  }));
  Click("#fechar");
  EXPECT_TRUE(WaitForText("#panel0", "Status:"));
}

TEST_F(ConsoleBrowserTest, TheManualLoadWritesItsFiles) {
  Open();
  Click("#btn-gerar-carga-manual");
  EXPECT_TRUE(WaitForText(
      "#dialog",
      "Copie os arquivos para a pasta \"MirtavoAndroid_Arquivos\" do "
      "equipamento Android.",
      30s));
  Shot("carga-manual");
  const fs::path folder = home().dir.path() / "CARGA_MANUAL";
  for (const char* file :
       {"mirtavo_produtos_cg.txt", "mirtavo_atendimentos_cg.txt",
        "mirtavo_garcons_cg.txt", "mirtavo_categorias_cg.txt",
        "mirtavo_opcionais_cg.txt", "mirtavo_produtosmontagem_cg.txt",
        "mirtavo_produtosmontagemitens_cg.txt",
        "mirtavo_produtoscomposicoes_cg.txt", "INSTRUÇÕES.TXT"})
    EXPECT_TRUE(fs::exists(folder / file)) << file;
  const std::string products =
      varlo::testing::FileText(folder / "mirtavo_produtos_cg.txt");
  EXPECT_NE(products.find("Produtos_DataSet"), std::string::npos);
  EXPECT_TRUE(products.ends_with("\r\n"));
}

TEST_F(ConsoleBrowserTest, MenusOpenWithTheirAccessKeys) {
  Open();
  fs::remove(home().dir.path() / "SCRIPTATUALIZACAO.TXT");
  // Alt+M opens "&Movimentações"; inside it "a" opens "&Atualização" and
  // "e" runs "&Exibir Script de Atualização".
  browser().PressKey("m", /*alt=*/true);
  ASSERT_TRUE(WaitUntil([] {
    return browser().Property(browser().Find("#menu-movimentacoes"), "open") ==
           "true";
  }));
  browser().PressKey("a");
  ASSERT_TRUE(WaitUntil([] {
    return browser().Property(browser().Find("#menu-atualizacao"), "open") ==
           "true";
  }));
  Shot("menu-movimentacoes");
  browser().PressKey("e");
  EXPECT_TRUE(WaitUntil(
      [] { return fs::exists(home().dir.path() / "SCRIPTATUALIZACAO.TXT"); }));

  // Every access key of the page is used once.
  Open();
  const auto keys = browser().Execute(
      "return [...document.querySelectorAll('[accesskey]')]"
      ".map(e => e.accessKey);");
  std::set<std::string> distinct;
  for (const auto& k : keys) distinct.insert(k.get<std::string>());
  EXPECT_EQ(distinct.size(), keys.size());
  EXPECT_EQ(distinct, (std::set<std::string>{"a", "d", "m", "p", "r"}));

  OpenMenus({"menu-pastas-de-conteudo", "menu-imagens"});
  EXPECT_EQ(browser().Property(browser().Find("#mnu-imagens-produtos"), "title"),
            "Imagens png no formato <id do produto>.png  Ex.: 10.png, 30.png, "
            "127.png");
  Shot("menu-pastas-de-conteudo");
}

TEST_F(ConsoleBrowserTest, VerSeEstaRespondendoOpensTheLoadTestPage) {
  Open();
  const std::string main_tab = browser().CurrentWindow();
  OpenMenus({"menu-movimentacoes", "menu-comunicacao"});
  Click("#mnu-ver-respondendo");
  ASSERT_TRUE(WaitUntil([] { return browser().Windows().size() == 2; }));
  // The main page shows the message, its two blanks kept.
  EXPECT_TRUE(WaitUntil([] {
    return browser()
               .Execute("const d = document.getElementById('dialog');"
                        "return d ? d.textContent : '';")
               .get<std::string>()
               .find("A janela do browser irá abrir.  Verifique nela a "
                     "comunicação.") != std::string::npos;
  }));
  Shot("ver-se-esta-respondendo");
  std::string tab;
  for (const std::string& w : browser().Windows())
    if (w != main_tab) tab = w;
  browser().SwitchToWindow(tab);
  const std::vector<std::string> ips = base::LocalIPList();
  ASSERT_FALSE(ips.empty());
  const std::string url = "http://" + ips.front() + ":" +
                          std::to_string(home().port) + "/checkcomunicacao";
  // Only a loopback address is visited by the tests.
  if (ips.front().starts_with("127.")) {
    EXPECT_TRUE(WaitUntil([&] { return browser().CurrentUrl() == url; }))
        << browser().CurrentUrl();
    EXPECT_TRUE(WaitUntil([] {
      return browser().FindAll("form").size() >= 10;  // the load-test forms
    }));
    Shot("pagina-de-teste");
  }
  browser().CloseWindow();
  browser().SwitchToWindow(main_tab);
}

TEST_F(ConsoleBrowserTest, TheAutoConfigurationWindow) {
  Open();
  Click("#btn-config-auto");
  EXPECT_TRUE(WaitForText("#btnStartConfigAuto", "Config. Auto : Porta " +
                                                      std::to_string(home().udp_port)));
  Shot("config-auto-dos-hosts");
}

// The backend serving the program's connection, stopped and resumed: a
// database that does not answer. The console keeps answering, health says
// so, and both come back when the database does.
TEST_F(ConsoleBrowserTest, HealthAndButtonsWhileTheDatabaseDoesNotAnswer) {
  EXPECT_EQ(SendHttp(home().console_port, "GET", "/healthz").body, "ok");
  int backend = 0;
  {
    db::Connection c(database_->conninfo);
    // The program's own session, registered in "Conexões" (its read, ad-hoc
    // and log connections are not).
    const db::Result r = c.Exec(
        "SELECT pid FROM pg_stat_activity WHERE datname = $1 AND "
        "application_name = 'VarloWebServer' AND pid IN "
        "(SELECT \"SPID\" FROM dbo.\"Conexões\")",
        {db::P(kDatabase)});
    ASSERT_EQ(r.Rows(), 1);
    backend = std::stoi(std::string(r.Text(0, 0)));
  }
  ASSERT_EQ(kill(backend, SIGSTOP), 0);
  struct Resume {
    int pid;
    ~Resume() { kill(pid, SIGCONT); }
  } resume{backend};

  EXPECT_TRUE(WaitUntil(
      [] {
        const auto r = SendHttp(home().console_port, "GET", "/healthz");
        return r.status == 503 &&
               r.body == "o banco de dados não respondeu em 3 s";
      },
      30s));
  Open();
  EXPECT_TRUE(WaitForText("#live-database", "Sem resposta há", 15s));
  // Every button still answers: Desativar, Ativar, and a database command,
  // which shows itself in progress.
  Click("#btn-desativar");
  EXPECT_TRUE(WaitForText("#panel0", "Status: Desligado"));
  EXPECT_EQ(SendHttp(home().console_port, "GET", "/healthz").body,
            "servidor HTTP desativado");
  Click("#btn-ativar");
  EXPECT_TRUE(WaitForText("#panel0", "Status: Ligado"));
  OpenMenus({"menu-movimentacoes", "menu-atualizacao"});
  Click("#mnu-banco-atualizado");
  EXPECT_TRUE(WaitForText("#confirm", "Você atualizou o banco manualmente"));
  Click("#confirm button[accesskey=s]");
  EXPECT_TRUE(WaitForText("#live-busy", "Banco Atualizado?", 15s));
  Shot("banco-sem-resposta");

  kill(backend, SIGCONT);
  EXPECT_TRUE(WaitUntil(
      [] {
        return SendHttp(home().console_port, "GET", "/healthz").body == "ok";
      },
      30s));
  EXPECT_TRUE(WaitForText("#live-database", "Conectado", 15s));
  EXPECT_TRUE(WaitUntil([] { return Text("#live-busy").empty(); }, 15s));
  EXPECT_EQ(Hello(), "hello");
}

// "Banco Desatualizado?" clears the version mark: the next start asks the
// update question again, on the console.
TEST(ConsoleSchemaMarkTest, BancoDesatualizadoThenARestartAsksAgain) {
  Database database(kStaleDatabase);
  Home home(database);
  auto program = home.Start();
  ASSERT_TRUE(home.ConsoleShows("Status: Ligado")) << program->Log();
  WebDriver browser;
  browser.SetWindowSize(1280, 900);
  browser.SetImplicitWait(10s);
  browser.Go(home.Console());
  auto click = [&](const std::string& css) { browser.Click(browser.Find(css)); };
  click("#menu-movimentacoes > summary");
  click("#menu-atualizacao > summary");
  click("#mnu-banco-desatualizado");
  EXPECT_NE(browser.Text(browser.Find("#confirm"))
                .find("Você acredita que o banco encontra-se desatualizado e "
                      "quer forçar em uma próxima inicialização do sistema uma "
                      "atualização?"),
            std::string::npos);
  browser.Screenshot(ArtefactFolder() / "banco-desatualizado.png");
  click("#confirm button[accesskey=s]");
  auto marked = [&] {
    db::Connection c(database.conninfo);
    return c
               .Exec("SELECT count(*) FROM dbo.\"Computadores_Configs\" WHERE "
                     "\"Computador\" = 0 AND \"Chave\" = $1",
                     {db::P(kVersionKey)})
               .Text(0, 0) != "0";
  };
  EXPECT_TRUE(WaitUntil([&] { return !marked(); }));

  click("#btn-sair");
  click("#confirm button[accesskey=s]");
  EXPECT_EQ(program->Wait(), 0) << program->Log();

  program = home.Start();
  ASSERT_TRUE(home.ConsoleShows("DESEJA ATUALIZAR AGORA?")) << program->Log();
  browser.Go(home.Console());
  EXPECT_NE(browser.Text(browser.Find("#questions"))
                .find("O banco foi checado e está desatualizado para o "
                      "VarloWebServer."),
            std::string::npos);
  browser.Screenshot(ArtefactFolder() / "pergunta-de-atualizacao.png");
  // "Não": the server starts on the schema as it is.
  click("#questions form:last-of-type button");
  EXPECT_TRUE(home.ConsoleShows("Status: Ligado")) << program->Log();
  kill(program->pid(), SIGTERM);
  EXPECT_EQ(program->Wait(), 0) << program->Log();
}

}  // namespace
}  // namespace varlo::app
