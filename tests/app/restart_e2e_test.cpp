// The restart after a lost database, end to end: the program runs against a
// PostgreSQL cluster of this test's own, the cluster stops under it, the
// program writes its restart notice and replaces itself with new images of
// the program in the same process, and once the cluster is back the process
// serves again.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "base/files.h"
#include "base/scramble.h"
#include "console/loopback_http.h"
#include "database/pg.h"
#include "database/query_helpers.h"
#include "support/private_cluster.h"
#include "support/test_db.h"
#include "support/test_util.h"

namespace varlo::app {
namespace {

namespace fs = std::filesystem;
using varlo::testing::CanConnect;
using varlo::testing::EndProgramCopies;
using varlo::testing::FreePort;
using varlo::testing::PrivateCluster;
using varlo::testing::ReadAll;
using varlo::testing::ProgramCopies;
using varlo::testing::RunToEnd;
using varlo::testing::SendHttp;
using varlo::testing::TempDir;
using varlo::testing::WaitUntil;

constexpr char kActivePage[] = "O servidor est&aacute; ativo";
constexpr char kLostPage[] = "perdeu a conex&atilde;o com o banco";

std::vector<fs::path> Notices(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const std::string& f :
       base::FindFiles(folder, "Log_ErroDeConexao*.TXT", false))
    out.emplace_back(f);
  return out;
}

std::string Page(unsigned short port) {
  try {
    return SendHttp(port, "GET", "/").body;
  } catch (const std::runtime_error&) {
    return "";  // nothing listens between two copies
  }
}

// The program running against a private cluster: the operator MARIA, a
// program folder of its own, and the first copy started from a thread that
// waits for its process to end. Every image logs to the same file: the
// restarts keep standard error.
class RestartEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string conninfo = cluster_.Load("t_app_restart");
    db::Connection c(conninfo);
    c.Exec(
        "INSERT INTO \"Fornecedores\" (\"Código\", \"Nome\", \"Senha\", "
        "\"Ativo\", \"Usuário\") VALUES (10, 'MARIA', $1, true, true)",
        {db::P(base::ScrambleTwice("segredo", ""))});
    std::ofstream(home_.path() / "System.ini")
        << "[Servidor]\r\nPorta=" << port_
        << "\r\nPortaConsole=" << console_port_
        << "\r\n[ConfigAuto]\r\nEnderecoLocal=127.0.0.1\r\n[ADOConnection]\r\n"
        << "ConnectionString=" << conninfo
        << "\r\n[Operador]\r\nUsuario=MARIA\r\n"
        << "Senha=" << base::ScrambleTwice("segredo", "") << "\r\n";
    first_ = std::thread([this] {
      RunToEnd({VARLO_WEBSERVER_EXE, "--home", home_.path().string(),
                "--schema-update=no"},
               home_.path(), log_);
    });
  }

  void TearDown() override {
    EndProgramCopies(VARLO_WEBSERVER_EXE, home_.path());
    if (first_.joinable()) first_.join();
  }

  bool Serving(std::chrono::seconds limit) {
    return WaitUntil(
        [&] { return Page(port_).find(kActivePage) != std::string::npos; },
        limit);
  }
  // The process running the program: exactly one is expected.
  std::vector<pid_t> Copies() const {
    return ProgramCopies(VARLO_WEBSERVER_EXE, home_.path());
  }
  std::string Log() const { return ReadAll(log_); }
  // How many times the log says the connection was lost.
  std::size_t Losses() const {
    const std::string log = Log();
    std::size_t n = 0;
    for (std::size_t at = log.find("tentativa "); at != std::string::npos;
         at = log.find("tentativa ", at + 1))
      ++n;
    return n;
  }

  PrivateCluster cluster_{FreePort()};
  TempDir home_;
  const unsigned short port_ = FreePort(), console_port_ = FreePort();
  const fs::path log_ = home_.path() / "log";
  std::thread first_;
};

TEST_F(RestartEndToEnd, TheSameProcessServesOnceTheDatabaseIsBack) {
  ASSERT_TRUE(Serving(std::chrono::seconds(30))) << Log();
  const std::vector<pid_t> before = Copies();
  ASSERT_EQ(before.size(), 1u);

  ASSERT_TRUE(cluster_.Stop());
  // Until the watch notices, requests still reach the old image; once it
  // has closed the connection they get the lost-connection page, until the
  // server is deactivated for the restart.
  bool lost_page_seen = false;
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (Page(port_).find(kLostPage) != std::string::npos)
          lost_page_seen = true;
        // The notice is read once it has been written whole.
        const std::vector<fs::path> notices = Notices(home_.path());
        return !notices.empty() &&
               ReadAll(notices.front()).find(" DE 10.") != std::string::npos;
      },
      std::chrono::seconds(20)))
      << Log();
  const std::string notice = ReadAll(Notices(home_.path()).front());
  EXPECT_NE(notice.find("VarloWebServer Android\r\n"), std::string::npos)
      << notice;
  EXPECT_TRUE(
      std::regex_search(notice, std::regex("TENTATIVA [0-9]+ DE 10\\.")))
      << notice;
  if (!lost_page_seen)
    std::cerr << "the lost-connection page fell between two polls\n";

  // The images executed meanwhile fail to connect and restart again, each
  // after a longer wait; the database returns well before the limit.
  ASSERT_TRUE(cluster_.Start());
  ASSERT_TRUE(Serving(std::chrono::seconds(60))) << Log();
  EXPECT_EQ(Copies(), before) << Log();
  for (const fs::path& n : Notices(home_.path()))
    EXPECT_EQ(ReadAll(n).find("EXCEDEU"), std::string::npos) << ReadAll(n);
  EXPECT_TRUE(CanConnect(console_port_));
}

// Two short outages close together, with the default waits: before the
// waits grew, the attempts of both added up past the limit and the program
// ended for good.
TEST_F(RestartEndToEnd, TwoShortOutagesInARowAreSurvived) {
  ASSERT_TRUE(Serving(std::chrono::seconds(30))) << Log();
  const std::vector<pid_t> before = Copies();
  ASSERT_EQ(before.size(), 1u);

  for (int outage = 1; outage <= 2; ++outage) {
    const std::size_t losses = Losses();
    ASSERT_TRUE(cluster_.Stop());
    // A handheld's requests meanwhile make the loss show at once.
    ASSERT_TRUE(WaitUntil(
        [&] {
          Page(port_);
          return Losses() > losses;
        },
        std::chrono::seconds(20)))
        << "outage " << outage << "\n"
        << Log();
    // The outage's own length: three seconds down, then five up between
    // the two (the copy may not even be serving again by the second).
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_TRUE(cluster_.Start());
    if (outage == 1) std::this_thread::sleep_for(std::chrono::seconds(5));
  }
  ASSERT_TRUE(Serving(std::chrono::seconds(90))) << Log();
  EXPECT_EQ(Copies(), before) << Log();
  EXPECT_EQ(Log().find("EXCEDEU"), std::string::npos) << Log();
}

}  // namespace
}  // namespace varlo::app
