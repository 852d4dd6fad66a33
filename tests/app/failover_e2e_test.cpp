// A database failover followed by the server on its own: the program's
// connection string names a primary and its streaming standby with
// target_session_attrs=read-write. Devices send order packs, each sent
// again until it is answered "ok"; the primary crashes and the standby is
// promoted. The program finds the new primary through its restart in place,
// and every pack answered "ok" is there exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "app/order_pack.h"
#include "app/program_process.h"
#include "base/scramble.h"
#include "console/loopback_http.h"
#include "database/pg.h"
#include "support/private_cluster.h"
#include "support/test_db.h"
#include "support/test_util.h"

namespace varlo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using varlo::testing::FreePort;
using varlo::testing::PrivateCluster;
using varlo::testing::SendHttp;
using varlo::testing::WaitUntil;

constexpr char kDatabase[] = "t_app_failover";
constexpr int kDevices = 3;

bool Serving(unsigned short port) {
  try {
    return SendHttp(port, "GET", "/").body.find(
               "O servidor est&aacute; ativo") != std::string::npos;
  } catch (const std::exception&) {
    return false;
  }
}

// The devices: each sends its packs one after the other, and a pack again
// until it is answered "ok", as the app does.
class Devices {
 public:
  explicit Devices(unsigned short port) {
    for (int device = 1; device <= kDevices; ++device)
      threads_.emplace_back([this, port, device] { Run(port, device); });
  }
  ~Devices() { Stop(); }

  void Stop() {
    stop_ = true;
    for (std::thread& t : threads_)
      if (t.joinable()) t.join();
  }
  int Acknowledged() const {
    std::scoped_lock lock(mutex_);
    return static_cast<int>(acknowledged_.size());
  }
  std::set<std::string> AcknowledgedIds() const {
    std::scoped_lock lock(mutex_);
    return acknowledged_;
  }
  std::set<std::string> SentIds() const {
    std::scoped_lock lock(mutex_);
    return sent_;
  }
  int Attempts() const { return attempts_; }

 private:
  void Run(unsigned short port, int device) {
    for (int number = 0; !stop_; ++number) {
      const std::string id = PackLineId(device, number);
      {
        std::scoped_lock lock(mutex_);
        sent_.insert(id);
      }
      while (!stop_) {
        ++attempts_;
        if (SendOrderPack(port, id, device) == "ok") {
          std::scoped_lock lock(mutex_);
          acknowledged_.insert(id);
          break;
        }
        std::this_thread::sleep_for(100ms);
      }
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<int> attempts_{0};
  mutable std::mutex mutex_;
  std::set<std::string> sent_;
  std::set<std::string> acknowledged_;
  std::vector<std::thread> threads_;
};

TEST(FailoverEndToEnd, TheServerFollowsThePromotedStandbyAndLosesNoOrder) {
  PrivateCluster primary{FreePort()};
  const std::string primary_conninfo = primary.Load(kDatabase);
  const std::string password = base::ScrambleTwice("segredo", "");
  {
    db::Connection c(primary_conninfo);
    c.Exec(
        "INSERT INTO dbo.\"Fornecedores\" (\"Código\", \"Nome\", \"Senha\", "
        "\"Ativo\", \"Usuário\") VALUES (10, 'MARIA', $1, true, true)",
        {db::P(password)});
  }
  const auto standby = PrivateCluster::StandbyOf(primary, FreePort());
  {
    // Commits wait for the standby: an "ok" then survives the primary's
    // crash, as it must on a restaurant's database set up for failover.
    db::Connection c(primary.AdminConninfo());
    c.Exec("ALTER SYSTEM SET synchronous_standby_names = '*'");
    c.Exec("SELECT pg_reload_conf()");
    ASSERT_TRUE(WaitUntil(
        [&] {
          return c.Exec("SELECT 1 FROM pg_stat_replication WHERE sync_state "
                        "= 'sync'")
                     .Rows() == 1;
        },
        30s));
  }

  varlo::testing::TempDir home;
  const unsigned short port = FreePort(), console_port = FreePort();
  const std::string conninfo =
      "host=127.0.0.1,127.0.0.1 port=" + std::to_string(primary.port()) + "," +
      std::to_string(standby->port()) + " user=varlo_servidor dbname=" + kDatabase +
      " target_session_attrs=read-write";
  std::ofstream(home.path() / "System.ini")
      << "[Servidor]\r\nPorta=" << port << "\r\nPortaConsole=" << console_port
      << "\r\n[ConfigAuto]\r\nEnderecoLocal=127.0.0.1\r\nPortaUDP="
      << FreePort() << "\r\n[ADOConnection]\r\nConnectionString=" << conninfo
      << "\r\n[Operador]\r\nUsuario=MARIA\r\nSenha=" << password
      << "\r\n[Reinicio]\r\nPrimeiraEspera=250\r\nEsperaMaxima=2000\r\n";
  Process program({"--home", home.path().string(), "--schema-update=yes"},
                  home.path() / "log", home.path());
  ASSERT_TRUE(WaitUntil([&] { return Serving(port); }, 60s)) << program.Log();

  Devices devices(port);
  ASSERT_TRUE(WaitUntil([&] { return devices.Acknowledged() >= 30; }, 60s))
      << program.Log();
  ASSERT_TRUE(primary.Crash());
  const int acknowledged_at_crash = devices.Acknowledged();
  // A moment without any primary: the standby still refuses writes.
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(standby->Promote());
  ASSERT_TRUE(WaitUntil(
      [&] { return devices.Acknowledged() >= acknowledged_at_crash + 30; },
      90s))
      << program.Log();
  devices.Stop();

  // No manual restart: the same process serves, from a new image.
  EXPECT_TRUE(Serving(port));
  EXPECT_FALSE(program.Wait(0ms).has_value()) << program.Log();
  EXPECT_NE(program.Log().find("Conexão com o banco de dados perdida"),
            std::string::npos);

  std::map<std::string, int> lines;
  {
    db::Connection c(standby->AdminConninfo(kDatabase));
    const db::Result r = c.Exec(
        "SELECT \"Remoto_PedidosID\"::text, count(*) FROM "
        "dbo.\"Remoto_Pedidos\" GROUP BY 1");
    for (int row = 0; row < r.Rows(); ++row)
      lines[std::string(r.Text(row, 0))] = std::stoi(std::string(r.Text(row, 1)));
  }
  const std::set<std::string> sent = devices.SentIds();
  const std::set<std::string> acknowledged = devices.AcknowledgedIds();
  int found = 0;
  for (const std::string& id : acknowledged) {
    EXPECT_EQ(lines[id], 1) << id << " was answered ok";
    found += lines[id] == 1;
  }
  for (const auto& [id, count] : lines) {
    EXPECT_TRUE(sent.count(id)) << id << " was never sent";
    EXPECT_LE(count, 1) << id;
  }
  std::cout << "failover: " << sent.size() << " packs sent in "
            << devices.Attempts() << " attempts, " << acknowledged.size()
            << " answered ok (" << acknowledged_at_crash
            << " before the crash), " << found
            << " of them on the new primary once; " << lines.size()
            << " packs there in all\n";
  RecordProperty("packs_sent", static_cast<int>(sent.size()));
  RecordProperty("attempts", devices.Attempts());
  RecordProperty("acknowledged", static_cast<int>(acknowledged.size()));
  RecordProperty("found_once", found);
}

}  // namespace
}  // namespace varlo::app
