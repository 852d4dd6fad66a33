// The program as a process: started from its executable with a program
// folder of its own, driven over loopback, stopped by signals or by the
// console.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

#include "app/file_text.h"
#include "app/program_process.h"
#include "app/instance_lock.h"
#include "autoconfig/udp_test_util.h"
#include "base/scramble.h"
#include "base/text.h"
#include "console/loopback_http.h"
#include "database/pg.h"
#include "support/schema_db.h"
#include "support/test_db.h"

extern char** environ;

namespace varlo::app {
namespace {

namespace fs = std::filesystem;
using varlo::testing::CanConnect;
using varlo::testing::SendHttp;
using varlo::testing::WaitUntil;

constexpr char kDatabase[] = "t_app_program";

class ProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    conninfo_ = new std::string(
        varlo::testing::CreateTestDatabase(kDatabase, /*demo=*/true));
    db::Connection c(*conninfo_);
    // Several copies of the program on this computer share the database:
    // one copy per profile is not enforced.
    c.Exec(
        "INSERT INTO dbo.\"Computadores_Configs\" (\"Computador\", \"Chave\", "
        "\"ValorString\") VALUES (0, $1, 'N') ON CONFLICT (\"Computador\", "
        "\"Chave\") DO UPDATE SET \"ValorString\" = 'N'",
        {db::P("\\CONFIGURAÇÕES\\UmSistemaPorPerfil")});
    // The demo's ADMIN, with the password as the database keeps it.
    admin_password_ =
        new std::string(c.Exec("SELECT \"Senha\" FROM dbo.\"Fornecedores\" "
                               "WHERE upper(\"Nome\") = 'ADMIN'")
                            .Text(0, 0));
  }
  static void TearDownTestSuite() {
    delete conninfo_;
    conninfo_ = nullptr;
    delete admin_password_;
    admin_password_ = nullptr;
  }

  // A program folder with its own ports, the test database and the
  // operator's unattended login. `database` and `login` leave out the
  // connection and the [Operador] section; `password` replaces the stored
  // one.
  struct Home {
    varlo::testing::TempDir dir;
    unsigned short port = varlo::testing::FreePort();
    unsigned short console_port = varlo::testing::FreePort();
    unsigned short udp_port = varlo::testing::FreeUdpPortPair();
    explicit Home(bool database = true, bool login = true,
                  std::optional<std::string> password = std::nullopt) {
      std::ofstream ini(dir.path() / "System.ini");
      ini << "[Servidor]\r\nPorta=" << port
          << "\r\nPortaConsole=" << console_port << "\r\n";
      // Every copy announces only the loopback address, on ports of its own.
      ini << "[ConfigAuto]\r\nEnderecoLocal=127.0.0.1\r\nPortaUDP=" << udp_port
          << "\r\n";
      if (database)
        ini << "[ADOConnection]\r\nConnectionString=" << *conninfo_ << "\r\n";
      if (login)
        ini << "[Operador]\r\nUsuario=ADMIN\r\nSenha="
            << password.value_or(*admin_password_) << "\r\n";
    }
    const fs::path& path() const { return dir.path(); }
  };

  std::unique_ptr<Process> Start(const Home& home,
                                 std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--home", home.path().string(),
                                     "--schema-update=no"};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<Process>(
        args, home.path() / ("log" + std::to_string(++runs_)), home.path());
  }

  // Waits until the console answers and the server has started.
  static bool Running(const Home& home) {
    return WaitUntil([&] {
      if (!CanConnect(home.console_port)) return false;
      return SendHttp(home.console_port, "GET", "/")
                 .body.find("Status: Ligado") != std::string::npos;
    });
  }

  static std::string Token(const std::string& page) {
    std::smatch m;
    std::regex_search(page, m,
                      std::regex("name=\"token\" value=\"([0-9a-f]+)\""));
    return m[1];
  }

  static std::string* conninfo_;
  static std::string* admin_password_;  // scrambled, as stored
  int runs_ = 0;
};

std::string* ProgramTest::conninfo_ = nullptr;
std::string* ProgramTest::admin_password_ = nullptr;

TEST_F(ProgramTest, OneCopyPerProgramFolder) {
  Home home, other;
  auto first = Start(home);
  ASSERT_TRUE(Running(home)) << first->Log();

  auto second = Start(home);
  EXPECT_EQ(second->Wait(), 1);
  EXPECT_NE(second->Log().find(kAlreadyRunningMessage), std::string::npos)
      << second->Log();

  auto elsewhere = Start(other);
  EXPECT_TRUE(Running(other)) << elsewhere->Log();

  // A restarted copy does not wait for the lock: it gets as far as the
  // console's port, which the first copy still holds.
  auto restarted = Start(home, {"/T:5"});
  EXPECT_EQ(restarted->Wait(), 1);
  EXPECT_EQ(restarted->Log().find(kAlreadyRunningMessage), std::string::npos);
  EXPECT_NE(
      restarted->Log().find("127.0.0.1:" + std::to_string(home.console_port)),
      std::string::npos)
      << restarted->Log();

  kill(first->pid(), SIGTERM);
  kill(elsewhere->pid(), SIGTERM);
  EXPECT_EQ(first->Wait(), 0);
  EXPECT_EQ(elsewhere->Wait(), 0);
}

TEST_F(ProgramTest, SignalsEndTheProgramCleanly) {
  Home home;
  for (int signal : {SIGTERM, SIGINT}) {
    auto program = Start(home);
    ASSERT_TRUE(Running(home)) << program->Log();
    kill(program->pid(), signal);
    EXPECT_EQ(program->Wait(), 0) << program->Log();
    EXPECT_NE(program->Log().find("Encerrando o VarloWebServer."),
              std::string::npos);
    EXPECT_FALSE(CanConnect(home.port));
    EXPECT_FALSE(CanConnect(home.console_port));
    // The lock went with the process: the next round starts.
  }
}

TEST_F(ProgramTest, StartUpWithoutDatabaseOrOperatorEnds) {
  struct Case {
    const char* name;
    bool database;
    bool login;
    std::optional<std::string> password;
    std::vector<std::string> extra;
    const char* message;
  };
  const Case cases[] = {
      {"no connection string",
       false,
       true,
       std::nullopt,
       {},
       "[ADOConnection]\\ConnectionString. | O aplicativo será finalizado."},
      {"no operator",
       true,
       false,
       std::nullopt,
       {},
       "Nenhum operador para entrar no sistema"},
      {"wrong stored password", true, true, "XXXX", {}, "Senha inválida."},
      {"wrong typed password",
       true,
       false,
       std::nullopt,
       {"/U:ADMIN", "/K:errada"},
       "Senha inválida."},
  };
  for (const Case& c : cases) {
    Home home(c.database, c.login, c.password);
    auto program = Start(home, c.extra);
    EXPECT_EQ(program->Wait(), 1) << c.name << "\n" << program->Log();
    EXPECT_NE(program->Log().find(c.message), std::string::npos)
        << c.name << "\n"
        << program->Log();
    EXPECT_FALSE(CanConnect(home.port)) << c.name;
    EXPECT_FALSE(CanConnect(home.console_port)) << c.name;
  }
}

TEST_F(ProgramTest, TypedPasswordLogsIn) {
  Home home(true, false);
  auto program = Start(home, {"/U:admin", "/K:admin"});
  ASSERT_TRUE(Running(home)) << program->Log();
  kill(program->pid(), SIGTERM);
  EXPECT_EQ(program->Wait(), 0) << program->Log();
}

// The database role the program connects as: a superuser is warned about
// once, in the log and on the console, and makes the ad-hoc role's
// password itself; the server's own role is not warned about, and, with no
// ad-hoc connection it can make, the program says why ad-hoc queries are
// unavailable.
TEST_F(ProgramTest, ASuperuserIsWarnedAboutAndAdHocQueriesSayWhyTheyAreOff) {
  const auto count = [](const std::string& text, const std::string& piece) {
    int n = 0;
    for (auto at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + 1))
      ++n;
    return n;
  };
  Home superuser(/*database=*/false);
  {
    // A superuser's connection is what is tested here.
    std::ofstream ini(superuser.path() / "System.ini", std::ios::app);
    ini << "[ADOConnection]\r\nConnectionString="
        << varlo::testing::AdminConninfo(kDatabase) << "\r\n";
  }
  auto first = Start(superuser);
  ASSERT_TRUE(Running(superuser)) << first->Log();
  EXPECT_EQ(count(first->Log(), "um superusuário"), 1) << first->Log();
  EXPECT_NE(first->Log().find("db/roles/papeis.sql"), std::string::npos);
  EXPECT_EQ(first->Log().find("Consultas SQL avulsas"), std::string::npos)
      << first->Log();
  EXPECT_NE(SendHttp(superuser.console_port, "GET", "/").body.find("superusu"),
            std::string::npos);
  EXPECT_EQ(base::ReadSecureValue("senhaconsultas", "",
                                  superuser.path() / "configSecure.ini")
                .size(),
            32u);
  kill(first->pid(), SIGTERM);
  EXPECT_EQ(first->Wait(), 0) << first->Log();

  Home own;
  auto second = Start(own);
  ASSERT_TRUE(Running(own)) << second->Log();
  EXPECT_EQ(second->Log().find("superusuário"), std::string::npos)
      << second->Log();
  EXPECT_EQ(count(second->Log(), "Consultas SQL avulsas"), 1) << second->Log();
  EXPECT_NE(second->Log().find("ConsultasAdHoc"), std::string::npos);
  kill(second->pid(), SIGTERM);
  EXPECT_EQ(second->Wait(), 0) << second->Log();
}

// [Seguranca] SenhaArmazenadaNosAparelhos reaches the commands, and so does
// the throttle of wrong passwords.
TEST_F(ProgramTest, TheStoredPasswordLogInAndGuessingAsSet) {
  const std::string conninfo = varlo::testing::CreateSchemaTestDatabase(
      "t_app_program_log_in", /*demo=*/true);
  const std::string joao =
      std::string(db::Connection(conninfo)
                      .Exec("SELECT \"Senha\" FROM dbo.\"Fornecedores\" "
                            "WHERE \"Nome\" = 'JOAO'")
                      .Text(0, 0));
  for (const bool stored : {true, false}) {
    Home home(/*database=*/false);
    std::ofstream(home.path() / "System.ini", std::ios::app)
        << "[ADOConnection]\r\nConnectionString=" << conninfo
        << "\r\n[Seguranca]\r\nSenhaArmazenadaNosAparelhos="
        << (stored ? "1" : "0") << "\r\n";
    auto program = Start(home);
    ASSERT_TRUE(Running(home)) << program->Log();
    auto get = [&](const std::string& target) {
      return SendHttp(home.port, "GET", target).body;
    };
    const std::string waiters = get("/cg.asp?c=6");
    EXPECT_NE(waiters.find("\"Nome\":\"JOAO\",\"Senha\":\"" +
                           (stored ? joao : "") + "\""),
              std::string::npos)
        << stored << " " << waiters;
    EXPECT_EQ(get("/auth.asp?user=JOAO&pass=" + base::PercentEncode(joao)),
              stored ? "011" : "**");
    if (!stored) continue;
    for (int i = 0; i < 5; ++i) get("/auth2.asp?user=JOAO&pass=9999");
    const auto start = std::chrono::steady_clock::now();
    get("/auth2.asp?user=JOAO&pass=9999");
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(1000));
  }
}

TEST_F(ProgramTest, TakenPortEndsTheProgram) {
  Home home;
  const int blocker = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(home.port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(blocker, 1), 0);

  auto program = Start(home);
  EXPECT_EQ(program->Wait(), 1);
  // One line in the log, as an error.
  const std::string expected =
      "ERROR Problemas possivelmente ao tentar abrir a porta " +
      std::to_string(home.port) +
      ". | A porta pode estar sendo utilizada por outro "
      "programa. | Veja o erro detalhado: | ";
  EXPECT_NE(program->Log().find(expected), std::string::npos) << program->Log();
  EXPECT_NE(program->Log().find(":" + std::to_string(home.port) + ":"),
            std::string::npos)
      << "the detail names the port";
  close(blocker);
  EXPECT_FALSE(CanConnect(home.console_port));
}

TEST_F(ProgramTest, ConsoleStartsStopsAndEndsTheServer) {
  Home home;
  auto program = Start(home);
  ASSERT_TRUE(Running(home)) << program->Log();
  auto page = [&] { return SendHttp(home.console_port, "GET", "/").body; };
  auto post = [&](const std::string& id, const std::string& extra = "") {
    return SendHttp(home.console_port, "POST", "/command/" + id,
                    "token=" + Token(page()) + extra);
  };
  auto hello = [&] {
    return CanConnect(home.port) ? SendHttp(home.port, "GET", "/hello").body
                                 : "";
  };

  std::string p = page();
  EXPECT_NE(p.find("<title>VARLO WEBSERVER - v11  - 01/02/2018</title>"),
            std::string::npos);
  EXPECT_NE(p.find("<span id=\"panel1\">Porta " + std::to_string(home.port) +
                   "</span>"),
            std::string::npos);
  EXPECT_NE(p.find("background-color:#BEDAF8"), std::string::npos);
  EXPECT_NE(p.find("Atende: Mirtavo Android, Lista de Espera e Outros"),
            std::string::npos);
  EXPECT_NE(p.find("id=\"btn-ativar\" data-command=\"ativar\" "
                   "accesskey=\"a\" disabled>"),
            std::string::npos);
  EXPECT_EQ(hello(), "hello");

  EXPECT_EQ(post("desativar").status, 303);
  p = page();
  EXPECT_NE(p.find("Status: Desligado"), std::string::npos);
  EXPECT_NE(p.find("background-color:silver"), std::string::npos);
  EXPECT_FALSE(CanConnect(home.port));

  post("ativar");
  EXPECT_NE(page().find("Status: Ligado"), std::string::npos);
  EXPECT_EQ(hello(), "hello");
  // A second Ativar while active changes nothing.
  EXPECT_EQ(post("ativar").Header("Location"), "/");
  EXPECT_NE(page().find("background-color:#BEDAF8"), std::string::npos);
  EXPECT_EQ(hello(), "hello");

  const auto ask = post("sair");
  EXPECT_NE(ask.body.find("Deseja encerrar o programa?"), std::string::npos);
  EXPECT_EQ(hello(), "hello") << "nothing ends before the answer";
  const auto bye = post("sair", "&confirmed=1");
  EXPECT_NE(bye.body.find("O programa está sendo encerrado."),
            std::string::npos);
  EXPECT_EQ(program->Wait(), 0) << program->Log();
  EXPECT_FALSE(CanConnect(home.port));
}

// Ends every session of the test database, as a lost connection would.
void EndDatabaseSessions() {
  db::Connection admin(varlo::testing::ClusterConninfo() + " dbname=postgres");
  admin.Exec(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
      "WHERE datname = $1 AND pid <> pg_backend_pid()",
      {db::P(kDatabase)});
}

// The command line of process `pid` once it holds `piece` (the restart
// replaced its image), or "" when that did not happen within the deadline.
std::string CommandLineWith(pid_t pid, const std::string& piece) {
  const fs::path cmdline = "/proc/" + std::to_string(pid) + "/cmdline";
  std::string text;
  WaitUntil([&] {
    text = testing::FileText(cmdline);
    return text.find(piece) != std::string::npos;
  });
  return text.find(piece) != std::string::npos ? text : "";
}

TEST_F(ProgramTest, LostConnectionRestartsTheProgramInPlace) {
  Home home;
  // The command line's login overrides System.ini's.
  const std::string password = *admin_password_;
  auto program = Start(home, {"/U:ADMIN", "/P:" + password});
  ASSERT_TRUE(Running(home)) << program->Log();
  varlo::testing::UdpPeer announcements("0.0.0.0", home.udp_port + 1);

  EndDatabaseSessions();
  // The same process takes the new image: its command line now carries the
  // restart option, the login, and the password's pipe instead of the
  // password.
  const std::string cmdline =
      CommandLineWith(program->pid(), std::string("/T:1") + '\0');
  ASSERT_FALSE(cmdline.empty()) << program->Log();
  EXPECT_NE(program->Log().find("tentativa 1 de 10"), std::string::npos);
  EXPECT_NE(cmdline.find(std::string("/U:ADMIN") + '\0'), std::string::npos);
  EXPECT_NE(cmdline.find("--schema-update=no"), std::string::npos);
  EXPECT_NE(cmdline.find("--password-fd="), std::string::npos);
  EXPECT_EQ(cmdline.find(password), std::string::npos);
  const fs::path proc = "/proc/" + std::to_string(program->pid());
  EXPECT_EQ(testing::FileText(proc / "environ").find(password),
            std::string::npos);

  std::vector<fs::path> notices;
  for (const auto& e : fs::directory_iterator(home.path()))
    if (e.path().filename().string().starts_with("Log_ErroDeConexao"))
      notices.push_back(e.path());
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(
      std::regex_match(notices[0].filename().string(),
                       std::regex("Log_ErroDeConexao[0-9]{12,}\\.TXT")));
  EXPECT_NE(testing::FileText(notices[0]).find("\r\nTENTATIVA 1 DE 10.\r\n"),
            std::string::npos);

  // The new image comes up on the same ports and holds the folder's lock:
  // a plain second start is refused.
  ASSERT_TRUE(Running(home)) << program->Log();
  auto second = Start(home);
  EXPECT_EQ(second->Wait(), 1);
  EXPECT_NE(second->Log().find(kAlreadyRunningMessage), std::string::npos)
      << second->Log();

  // The old copy let the auto-configuration port go: the new one binds it
  // and announces.
  while (announcements.Receive(std::chrono::milliseconds(100))) {
  }
  EXPECT_TRUE(announcements.Receive(std::chrono::seconds(10)));
  EXPECT_TRUE(WaitUntil([&] {
    return SendHttp(home.console_port, "GET", "/page/config-auto")
               .body.find("Desativar Config. Auto") != std::string::npos;
  }));

  const std::string p = SendHttp(home.console_port, "GET", "/").body;
  SendHttp(home.console_port, "POST", "/command/sair",
           "token=" + Token(p) + "&confirmed=1");
  EXPECT_EQ(program->Wait(), 0) << program->Log();
}

TEST_F(ProgramTest, AnEndAskedForDuringTheRestartsPauseEndsTheProgram) {
  Home home;
  // A long pause, so that the signal surely falls into it.
  std::ofstream(home.path() / "System.ini", std::ios::app)
      << "[Reinicio]\r\nPrimeiraEspera=60000\r\n";
  auto program = Start(home);
  ASSERT_TRUE(Running(home)) << program->Log();
  EndDatabaseSessions();
  ASSERT_TRUE(WaitUntil([&] {
    return program->Log().find("Nova tentativa em 60 s.") != std::string::npos;
  })) << program->Log();
  kill(program->pid(), SIGTERM);
  EXPECT_EQ(program->Wait(std::chrono::seconds(10)), 0) << program->Log();
  EXPECT_NE(program->Log().find("Encerrando o VarloWebServer."),
            std::string::npos);
}

TEST_F(ProgramTest, HostAutoConfigAnnouncesListsAndKeepsTheChoice) {
  Home home;
  const std::string port = std::to_string(home.udp_port);
  varlo::testing::UdpPeer announcements("0.0.0.0", home.udp_port + 1);
  auto window = [&] {
    return SendHttp(home.console_port, "GET", "/page/config-auto").body;
  };
  auto shows = [&](const std::vector<std::string>& pieces) {
    return WaitUntil([&] {
      const std::string w = window();
      for (const std::string& piece : pieces)
        if (w.find(piece) == std::string::npos) return false;
      return true;
    });
  };
  const fs::path choice = home.path() / "configSecure.ini";

  auto program = Start(home);
  ASSERT_TRUE(Running(home)) << program->Log();
  // The window joins the console once the start-up sequence has ended,
  // which goes on for a moment after the server reports itself on.
  EXPECT_TRUE(WaitUntil([&] {
    return SendHttp(home.console_port, "GET", "/")
               .body.find(">Config. Auto. dos Hosts</a>") != std::string::npos;
  }));
  const auto got = announcements.Receive(std::chrono::seconds(10));
  ASSERT_TRUE(got) << program->Log();
  EXPECT_EQ(got->bytes, "IPServer=127.0.0.1");
  EXPECT_EQ(got->port, home.udp_port);

  varlo::testing::UdpPeer host;
  host.SendTo("127.0.0.1", home.udp_port, "abc");
  EXPECT_TRUE(shows({"127.0.0.1: abc\n",
                     ">Desativar Config. Auto : Porta " + port + "<",
                     "background-color:#E6FFE6"}))
      << window();

  const auto pressed =
      SendHttp(home.console_port, "POST", "/command/config-auto-botao",
               "token=" + Token(window()) + "&return=/page/config-auto");
  EXPECT_EQ(pressed.Header("Location"), "/page/config-auto");
  EXPECT_TRUE(shows({">Ativar Config. Auto : Porta " + port + "<",
                     "background-color:maroon\">\n</textarea>"}))
      << window();

  kill(program->pid(), SIGTERM);
  EXPECT_EQ(program->Wait(), 0) << program->Log();
  EXPECT_EQ(base::ReadSecureValue("ativarudp", "", choice), "N");

  // The next run starts with the feature off and announces nothing.
  while (announcements.Receive(std::chrono::milliseconds(100))) {
  }
  auto again = Start(home);
  ASSERT_TRUE(Running(home)) << again->Log();
  EXPECT_TRUE(shows({">Ativar Config. Auto : Porta " + port + "<",
                     "background-color:maroon"}))
      << window();
  EXPECT_FALSE(announcements.Receive(std::chrono::milliseconds(1500)));
  { varlo::testing::UdpPeer free_port("0.0.0.0", home.udp_port, false); }
  kill(again->pid(), SIGTERM);
  EXPECT_EQ(again->Wait(), 0) << again->Log();
  EXPECT_EQ(base::ReadSecureValue("ativarudp", "", choice), "N");
}

}  // namespace
}  // namespace varlo::app
