// Never lose an order, end to end: the program runs against a PostgreSQL
// cluster of this test's own while a device sends a stream of packs; the
// cluster stops in the middle of the stream and comes back. Afterwards
// every pack answered "ok" is in the database whole, no pack is there in
// part, and the packs sent again after the outage are written once.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "base/text.h"
#include "base/scramble.h"
#include "console/loopback_http.h"
#include "database/pg.h"
#include "database/schema_update.h"
#include "support/private_cluster.h"
#include "support/test_db.h"
#include "support/test_util.h"

namespace varlo::orders {
namespace {

namespace fs = std::filesystem;
using varlo::testing::EndProgramCopies;
using varlo::testing::FreePort;
using varlo::testing::PrivateCluster;
using varlo::testing::ReadAll;
using varlo::testing::RunToEnd;
using varlo::testing::SendHttp;
using varlo::testing::TempDir;
using varlo::testing::WaitUntil;

constexpr int kLinesPerPack = 3;

// The identifier of line `line` of pack `pack`.
std::string LineId(int pack, int line) {
  char id[48];
  std::snprintf(id, sizeof id, "3a9e4c1d-7b2f-4e6a-9c8d-%06d%06d", pack, line);
  return id;
}

// Pack `pack`: three lines of table 1 + pack % 20, each with one sub-item.
std::string PackBody(int pack) {
  std::string records;
  for (int line = 0; line < kLinesPerPack; ++line) {
    records += std::string(line ? "," : "") + "{\"UniqueID\":\"" +
               LineId(pack, line) +
               "\",\"Unidade\":\"1\",\"Atendimento\":\"" +
               std::to_string(1 + pack % 20) +
               "\",\"Garcon\":\"11\",\"Produto\":\"101\",\"Quantidade\":\"" +
               std::to_string(line + 1) +
               "\",\"Observacoes\":\"\",\"Localizacao\":\"0\",\"Cliente\":"
               "\"0\",\"Itens\":[{\"ProdutoID\":\"602\",\"Quantidade\":"
               "\"1\",\"Tipo\":\"S\"}]}";
  }
  return base::PercentEncode("{\"DataSetName\":\"Pedidos_DataSet\",\"DataSetCount\":3,"
                 "\"DataFieldList\":[" +
                 records + "]}");
}

// The answer to pack `pack`; "" when no answer came (nothing listened, the
// connection broke).
std::string Send(unsigned short port, int pack) {
  try {
    return SendHttp(port, "POST", "/pedi_json.asp", PackBody(pack)).body;
  } catch (const std::exception&) {
    return "";
  }
}

bool Serving(unsigned short port) {
  try {
    return SendHttp(port, "GET", "/").body.find("O servidor est&aacute; ativo") !=
           std::string::npos;
  } catch (const std::exception&) {
    return false;
  }
}

TEST(OrderStreamEndToEnd, NoOrderIsLostWhenTheDatabaseStopsMidStream) {
  PrivateCluster cluster{FreePort()};
  const std::string conninfo = cluster.Load("t_orders_stream");
  {
    // The schema the program needs, and two history rows: one old enough
    // to be purged at start, one that is not.
    db::Connection c(conninfo);
    TempDir folder;
    ASSERT_TRUE(db::RunUpdateScript(c, folder.path()));
    db::MarkSchemaCurrent(c);
    c.Exec(
        "INSERT INTO dbo.\"Fornecedores\" (\"Código\", \"Nome\", \"Senha\", "
        "\"Ativo\", \"Usuário\") VALUES (10, 'MARIA', $1, true, true)",
        {db::P(base::ScrambleTwice("segredo", ""))});
    c.Exec(
        "INSERT INTO dbo.\"Remoto_Pedidos_Historico\" (\"Remoto_PedidosID\", "
        "\"DataHora\") VALUES ('11111111-1111-1111-1111-111111111111', "
        "LOCALTIMESTAMP - interval '3 days'), "
        "('22222222-2222-2222-2222-222222222222', LOCALTIMESTAMP - interval "
        "'1 day')");
  }
  TempDir home;
  const unsigned short port = FreePort(), console_port = FreePort();
  std::ofstream(home.path() / "System.ini")
      << "[Servidor]\r\nPorta=" << port << "\r\nPortaConsole=" << console_port
      << "\r\n[ConfigAuto]\r\nEnderecoLocal=127.0.0.1\r\n[ADOConnection]\r\n"
      << "ConnectionString=" << conninfo
      << "\r\n[Operador]\r\nUsuario=MARIA\r\nSenha="
      << base::ScrambleTwice("segredo", "") << "\r\n";
  const fs::path log = home.path() / "log";
  std::thread first([&] {
    RunToEnd({VARLO_WEBSERVER_EXE, "--home", home.path().string(),
              "--schema-update=no"},
             home.path(), log);
  });
  struct Cleanup {
    fs::path home;
    std::thread& first;
    ~Cleanup() {
      EndProgramCopies(VARLO_WEBSERVER_EXE, home);
      if (first.joinable()) first.join();
    }
  } cleanup{home.path(), first};
  ASSERT_TRUE(WaitUntil([&] { return Serving(port); }, std::chrono::seconds(30)))
      << ReadAll(log);

  // The device: packs one after the other, each answer kept.
  std::mutex mu;
  std::map<int, std::string> answers;
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::thread device([&] {
    for (int pack = 0; !stop; ++pack) {
      const std::string answer = Send(port, pack);
      {
        std::scoped_lock lock(mu);
        answers[pack] = answer;
      }
      sent = pack + 1;
      // A device that got no "ok" waits a moment before its next order.
      if (answer != "ok") std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  const auto oks = [&] {
    std::scoped_lock lock(mu);
    int n = 0;
    for (const auto& [pack, answer] : answers) n += answer == "ok";
    return n;
  };
  ASSERT_TRUE(WaitUntil([&] { return oks() >= 30; }, std::chrono::seconds(60)));
  ASSERT_TRUE(cluster.Stop());
  const int sent_at_stop = sent;
  // The device keeps sending into the outage.
  ASSERT_TRUE(WaitUntil([&] { return sent >= sent_at_stop + 20; },
                        std::chrono::seconds(60)));
  ASSERT_TRUE(cluster.Start());
  // A new copy of the program serves once the database is back, and the
  // stream goes on.
  const int oks_at_start = oks();
  ASSERT_TRUE(WaitUntil([&] { return oks() >= oks_at_start + 20; },
                        std::chrono::seconds(90)))
      << ReadAll(log);
  stop = true;
  device.join();

  db::Connection c(conninfo);
  // Lines of each pack in the queue, each line counted once.
  const auto written = [&] {
    std::map<int, int> lines;
    const db::Result r = c.Exec(
        "SELECT substr(\"Remoto_PedidosID\"::text, 25, 6)::integer, count(*) "
        "FROM dbo.\"Remoto_Pedidos\" GROUP BY 1");
    for (int row = 0; row < r.Rows(); ++row)
      lines[std::stoi(std::string(r.Text(row, 0)))] =
          std::stoi(std::string(r.Text(row, 1)));
    return lines;
  };
  std::map<int, int> lines = written();
  int failed = 0;
  for (const auto& [pack, answer] : answers) {
    if (answer == "ok") {
      EXPECT_EQ(lines[pack], kLinesPerPack) << "pack " << pack << " answered ok";
    } else {
      ++failed;
      EXPECT_TRUE(lines[pack] == 0 || lines[pack] == kLinesPerPack)
          << "pack " << pack << " is there in part: " << lines[pack];
    }
  }
  EXPECT_GT(failed, 0) << "the outage reached no pack";

  // The device sends again every pack without "ok", and a few with it.
  for (const auto& [pack, answer] : answers) {
    if (answer == "ok" && pack % 10 != 0) continue;
    std::string again;
    ASSERT_TRUE(WaitUntil([&] { return (again = Send(port, pack)) == "ok"; },
                          std::chrono::seconds(30)))
        << "pack " << pack << ": " << again;
  }
  lines = written();
  for (const auto& [pack, answer] : answers)
    EXPECT_EQ(lines[pack], kLinesPerPack) << "pack " << pack;
  EXPECT_EQ(c.Exec("SELECT count(*) FROM dbo.\"Remoto_Pedidos\"").Text(0, 0),
            std::to_string(kLinesPerPack * answers.size()));
  // Each pack whole: one order number and one batch time for its lines, its
  // sub-items and its history.
  EXPECT_EQ(
      c.Exec("SELECT count(*) FROM (SELECT substr(\"Remoto_PedidosID\"::text, "
             "25, 6) FROM dbo.\"Remoto_Pedidos\" GROUP BY 1 HAVING "
             "count(DISTINCT \"Pedido\") > 1 OR count(DISTINCT "
             "\"DataDaInclusão\") > 1) x")
          .Text(0, 0),
      "0");
  EXPECT_EQ(c.Exec("SELECT count(*) FROM dbo.\"Remoto_Pedidos_Itens\"").Text(0, 0),
            std::to_string(kLinesPerPack * answers.size()));
  EXPECT_EQ(c.Exec("SELECT count(*) FROM dbo.\"Remoto_Pedidos_Historico\" "
                   "WHERE \"Remoto_PedidosID\"::text LIKE '3a9e4c1d%'")
                .Text(0, 0),
            std::to_string(kLinesPerPack * answers.size()));
  // The start-up purged the old history row and kept the recent one.
  EXPECT_EQ(c.Exec("SELECT string_agg(left(\"Remoto_PedidosID\"::text, 8), ',') "
                   "FROM dbo.\"Remoto_Pedidos_Historico\" WHERE "
                   "\"Remoto_PedidosID\"::text NOT LIKE '3a9e4c1d%'")
                .Text(0, 0),
            "22222222");
}

}  // namespace
}  // namespace varlo::orders
