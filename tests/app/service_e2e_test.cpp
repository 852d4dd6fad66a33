// The program under a service manager: a notification socket that the test
// binds stands in for systemd's, with a watchdog interval of two seconds.
// The program says READY=1 once it serves, keeps the watchdog fed while its
// request order moves and not while a write waits on a locked table, and
// stays one process that says READY=1 again after a restart in place.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <future>

#include "app/notify_listener.h"
#include "app/order_pack.h"
#include "app/program_process.h"
#include "console/loopback_http.h"
#include "database/pg.h"
#include "database/schema_update.h"
#include "support/test_db.h"
#include "support/test_util.h"

namespace varlo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = NotifyListener::Clock;
using varlo::testing::CanConnect;
using varlo::testing::EnvVar;
using varlo::testing::FreePort;
using varlo::testing::WaitUntil;

constexpr char kDatabase[] = "t_app_service";
constexpr std::chrono::milliseconds kInterval{2000};

// The superuser's connection to the test database: the table lock and the
// ending of the program's sessions need rights the program's role lacks.
std::string AdminConninfo() {
  return varlo::testing::ClusterConninfo() + " dbname=" + kDatabase;
}

class ServiceEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    conninfo_ = new std::string(
        varlo::testing::CreateTestDatabase(kDatabase, /*demo=*/true));
    db::Connection c(*conninfo_);
    admin_password_ = new std::string(
        c.Exec("SELECT \"Senha\" FROM dbo.\"Fornecedores\" WHERE "
               "upper(\"Nome\") = 'ADMIN'")
            .Text(0, 0));
  }
  static void TearDownTestSuite() {
    delete conninfo_;
    delete admin_password_;
  }

  void SetUp() override {
    // Every start brings the schema up to date before it serves.
    db::Connection c(*conninfo_);
    db::MarkSchemaStale(c);
    std::ofstream(home_.path() / "System.ini")
        << "[Servidor]\r\nPorta=" << port_ << "\r\nPortaConsole="
        << console_port_
        << "\r\n[ConfigAuto]\r\nEnderecoLocal=127.0.0.1\r\nPortaUDP="
        << FreePort() << "\r\n[ADOConnection]\r\nConnectionString="
        << *conninfo_ << "\r\n[Operador]\r\nUsuario=ADMIN\r\nSenha="
        << *admin_password_ << "\r\n[Reinicio]\r\nPrimeiraEspera=500\r\n";
  }

  // Started as the unit starts it: the schema updated without a question.
  std::unique_ptr<Process> Start() {
    return std::make_unique<Process>(
        std::vector<std::string>{"--home", home_.path().string(),
                                 "--schema-update=yes"},
        home_.path() / "log", home_.path());
  }

  // The keep-alives after `from` (and before `to`).
  std::vector<NotifyListener::Message> KeepAlives(
      Clock::time_point from, Clock::time_point to = Clock::time_point::max()) {
    std::vector<NotifyListener::Message> out;
    for (const auto& m : listener_.With("WATCHDOG=1"))
      if (m.at > from && m.at < to) out.push_back(m);
    return out;
  }

  static std::string* conninfo_;
  static std::string* admin_password_;
  varlo::testing::TempDir home_;
  const unsigned short port_ = FreePort(), console_port_ = FreePort();
  NotifyListener listener_;
  EnvVar socket_{"NOTIFY_SOCKET", listener_.path().string()};
  EnvVar usec_{"WATCHDOG_USEC", std::to_string(
                                    std::chrono::microseconds(kInterval).count())};
  EnvVar watchdog_pid_{"WATCHDOG_PID", std::nullopt};
};

std::string* ServiceEndToEnd::conninfo_ = nullptr;
std::string* ServiceEndToEnd::admin_password_ = nullptr;

TEST_F(ServiceEndToEnd, ReadyThenKeepAlivesOnlyWhileTheOrderMoves) {
  auto program = Start();
  const auto ready = listener_.WaitFor("READY=1", {}, 60s);
  ASSERT_TRUE(ready) << program->Log();
  // Sent once the port listened and the schema was brought up to date.
  EXPECT_TRUE(CanConnect(port_));
  EXPECT_EQ(ready->pid, program->pid());
  EXPECT_EQ(ready->Value("STATUS").rfind(
                "Status: Ligado - Porta " + std::to_string(port_) +
                    " - Banco de dados: ",
                0),
            0u)
      << ready->text;
  db::Connection admin(AdminConninfo());
  EXPECT_TRUE(db::IsSchemaCurrent(admin)) << "the schema update ran before";

  // Idle: at least two keep-alives per interval.
  std::this_thread::sleep_for(3 * kInterval);
  const auto idle = KeepAlives(ready->at);
  EXPECT_GE(idle.size(), 8u);
  EXPECT_LE(LongestTwoKeepAliveSpan(idle), kInterval);
  for (const auto& m : idle) EXPECT_EQ(m.pid, program->pid());

  // Another session locks a queue table; an order pack's write waits on
  // it and holds the order.
  admin.Exec("BEGIN");
  admin.Exec("LOCK TABLE dbo.\"Remoto_Pedidos\" IN EXCLUSIVE MODE");
  const auto held_at = Clock::now();
  auto answer = std::async(std::launch::async, [&] {
    return SendOrderPack(port_, PackLineId(1, 1), 5);
  });
  // Half an interval after the order's last turn, and a beat, the
  // keep-alives stop; none comes for longer than an interval.
  std::this_thread::sleep_for(kInterval / 2 + kInterval / 4 + 250ms);
  const auto quiet_from = Clock::now();
  std::this_thread::sleep_for(kInterval + kInterval / 2);
  const auto quiet_to = Clock::now();
  EXPECT_TRUE(KeepAlives(quiet_from, quiet_to).empty())
      << KeepAlives(quiet_from, quiet_to).size() << " keep-alives";
  EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout)
      << "the pack waits on the lock";
  EXPECT_GT(quiet_from - held_at, kInterval / 2);

  // Released: the pack is written and the keep-alives come back.
  admin.Exec("COMMIT");
  EXPECT_EQ(answer.get(), "ok") << program->Log();
  EXPECT_TRUE(WaitUntil([&] { return KeepAlives(quiet_to).size() >= 2; },
                        2 * kInterval));

  kill(program->pid(), SIGTERM);
  EXPECT_EQ(program->Wait(), 0) << program->Log();
  const auto stopping = listener_.With("STOPPING=1");
  ASSERT_EQ(stopping.size(), 1u);
  EXPECT_EQ(stopping[0].Value("STATUS"), "Encerrando o VarloWebServer.");
}

// The restart after a lost database executes a new image in the same
// process: to the manager it is a reload (RELOADING=1, then READY=1 from
// the same process), and the watchdog is fed all along.
TEST_F(ServiceEndToEnd, TheRestartInPlaceIsAReloadWithTheWatchdogFed) {
  auto program = Start();
  const auto ready = listener_.WaitFor("READY=1", {}, 60s);
  ASSERT_TRUE(ready) << program->Log();

  db::Connection admin(AdminConninfo());
  admin.Exec(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
      "WHERE datname = $1 AND pid <> pg_backend_pid()",
      {db::P(kDatabase)});
  const auto reloading = listener_.WaitFor("RELOADING=1", ready->at, 20s);
  ASSERT_TRUE(reloading) << program->Log();
  EXPECT_NE(reloading->Value("STATUS").find("Conexão com o banco de dados perdida"),
            std::string::npos);
  const auto ready_again = listener_.WaitFor("READY=1", reloading->at, 60s);
  ASSERT_TRUE(ready_again) << program->Log();
  EXPECT_TRUE(CanConnect(port_));
  std::this_thread::sleep_for(kInterval);

  for (const auto& m : listener_.Messages())
    EXPECT_EQ(m.pid, program->pid()) << m.text;
  const auto keep_alives = KeepAlives(ready->at);
  EXPECT_LE(LongestTwoKeepAliveSpan(keep_alives), kInterval);
  EXPECT_GT(keep_alives.back().at, ready_again->at);
  // The wait between the images says what is going on.
  bool waiting_shown = false;
  for (const auto& m : listener_.Messages())
    if (m.at > reloading->at && m.at < ready_again->at &&
        m.Value("STATUS").find("nova tentativa em 500 ms") != std::string::npos)
      waiting_shown = true;
  EXPECT_TRUE(waiting_shown);

  kill(program->pid(), SIGTERM);
  EXPECT_EQ(program->Wait(), 0) << program->Log();
}

}  // namespace
}  // namespace varlo::app
