// The request order holds with reads running beside it: the program, on the
// demo restaurant, takes a recorded mix of reads and writes from 16 devices
// at once; then the same requests run one at a time, in the order the
// program logged them, on a fresh copy of the same database. Every answer
// and every row of the database must be the same.
//
// A point of sale stands in for the real one and applies each queued order
// line at once, inside the request that queued it (a trigger of the test's
// own, in a schema of its own: neither the server's script nor the
// point-of-sale stand-in carries one, since a real point of sale reads the
// queue on its own time). So an order reaches the table's waiter (load set
// 5), its open account (bills, table checks) and the accounts of free
// tables, and a read that lands before or after a write shows which.
//
// What legitimately differs between the two runs is masked, and nothing
// else: moments written while a program ran (each run has its own clock),
// keys the database draws at random (gen_random_uuid, for queue rows of
// bill and whole-service requests), and the process and database identities
// of the program's own session row in "Conexões".
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <map>
#include <random>
#include <regex>
#include <thread>

#include "app/program_process.h"
#include "base/text.h"
#include "console/loopback_http.h"
#include "database/pg.h"
#include "support/test_db.h"

namespace varlo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using varlo::testing::CanConnect;
using varlo::testing::FreePort;
using varlo::testing::WaitUntil;

constexpr char kDatabase[] = "t_app_order";
constexpr char kReplayDatabase[] = "t_app_order_replay";
constexpr char kTargetedDatabase[] = "t_app_order_targeted";
constexpr int kClients = 16;
constexpr int kRequestsPerClient = 30;
// The user agent of every request of the test: its number follows.
constexpr char kAgent[] = "ordem/";
// The line identifiers of the test's packs start with it; a key of this
// form was not drawn by the database.
constexpr char kLinePrefix[] = "d1ff";

// Applies every queued order line (kind 0) at once, as a point of sale
// would later: the waiter takes the table, and the line becomes an order of
// the table's open account (one is opened when the table has none), priced
// from the first price list. An account it opens bears a fixed moment long
// past: a table counts as open only once time has passed since its
// opening, which must not hang on how fast each run went. It runs with its
// owner's rights, as the point of sale's own program would: the server's role
// may not write these tables. (The superuser's connection, used here for
// the stand-in, the copy of a database and the reading of every table, has
// rights the program's role lacks.)
constexpr char kPointOfSale[] = R"SQL(
CREATE SCHEMA IF NOT EXISTS pdv_de_teste;
CREATE OR REPLACE FUNCTION pdv_de_teste.aplicar_pedido() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = dbo, public AS $$
DECLARE
  conta integer;
  pedido integer;
BEGIN
  UPDATE dbo."Atendimentos" SET "Vendedor" = NEW."Vendedor"
   WHERE "Unidade" = NEW."Unidade" AND "Atendimento" = NEW."Atendimento";
  SELECT l."Código" INTO conta FROM dbo."Lançamentos" l
   WHERE l."Unidade" = NEW."Unidade" AND l."Atendimento" = NEW."Atendimento"
     AND l."DataDeEmissão" IS NULL
   ORDER BY l."Código" LIMIT 1;
  IF conta IS NULL THEN
    INSERT INTO dbo."Lançamentos" ("Tipo", "Unidade", "Atendimento", "Vendedor", "Status",
                                   "DataDaInclusão", "DataDeEdição")
    VALUES (17, NEW."Unidade", NEW."Atendimento", NEW."Vendedor", 64,
            '2020-01-01 12:00', '2020-01-01 12:00')
    RETURNING "Código" INTO conta;
  END IF;
  INSERT INTO dbo."Pedidos" ("Lançamento", "Vendedor", "Comissão")
  VALUES (conta, NEW."Vendedor", 10) RETURNING "Código" INTO pedido;
  INSERT INTO dbo."Pedidos_Produtos"
    ("Pedido", "Item", "Produto", "QDE", "Fator", "Preço", "PreçoTotal", "Status")
  SELECT pedido, 1, NEW."Produto", NEW."Qde", 1, p.preco, p.preco * NEW."Qde", 64
  FROM (SELECT COALESCE((SELECT pv."Preco" FROM dbo."ProdutosPrecosDeVenda" pv
                         WHERE pv."ProdutoID" = NEW."Produto" AND pv."PrecoID" = 1
                         LIMIT 1), 0) AS preco) p;
  RETURN NULL;
END $$;
DROP TRIGGER IF EXISTS aplicar_pedido ON dbo."Remoto_Pedidos";
)SQL";
// Made once the program has made the queue table (its schema update).
constexpr char kPointOfSaleTrigger[] = R"SQL(
CREATE TRIGGER aplicar_pedido AFTER INSERT ON dbo."Remoto_Pedidos"
  FOR EACH ROW WHEN (NEW."Tipo" = 0) EXECUTE FUNCTION pdv_de_teste.aplicar_pedido();
)SQL";

struct Request {
  std::string method;  // GET or POST
  std::string target;
  std::string body;
};

// A pack sent as the only, nameless parameter of a form post.
Request Pack(const std::string& document, const std::string& pack) {
  return {"POST", document, base::PercentEncode(pack)};
}

std::string LineId(int client, int n) {
  char id[48];
  std::snprintf(id, sizeof id, "%s0000-0000-4000-8000-%04d%08d", kLinePrefix,
                client, n);
  return id;
}

Request OrderPack(const std::string& line_id, int unit, int table, int waiter,
                  int product, int quantity) {
  return Pack("/pedi_json.asp",
              "{\"DataSetName\":\"Pedidos_DataSet\",\"DataSetCount\":1,"
              "\"DataFieldList\":[{\"UniqueID\":\"" +
                  line_id + "\",\"Unidade\":\"" + std::to_string(unit) +
                  "\",\"Atendimento\":\"" + std::to_string(table) +
                  "\",\"Garcon\":\"" + std::to_string(waiter) +
                  "\",\"Produto\":\"" + std::to_string(product) +
                  "\",\"Quantidade\":\"" + std::to_string(quantity) +
                  "\",\"Observacoes\":\"\",\"Localizacao\":\"0\","
                  "\"Cliente\":\"0\",\"Itens\":[]}]}");
}

// The recorded mix: what 16 handhelds and a waiting-list client send during
// a busy moment, on a few tables, so that reads of a table follow writes to
// it by other devices. The same seed gives the same mix.
std::vector<std::vector<Request>> RecordedMix() {
  // Tables with an open account (1/3, 1/5, 1/10, 1/12, 1/14, 2/2), free
  // tables (1/2, 1/4, 1/6, 2/3) and a blocked one (1/8).
  const std::vector<std::pair<int, int>> tables = {
      {1, 3}, {1, 5}, {1, 10}, {1, 12}, {1, 14}, {2, 2},
      {1, 2}, {1, 4}, {1, 6},  {2, 3},  {1, 8}};
  const std::vector<int> waiters = {11, 12, 15, 16};
  const std::vector<int> products = {101, 102, 201, 311, 701, 801};
  std::vector<std::vector<Request>> clients(kClients);
  for (int c = 0; c < kClients; ++c) {
    std::mt19937 random(20240 + c);
    const auto pick = [&random](const auto& v) {
      return v[std::uniform_int_distribution<std::size_t>(
          0, v.size() - 1)(random)];
    };
    for (int n = 0; n < kRequestsPerClient; ++n) {
      const auto [unit, table] = pick(tables);
      const std::string at =
          "u=" + std::to_string(unit) + "&a=" + std::to_string(table);
      const int kind = std::uniform_int_distribution<int>(0, 99)(random);
      Request r;
      if (kind < 30) {
        r = OrderPack(LineId(c, n), unit, table, pick(waiters), pick(products),
                      1 + n % 3);
      } else if (kind < 42) {
        r = {"GET", "/cg.asp?c=5", ""};
      } else if (kind < 50) {
        r = {"GET", "/conta_json.html?" + at, ""};
      } else if (kind < 56) {
        r = {"GET", "/atend_check_itens.asp?" + at, ""};
      } else if (kind < 61) {
        r = {"GET", "/atend_check_total.asp?" + at, ""};
      } else if (kind < 65) {
        r = {"GET", "/atend_aberto.asp?" + at, ""};
      } else if (kind < 68) {
        r = {"GET", "/conta_check_totais.asp?" + at, ""};
      } else if (kind < 71) {
        r = {"GET", "/pedidos.asp?" + at, ""};
      } else if (kind < 74) {
        // A whole-service transfer between two tables of unit 1.
        const int to = std::get<1>(pick(tables));
        r = {"GET",
             "/transferiratendimento.asp?1&" + std::to_string(pick(waiters)) +
                 "&" + std::to_string(table) + "&" + std::to_string(to),
             ""};
      } else if (kind < 77) {
        r = Pack("/transferir.asp",
                 "{\"DataSetName\":\"Transferir_DataSet\",\"DataSetCount\":1,"
                 "\"DataFieldList\":[{\"UniqueID\":\"" +
                     LineId(c, n) + "\",\"Unidade\":\"1\",\"Atendimento\":\"" +
                     std::to_string(table) +
                     "\",\"AtendimentoDestino\":\"4\",\"Usuario\":\"11\","
                     "\"Imprimir\":false,\"PedidosID\":[],"
                     "\"PedidoProdutosID\":[{\"Id\":101,\"Quantidade\":1}]}]}");
      } else if (kind < 80) {
        r = {"GET", "/conta_env.asp?" + at, ""};
      } else if (kind < 86) {
        r = {"GET",
             "/reservas/adicionar?u=1&n=1&nome=Cliente+" + std::to_string(c) +
                 "-" + std::to_string(n % 4) + "&f=1199990" +
                 std::to_string(c % 10) + "&p=" + std::to_string(2 + n % 5) +
                 "&pr=n",
             ""};
      } else if (kind < 92) {
        r = {"GET", "/reservas/listar?u=0", ""};
      } else if (kind < 95) {
        r = {"GET",
             "/reservas/confirmar?i=" + std::to_string(100000 + n % 8) +
                 "&m=" + std::to_string(table),
             ""};
      } else if (kind < 97) {
        r = {"GET", "/reservas/cancelar?i=" + std::to_string(100000 + n % 8),
             ""};
      } else {
        r = {"GET", "/reservas/listarconfirmadas?u=0", ""};
      }
      clients[static_cast<std::size_t>(c)].push_back(std::move(r));
    }
  }
  return clients;
}

std::string Send(unsigned short port, const Request& r, int number) {
  const varlo::testing::HttpReply reply = varlo::testing::SendHttp(
      port, r.method, r.target, r.body,
      "User-Agent: " + std::string(kAgent) + std::to_string(number) + "\r\n");
  return std::to_string(reply.status) + " " + reply.body;
}

// The moments a run wrote: from before its program started to after it
// stopped, as the database's local clock reads ("YYYY-MM-DD
// HH:MM:SS.mmm").
struct Window {
  std::string from, to;
  // `moment` as "YYYY-MM-DD HH:MM:SS" and its fraction of a second, if any
  // (".5", ".123"); a moment shown to the second holds when its second
  // does.
  bool Holds(const std::string& moment, const std::string& fraction) const {
    if (fraction.empty())
      return moment >= from.substr(0, 19) && moment <= to.substr(0, 19);
    std::string ms = fraction.substr(0, 4);
    ms.resize(4, '0');
    return moment + ms >= from && moment + ms <= to;
  }
};

std::string LocalNow(db::Connection& conn) {
  return std::string(
      conn.Exec("SELECT to_char(LOCALTIMESTAMP, 'YYYY-MM-DD HH24:MI:SS.MS')")
          .Text(0, 0));
}

// `text` with each moment inside `window` ("2024-05-01 12:00:00.123",
// "2024-05-01T12:00:00", "01/05/2024 12:00:00") written as "<moment>",
// and each key that is not one of the test's as "<key>".
std::string Masked(const std::string& text, const Window& window) {
  static const std::regex moment(
      R"((\d{4})-(\d\d)-(\d\d)[ T](\d\d:\d\d:\d\d)(\.\d+)?|(\d\d)\\?/(\d\d)\\?/(\d{4}) (\d\d:\d\d:\d\d))");
  // A stay counted from a table's opening to the request's moment.
  static const std::regex stay(
      R"("Dias":"\d+","Horas":"\d+","Minutos":"\d+","Segundos":"\d+")");
  static const std::regex key(
      R"([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12})");
  const std::string unstayed = std::regex_replace(text, stay, "<stay>");
  std::string out;
  auto at = unstayed.cbegin();
  for (std::sregex_iterator m(unstayed.begin(), unstayed.end(), moment), end;
       m != end; ++m) {
    const std::smatch& found = *m;
    const std::string iso = found[1].matched
                                ? found[1].str() + "-" + found[2].str() + "-" +
                                      found[3].str() + " " + found[4].str()
                                : found[8].str() + "-" + found[7].str() + "-" +
                                      found[6].str() + " " + found[9].str();
    out.append(at, found[0].first);
    out += window.Holds(iso, found[5].str()) ? "<moment>" : found[0].str();
    at = found[0].second;
  }
  out.append(at, unstayed.cend());
  std::string keys_masked;
  at = out.cbegin();
  for (std::sregex_iterator m(out.begin(), out.end(), key), end; m != end;
       ++m) {
    keys_masked.append(at, (*m)[0].first);
    const std::string k = (*m)[0].str();
    keys_masked += base::LowerAscii(k).rfind(kLinePrefix, 0) == 0 ? k : "<key>";
    at = (*m)[0].second;
  }
  keys_masked.append(at, out.cend());
  return keys_masked;
}

// Every row of every table of the database, masked, sorted within its
// table, by table. The request log is compared as a sequence on its own.
std::map<std::string, std::vector<std::string>> Rows(
    const std::string& conninfo, const Window& window) {
  db::Connection conn(conninfo);
  const db::Result tables = conn.Exec(
      "SELECT quote_ident(table_schema) || '.' || quote_ident(table_name) "
      "FROM information_schema.tables WHERE table_type = 'BASE TABLE' "
      "AND table_schema NOT IN ('pg_catalog', 'information_schema') "
      "AND table_name <> 'tb_PALM_WebLog' ORDER BY 1");
  std::map<std::string, std::vector<std::string>> out;
  for (int t = 0; t < tables.Rows(); ++t) {
    const std::string table(tables.Text(t, 0));
    // The program's own session: its process and database identities.
    const std::string drop =
        table == "dbo.\"Conexões\"" ? " - 'SPID' - 'DBID'" : "";
    const db::Result rows = conn.Exec("SELECT (to_jsonb(t)" + drop +
                                      ")::text FROM " + table + " t");
    std::vector<std::string>& list = out[table];
    for (int r = 0; r < rows.Rows(); ++r)
      list.push_back(Masked(std::string(rows.Text(r, 0)), window));
    std::sort(list.begin(), list.end());
  }
  return out;
}

// The numbers of the test's requests in the order the program logged them.
std::vector<int> LoggedOrder(const std::string& conninfo) {
  db::Connection conn(conninfo);
  const db::Result r = conn.Exec(
      "SELECT substring(\"Msg\" from 'User Agent: " + std::string(kAgent) +
      "([0-9]+)') FROM dbo.\"tb_PALM_WebLog\" ORDER BY \"ID\"");
  std::vector<int> order;
  for (int i = 0; i < r.Rows(); ++i)
    if (!r.IsNull(i, 0)) order.push_back(std::stoi(std::string(r.Text(i, 0))));
  return order;
}

// The request log's descriptions, in order.
std::vector<std::string> LoggedDescriptions(const std::string& conninfo) {
  db::Connection conn(conninfo);
  const db::Result r =
      conn.Exec("SELECT \"Msg\" FROM dbo.\"tb_PALM_WebLog\" ORDER BY \"ID\"");
  std::vector<std::string> out;
  for (int i = 0; i < r.Rows(); ++i) out.emplace_back(r.Text(i, 0));
  return out;
}

// The waiter of table `unit`/`table` in an answer of load set 5; "" when
// the table is not listed.
std::string WaiterOf(const std::string& answer, int unit, int table) {
  const std::regex row("\\{\"Unidade\":\"" + std::to_string(unit) +
                       "\",\"Atendimento\":\"" + std::to_string(table) +
                       "\",[^}]*\"Vendedor\":\"([0-9]*)\"\\}");
  std::smatch m;
  return std::regex_search(answer, m, row) ? m[1].str() : "";
}

class RequestOrder : public ::testing::Test {
 protected:
  // A demo database with the stand-in point of sale's function.
  static std::string DemoDatabase(const char* name) {
    const std::string conninfo =
        varlo::testing::CreateTestDatabase(name, /*demo=*/true);
    db::Connection admin(varlo::testing::AdminConninfo(name));
    admin.ExecScript(kPointOfSale);
    return conninfo;
  }

  // Writes the program folder's settings for the database of `conninfo`:
  // the same port for every run, so that the logged descriptions match.
  void Settings(const fs::path& home, const std::string& conninfo) {
    db::Connection c(conninfo);
    const std::string password(
        c.Exec("SELECT \"Senha\" FROM dbo.\"Fornecedores\" WHERE "
               "upper(\"Nome\") = 'ADMIN'")
            .Text(0, 0));
    std::ofstream(home / "System.ini")
        << "[Servidor]\r\nPorta=" << port_
        << "\r\nPortaConsole=" << console_port_
        << "\r\n[ConfigAuto]\r\nEnderecoLocal=127.0.0.1\r\nPortaUDP="
        << FreePort() << "\r\n[ADOConnection]\r\nConnectionString=" << conninfo
        << "\r\n[Operador]\r\nUsuario=ADMIN\r\nSenha=" << password
        << "\r\n[Leitura]\r\nConexoes=4\r\n";
  }

  // The program on the database of `conninfo`, serving once its schema is
  // up to date; the stand-in point of sale's trigger is then in place.
  std::unique_ptr<Process> Start(const fs::path& home,
                                 const std::string& conninfo,
                                 const std::string& database) {
    Settings(home, conninfo);
    auto program = std::make_unique<Process>(
        std::vector<std::string>{"--home", home.string(),
                                 "--schema-update=yes"},
        home / "log", home);
    // Connecting sends no request, so the request log holds only the test's.
    if (!WaitUntil([&] { return CanConnect(port_); }, 90s))
      ADD_FAILURE() << "the program does not listen:\n" << program->Log();
    db::Connection admin(varlo::testing::AdminConninfo(database));
    admin.ExecScript(kPointOfSaleTrigger);
    return program;
  }

  // Stops the program cleanly: the request log's last rows are written.
  static void Stop(Process& program) {
    kill(program.pid(), SIGTERM);
    ASSERT_EQ(program.Wait(60s), 0) << program.Log();
  }

  const unsigned short port_ = FreePort(), console_port_ = FreePort();
};

TEST_F(RequestOrder, ConcurrentRunMatchesTheLoggedOrderRunOneAtATime) {
  const std::string conninfo = DemoDatabase(kDatabase);
  // The replay's database: a copy of the first one as it is now, with the
  // same owner, rights and settings (which a copy does not carry).
  varlo::testing::DropTestDatabase(kReplayDatabase);
  {
    db::Connection admin(varlo::testing::AdminConninfo("postgres"));
    const std::vector<db::Param> names = {db::P(std::string(kDatabase)),
                                          db::P(std::string(kReplayDatabase))};
    const db::Result owner = admin.Exec(
        "SELECT quote_ident(pg_get_userbyid(datdba)) FROM pg_database "
        "WHERE datname = $1",
        {names[0]});
    admin.Exec(std::string("CREATE DATABASE ") + kReplayDatabase +
               " TEMPLATE " + kDatabase + " OWNER " +
               std::string(owner.Text(0, 0)));
    // Copied as they are, catalog row to catalog row.
    admin.Exec(
        "UPDATE pg_database SET datacl = (SELECT datacl FROM pg_database "
        "WHERE datname = $1) WHERE datname = $2",
        names);
    admin.Exec(
        "INSERT INTO pg_db_role_setting (setdatabase, setrole, setconfig) "
        "SELECT b.oid, s.setrole, s.setconfig FROM pg_db_role_setting s "
        "JOIN pg_database a ON a.oid = s.setdatabase, pg_database b "
        "WHERE a.datname = $1 AND b.datname = $2",
        names);
  }
  std::string replay_conninfo = conninfo;
  replay_conninfo.replace(replay_conninfo.rfind(kDatabase),
                          std::string(kDatabase).size(), kReplayDatabase);

  const std::vector<std::vector<Request>> mix = RecordedMix();
  std::vector<const Request*> requests;  // by number
  for (const auto& client : mix)
    for (const Request& r : client) requests.push_back(&r);
  const int total = static_cast<int>(requests.size());

  // 16 devices at once.
  std::vector<std::string> answers(requests.size());
  Window window;
  {
    db::Connection clock(varlo::testing::AdminConninfo(kDatabase));
    // Moments shown to the second: none of the demo's is in the run's
    // second.
    std::this_thread::sleep_for(1100ms);
    window.from = LocalNow(clock);
    varlo::testing::TempDir home;
    auto program = Start(home.path(), conninfo, kDatabase);
    std::vector<std::thread> devices;
    for (int c = 0; c < kClients; ++c) {
      devices.emplace_back([&, c] {
        for (int n = 0; n < kRequestsPerClient; ++n) {
          const int number = c * kRequestsPerClient + n;
          answers[static_cast<std::size_t>(number)] =
              Send(port_, *requests[static_cast<std::size_t>(number)], number);
        }
      });
    }
    for (std::thread& d : devices) d.join();
    Stop(*program);
    window.to = LocalNow(clock);
  }
  const std::vector<int> order =
      LoggedOrder(varlo::testing::AdminConninfo(kDatabase));
  ASSERT_EQ(static_cast<int>(order.size()), total);
  {
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < total; ++i)
      ASSERT_EQ(sorted[static_cast<std::size_t>(i)], i);
  }
  // The mix did interleave the devices: the log is not client after client.
  int switches = 0;
  for (std::size_t i = 1; i < order.size(); ++i)
    switches +=
        order[i] / kRequestsPerClient != order[i - 1] / kRequestsPerClient;
  EXPECT_GT(switches, total / 4);

  // The same requests one at a time, in the logged order.
  std::vector<std::string> replayed(requests.size());
  Window replay_window;
  {
    db::Connection clock(varlo::testing::AdminConninfo(kReplayDatabase));
    replay_window.from = LocalNow(clock);
    varlo::testing::TempDir home;
    auto program = Start(home.path(), replay_conninfo, kReplayDatabase);
    for (int number : order)
      replayed[static_cast<std::size_t>(number)] =
          Send(port_, *requests[static_cast<std::size_t>(number)], number);
    Stop(*program);
    replay_window.to = LocalNow(clock);
  }
  EXPECT_EQ(LoggedDescriptions(varlo::testing::AdminConninfo(kReplayDatabase)),
            LoggedDescriptions(varlo::testing::AdminConninfo(kDatabase)));

  int differing = 0;
  for (int number : order) {
    const auto i = static_cast<std::size_t>(number);
    const std::string ours = Masked(answers[i], window);
    const std::string theirs = Masked(replayed[i], replay_window);
    if (ours != theirs && ++differing <= 40) {
      ADD_FAILURE() << "request " << number << " " << requests[i]->target
                    << " answered\n  " << ours.substr(0, 600)
                    << "\nrun one at a time it answers\n  "
                    << theirs.substr(0, 600);
    }
  }
  EXPECT_EQ(differing, 0) << "answers differ from the one-at-a-time run";

  const auto rows = Rows(varlo::testing::AdminConninfo(kDatabase), window);
  const auto replay_rows =
      Rows(varlo::testing::AdminConninfo(kReplayDatabase), replay_window);
  ASSERT_EQ(rows.size(), replay_rows.size());
  for (const auto& [table, list] : rows) {
    const std::vector<std::string>& other = replay_rows.at(table);
    if (list == other) continue;
    std::vector<std::string> only_ours, only_theirs;
    std::set_difference(list.begin(), list.end(), other.begin(), other.end(),
                        std::back_inserter(only_ours));
    std::set_difference(other.begin(), other.end(), list.begin(), list.end(),
                        std::back_inserter(only_theirs));
    ADD_FAILURE() << table << ": " << only_ours.size()
                  << " row(s) only after the concurrent run, "
                  << only_theirs.size() << " only after the one-at-a-time run"
                  << (only_ours.empty() ? "" : "\n  e.g. " + only_ours[0])
                  << (only_theirs.empty() ? "" : "\n  vs.  " + only_theirs[0]);
  }
  // The mix wrote what it was meant to: orders reached the point of sale.
  db::Connection check(varlo::testing::AdminConninfo(kDatabase));
  EXPECT_GT(std::stoi(std::string(
                check
                    .Exec("SELECT count(*) FROM dbo.\"Remoto_Pedidos\" "
                          "WHERE \"Tipo\" = 0")
                    .Text(0, 0))),
            total / 5);
}

// A load set asked right before an order from another device does not see
// it, and one asked right after does, even when all three wait together in
// the order and run at once.
TEST_F(RequestOrder, LoadSetSeesExactlyTheOrdersBeforeIt) {
  const std::string conninfo = DemoDatabase(kTargetedDatabase);
  varlo::testing::TempDir home;
  auto program = Start(home.path(), conninfo, kTargetedDatabase);

  // The order is held: a first pack waits on a lock of the queue table, and
  // the three requests queue behind it, one after the other.
  db::Connection admin(varlo::testing::AdminConninfo(kTargetedDatabase));
  admin.Exec("BEGIN");
  admin.Exec("LOCK TABLE dbo.\"Remoto_Pedidos\" IN EXCLUSIVE MODE");
  const auto send = [this](Request r, int number) {
    return std::async(std::launch::async, [this, r = std::move(r), number] {
      return Send(port_, r, number);
    });
  };
  const auto logged = [&](int rows) {
    return WaitUntil([&] {
      return LoggedOrder(varlo::testing::AdminConninfo(kTargetedDatabase))
                 .size() == static_cast<std::size_t>(rows);
    });
  };
  // Each request is sent once the one before it waits in the order (the
  // console's metrics show the requests queued or running).
  const auto queued = [&](int requests) {
    return WaitUntil([&] {
      const std::string metrics =
          varlo::testing::SendHttp(console_port_, "GET", "/metrics").body;
      return metrics.find("\nvarlo_request_queue_depth " +
                          std::to_string(requests) + "\n") != std::string::npos;
    });
  };
  auto holder = send(OrderPack(LineId(90, 0), 1, 6, 15, 101, 1), 0);
  ASSERT_TRUE(logged(1)) << "the first pack did not take its turn";
  auto before = send({"GET", "/cg.asp?c=5", ""}, 1);
  ASSERT_TRUE(queued(2));
  // Table 1/2, free and JOAO's (11), goes to JULIANA (16).
  auto order = send(OrderPack(LineId(91, 0), 1, 2, 16, 101, 1), 2);
  ASSERT_TRUE(queued(3));
  auto after = send({"GET", "/cg.asp?c=5", ""}, 3);
  ASSERT_TRUE(queued(4));
  admin.Exec("COMMIT");

  EXPECT_EQ(holder.get(), "200 ok");
  EXPECT_EQ(order.get(), "200 ok");
  const std::string before_answer = before.get();
  const std::string after_answer = after.get();
  Stop(*program);
  ASSERT_EQ(LoggedOrder(varlo::testing::AdminConninfo(kTargetedDatabase)),
            (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(WaiterOf(before_answer, 1, 2), "11") << before_answer;
  EXPECT_EQ(WaiterOf(after_answer, 1, 2), "16") << after_answer;
  // The held pack's table (1/6) went to CARLOS (15) before both.
  EXPECT_EQ(WaiterOf(before_answer, 1, 6), "15") << before_answer;
  EXPECT_EQ(WaiterOf(after_answer, 1, 6), "15") << after_answer;
}

}  // namespace
}  // namespace varlo::app
