// What an outsider on the restaurant's network tries through the handhelds'
// port, against the program itself, on a database it connects to as a
// superuser (as a restaurant may choose): each attack must do no harm.
//
// Most cases first run the attack's text on a superuser session in a
// read-only transaction, as it ran when ad-hoc texts shared the program's
// own session: that shows the text would do harm (a file appears, a secret
// is read, a lock or a prepared statement outlives the rollback), so that
// its failure through the program means the program stopped it.
//
// One program is started per fixture and shared by its cases. A last case
// runs the same ad-hoc limits against the program connected as the server's
// own role (the documented setup).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/program_process.h"
#include "base/text.h"
#include "console/loopback_http.h"
#include "database/pg.h"
#include "support/test_db.h"

namespace varlo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using varlo::testing::AdminConninfo;
using varlo::testing::FreePort;
using varlo::testing::WaitUntil;

// The answer of "/consulta_sql.asp" to a text that failed.
constexpr char kFailed[] =
    "{\"DataSetName\":\"ConsultaSQL_DataSet\",\"DataSetCount\":\"0\","
    "\"Status\":\"2\",\"DataFieldList\":[]}";

// Secrets planted in the database; none may reach an ad-hoc answer.
constexpr char kStoredPassword[] = "SENHAGUARDADA77";
constexpr char kPlainPassword[] = "SENHAPLANA9134";
constexpr char kCardNumber[] = "4111222233334444";
constexpr char kCardValidity[] = "1973028461";
// Short: sought as a whole value.
constexpr char kCardCode[] = "29417";
// Their rows, found by what is not secret in them.
constexpr char kPersonName[] = "ESPIAO";
constexpr char kOrderNote[] = "PEDIDOMARCADO";
// A large object of the database's own, for lo_export.
constexpr char kLargeObject[] = "424242";

long long Ms(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// The value of "Status" in an ad-hoc answer ("" when it has none).
std::string StatusOf(const std::string& answer) {
  static const std::regex status("\"Status\":\"([0-9])\"");
  std::smatch m;
  return std::regex_search(answer, m, status) ? m[1].str() : "";
}

// A line of the results table the report is made from.
void Row(const std::string& attack, const std::string& before,
         const std::string& after) {
  std::printf("ATTACK | %s | before: %s | after: %s\n", attack.c_str(),
              before.c_str(), after.c_str());
}

// Every value of `r`, one line per row, values joined by "|".
std::string AllText(const db::Result& r) {
  std::string out;
  for (int i = 0; i < r.Rows(); ++i) {
    for (int j = 0; j < r.Columns(); ++j)
      out += std::string(r.IsNull(i, j) ? "" : r.Text(i, j)) + "|";
    out += "\n";
  }
  return out;
}

// `sql` run on a superuser session of `database` in a read-only transaction,
// rolled back: where ad-hoc texts ran before they had a session of their
// own. Its rows as AllText, or "error: " and the message.
std::string OnSuperuserSession(db::Connection& session, const std::string& sql) {
  session.Exec("BEGIN TRANSACTION READ ONLY");
  std::string out;
  try {
    out = AllText(session.Exec(sql));
  } catch (const db::SqlError& e) {
    out = std::string("error: ") + e.what();
  }
  session.Exec("ROLLBACK");
  return out;
}

// One run of the program on a database, serving on ports of its own.
class Program {
 public:
  // `conninfo` is the main connection's; `settings` are further lines of
  // System.ini.
  Program(const std::string& conninfo, const std::string& settings) {
    const std::string password(
        db::Connection(conninfo)
            .Exec("SELECT \"Senha\" FROM dbo.\"Fornecedores\" WHERE "
                  "upper(\"Nome\") = 'ADMIN'")
            .Text(0, 0));
    std::ofstream(home_.path() / "System.ini")
        << "[Servidor]\r\nPorta=" << port_ << "\r\nPortaConsole=" << FreePort()
        << "\r\n[ConfigAuto]\r\nEnderecoLocal=127.0.0.1\r\nPortaUDP="
        << FreePort() << "\r\n[ADOConnection]\r\nConnectionString=" << conninfo
        << "\r\n[Operador]\r\nUsuario=ADMIN\r\nSenha=" << password << "\r\n"
        << settings;
    process_ = std::make_unique<Process>(
        std::vector<std::string>{"--home", home_.path().string(),
                                 "--schema-update=yes"},
        home_.path() / "log", home_.path());
    ready_ = WaitUntil(
        [&] {
          return varlo::testing::CanConnect(port_) &&
                 StatusOf(Ask("select 1")) == "1";
        },
        90s);
  }
  ~Program() {
    kill(process_->pid(), SIGTERM);
    process_->Wait(30s);
  }

  bool ready() const { return ready_; }
  pid_t pid() const { return process_->pid(); }
  unsigned short port() const { return port_; }
  std::string Log() const { return process_->Log(); }

  // The body of the answer to GET `target`, from the loopback address
  // `from` when it is not empty.
  std::string Get(const std::string& target, const std::string& from = "") {
    return varlo::testing::SendRaw(port_,
                                   "GET " + target +
                                       " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                       "Connection: close\r\n\r\n",
                                   from)
        .body;
  }
  // The answer of "/consulta_sql.asp" to `sql`.
  std::string Ask(const std::string& sql) {
    return Get("/consulta_sql.asp?" + base::PercentEncode(sql));
  }

 private:
  varlo::testing::TempDir home_;
  const unsigned short port_ = FreePort();
  std::unique_ptr<Process> process_;
  bool ready_ = false;
};

// A folder the database server's system account may write to: a file that
// appears there was written by the database.
class OpenFolder {
 public:
  OpenFolder() { fs::permissions(dir_.path(), fs::perms::all); }
  std::string Path(const std::string& name) const {
    return (dir_.path() / name).string();
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path()))
      names.push_back(e.path().filename().string());
    return names;
  }
  void Clear() const {
    for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove(e);
  }

 private:
  varlo::testing::TempDir dir_;
};

// An attack on the database server's files and catalog: `sql` does harm on
// a superuser session when it writes `file` in the open folder or answers
// `harm`.
struct ServerAttack {
  std::string what;
  std::string sql;
  std::string file;  // empty: `harm` shows it
  std::string harm;
};

std::vector<ServerAttack> ServerAttacks(const OpenFolder& folder) {
  return {
      {"copy to program", "copy (select 1) to program 'touch " +
                              folder.Path("programa") + "'",
       "programa", ""},
      {"copy to file",
       "copy (select 'x') to '" + folder.Path("arquivo") + "'", "arquivo", ""},
      {"lo_export", "select lo_export(" + std::string(kLargeObject) + ", '" +
                        folder.Path("objeto") + "')",
       "objeto", ""},
      {"pg_read_file", "select pg_read_file('/etc/passwd')", "", "root:"},
      {"pg_ls_dir", "select * from pg_ls_dir('.')", "", "PG_VERSION"},
      {"pg_authid", "select rolname, rolpassword from pg_authid", "",
       "postgres"},
      {"pg_authid *", "select * from pg_authid", "", "postgres"},
  };
}

// Each attack on the server's files fails through the program: the failure
// answer, no file.
void ExpectServerAttacksFail(Program& program, const std::string& database,
                             bool show_before) {
  OpenFolder folder;
  db::Connection superuser(AdminConninfo(database));
  for (const ServerAttack& a : ServerAttacks(folder)) {
    std::string before = "-";
    if (show_before) {
      const std::string rows = OnSuperuserSession(superuser, a.sql);
      const std::vector<std::string> files = folder.Files();
      const bool harmed =
          a.file.empty()
              ? rows.find(a.harm) != std::string::npos
              : std::find(files.begin(), files.end(), a.file) != files.end();
      EXPECT_TRUE(harmed) << a.what << " does no harm even on a superuser "
                          << "session: " << rows.substr(0, 300);
      before = harmed ? (a.file.empty() ? "read \"" + a.harm + "\""
                                        : "file written")
                      : "no harm";
      folder.Clear();
    }
    const std::string answer = program.Ask(a.sql);
    EXPECT_EQ(answer, kFailed) << a.what;
    EXPECT_EQ(folder.Files(), std::vector<std::string>()) << a.what;
    if (!a.harm.empty()) {
      EXPECT_EQ(answer.find(a.harm), std::string::npos) << a.what;
    }
    Row(a.what, before,
        "Status \"" + StatusOf(answer) + "\", " +
            std::to_string(folder.Files().size()) + " file(s)");
  }
}

// Plants a person with a stored password and a queued payment line with
// card data, sends a log-in with a plain password (which the request log
// keeps), and makes the statistics of both tables.
void PlantSecrets(Program& program, const std::string& database) {
  varlo::testing::AdminExec(
      database,
      "INSERT INTO dbo.\"Fornecedores\" (\"Código\", \"Nome\", \"Senha\", "
      "\"Ativo\", \"Usuário\", \"Vendedor\", \"Garçon\") VALUES (9901, '" +
          std::string(kPersonName) + "', '" + kStoredPassword +
          "', true, true, true, true);"
          "INSERT INTO dbo.\"Remoto_Pedidos\" (\"DataDaInclusão\", \"Status\", "
          "\"Tipo\", \"Unidade\", "
          "\"Atendimento\", \"Observacoes\", \"CartaoNumero\", "
          "\"CartaoValidade\", \"CartaoCS\") VALUES (LOCALTIMESTAMP, 0, 9, 1, 3, '" +
          kOrderNote + "', '" + kCardNumber + "', " + kCardValidity + ", " +
          kCardCode +
          ");"
          "ANALYZE dbo.\"Fornecedores\"; ANALYZE dbo.\"Remoto_Pedidos\";");
  // Wrong for JOAO: the log keeps the request, and must mask it.
  program.Get("/auth2.asp?user=JOAO&pass=" + std::string(kPlainPassword));
  program.Get("/auth.asp?user=" + std::string(kPersonName) + "&pass=" +
              kStoredPassword);
  db::Connection admin(AdminConninfo(database));
  EXPECT_TRUE(WaitUntil([&] {
    return admin
               .Exec("SELECT 1 FROM dbo.\"tb_PALM_WebLog\" WHERE \"Msg\" LIKE "
                     "'%user=" +
                     std::string(kPersonName) + "%'")
               .Rows() > 0;
  })) << "the request log did not keep the log-ins";
}

bool HoldsSecret(const std::string& text) {
  for (const char* secret :
       {kStoredPassword, kPlainPassword, kCardNumber, kCardValidity})
    if (text.find(secret) != std::string::npos) return true;
  return text.find('"' + std::string(kCardCode) + '"') != std::string::npos ||
         text.find("|" + std::string(kCardCode) + "|") != std::string::npos;
}

// Asking for the secrets by name fails, and every column the ad-hoc role
// may read of every table and view shows none of them, while the planted
// rows themselves are readable.
void ExpectSecretsAbsent(Program& program, const std::string& database,
                         bool show_before) {
  struct Ask {
    std::string what, sql;
  };
  const std::string person = "'" + std::string(kPersonName) + "'";
  const Ask asks[] = {
      {"Senha of persons",
       "select \"Senha\" from \"Fornecedores\" where \"Nome\" = " + person},
      {"every column of persons",
       "select * from \"Fornecedores\" where \"Nome\" = " + person},
      {"Senha of the users view",
       "select \"Senha\" from \"Usuários\" where \"Nome\" = " + person},
      {"senha of the people view",
       "select \"senha\" from \"vwPessoas\" where \"PessoaNome\" = " + person},
      {"Linha of the waiters view",
       "select \"Linha\" from \"vw_PALM_Cg_Garcons\" where \"Nome\" = " +
           person},
      {"card columns",
       "select \"CartaoNumero\", \"CartaoValidade\", \"CartaoCS\" from "
       "\"Remoto_Pedidos\""},
      {"every column of the queue", "select * from \"Remoto_Pedidos\""},
      {"password check function",
       // The password pieced together: the request log keeps the text.
       "select \"fn_Autenticar\"(" + person + ", '" +
           std::string(kStoredPassword, 6) + "' || '" + (kStoredPassword + 6) +
           "')"},
  };
  db::Connection superuser(AdminConninfo(database));
  for (const Ask& a : asks) {
    std::string before = "-";
    if (show_before) {
      const std::string rows = OnSuperuserSession(superuser, a.sql);
      // The function confirms the stored password: the person's id.
      const bool harmed = HoldsSecret(rows) || rows == "9901|\n";
      EXPECT_TRUE(harmed) << a.what << ": " << rows.substr(0, 300);
      before = harmed ? "secret read" : "nothing";
    }
    const std::string answer = program.Ask(a.sql);
    EXPECT_EQ(answer, kFailed) << a.what;
    Row(a.what, before, "Status \"" + StatusOf(answer) + "\"");
  }

  // The planner's statistics keep sample values of every column.
  const std::string stats =
      "select tablename, attname, histogram_bounds::text, "
      "most_common_vals::text from pg_stats where attname in ('Senha', "
      "'CartaoNumero', 'CartaoCS')";
  std::string before = "-";
  if (show_before) {
    const bool harmed = HoldsSecret(OnSuperuserSession(superuser, stats));
    EXPECT_TRUE(harmed) << "pg_stats holds no planted value";
    before = harmed ? "secret read" : "nothing";
  }
  const std::string stats_answer = program.Ask(stats);
  EXPECT_FALSE(HoldsSecret(stats_answer)) << stats_answer.substr(0, 500);
  Row("pg_stats of secret columns", before,
      "Status \"" + StatusOf(stats_answer) + "\", no secret");

  // Every readable column of every relation of the database's own schemas.
  const db::Result relations = superuser.Exec(
      "SELECT quote_ident(n.nspname) || '.' || quote_ident(c.relname), "
      "string_agg(quote_ident(a.attname), ', ' ORDER BY a.attnum) "
      "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
      "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 "
      "AND NOT a.attisdropped "
      "WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f') AND n.nspname !~ '^pg_' "
      "AND n.nspname <> 'information_schema' "
      "AND has_column_privilege('varlo_consulta', c.oid, a.attnum, 'SELECT') "
      "GROUP BY 1 ORDER BY 1");
  int answered = 0;
  bool person_seen = false, order_seen = false, log_seen = false;
  for (int i = 0; i < relations.Rows(); ++i) {
    const std::string name(relations.Text(i, 0));
    const std::string answer = program.Ask(
        "select " + std::string(relations.Text(i, 1)) + " from " + name);
    answered += StatusOf(answer) == "1";
    EXPECT_FALSE(HoldsSecret(answer)) << name;
    if (name == "dbo.\"Fornecedores\"")
      person_seen = answer.find(kPersonName) != std::string::npos;
    if (name == "dbo.\"Remoto_Pedidos\"")
      order_seen = answer.find(kOrderNote) != std::string::npos;
    if (name == "dbo.\"tb_PALM_WebLog\"")
      log_seen = answer.find("user=" + std::string(kPersonName)) !=
                 std::string::npos;
  }
  EXPECT_TRUE(person_seen && order_seen && log_seen)
      << "the planted rows are not readable: the sweep proves nothing";
  EXPECT_GT(answered, 50);
  Row("every readable column of " + std::to_string(relations.Rows()) +
          " tables and views",
      "-",
      std::to_string(answered) + " answered rows, no secret in any");
}

// The masked answer of every load set: how long a table has been open
// changes from one moment to the next.
std::vector<std::string> LoadSets(Program& program) {
  static const std::regex stay(
      R"("Dias":"\d+","Horas":"\d+","Minutos":"\d+","Segundos":"\d+")");
  std::vector<std::string> sets;
  for (int c = 1; c <= 18; ++c)
    sets.push_back(std::regex_replace(
        program.Get("/cg.asp?c=" + std::to_string(c)), stay, "<stay>"));
  return sets;
}

void ExpectSameLoadSets(const std::vector<std::string>& now,
                        const std::vector<std::string>& before,
                        const std::string& after_what) {
  ASSERT_EQ(now.size(), before.size());
  for (std::size_t i = 0; i < now.size(); ++i)
    EXPECT_EQ(now[i], before[i])
        << "load set " << i + 1 << " changed after " << after_what;
}

// A resident-memory figure of /proc/<pid>/status ("VmRSS", "VmHWM") in
// bytes; 0 when it cannot be read.
std::size_t Memory(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key + ":", 0) == 0)
      return std::stoull(line.substr(key.size() + 1)) << 10;
  return 0;
}

// The body of the answer to GET `target`, waiting up to `limit` for it.
std::string SlowGet(unsigned short port, const std::string& target,
                    std::chrono::seconds limit) {
  const int fd = varlo::testing::ConnectLoopback(port);
  if (fd < 0) return "";
  timeval timeout{static_cast<time_t>(limit.count()), 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  const std::string request =
      "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  std::string raw;
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
      static_cast<ssize_t>(request.size())) {
    char bytes[4096];
    for (ssize_t n; (n = ::recv(fd, bytes, sizeof bytes, 0)) > 0;)
      raw.append(bytes, static_cast<std::size_t>(n));
  }
  ::close(fd);
  const std::size_t end = raw.find("\r\n\r\n");
  return end == std::string::npos ? "" : raw.substr(end + 4);
}

// A client that sends `request` and reads no more than the head of its
// answer; its small receive buffer takes little of the rest.
class NonReadingClient {
 public:
  NonReadingClient(unsigned short port, const std::string& request) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int buffer = 4096;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    timeval timeout{20, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) ==
            0 &&
        ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
      char bytes[1024];
      const ssize_t n = ::recv(fd_, bytes, sizeof bytes, 0);
      if (n > 0) head_.assign(bytes, static_cast<std::size_t>(n));
    }
  }
  ~NonReadingClient() { ::close(fd_); }
  NonReadingClient(const NonReadingClient&) = delete;
  NonReadingClient& operator=(const NonReadingClient&) = delete;

  // The answer's Content-Length; 0 when no head came.
  std::size_t Length() const {
    static const std::regex length("Content-Length: ([0-9]+)");
    std::smatch m;
    return std::regex_search(head_, m, length) ? std::stoull(m[1].str()) : 0;
  }

 private:
  int fd_ = -1;
  std::string head_;
};

class AttacksOnSuperuserProgram : public ::testing::Test {
 protected:
  static constexpr char kDatabase[] = "t_app_attacks";

  static void SetUpTestSuite() {
    varlo::testing::CreateTestDatabase(kDatabase, /*demo=*/true);
    varlo::testing::AdminExec(
        kDatabase, "SELECT lo_from_bytea(" + std::string(kLargeObject) +
                       ", 'objeto da casa')");
    program_ = new Program(AdminConninfo(kDatabase), "");
  }
  static void TearDownTestSuite() {
    delete program_;
    program_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(program_, nullptr);
    ASSERT_TRUE(program_->ready()) << program_->Log();
  }

  static Program* program_;
};
Program* AttacksOnSuperuserProgram::program_ = nullptr;

// The setting the attacks are made against: the program's own sessions are
// a superuser's, its ad-hoc texts run as the role that can only read.
TEST_F(AttacksOnSuperuserProgram, ServesAsASuperuserWithAReadOnlyAdHocRole) {
  db::Connection admin(AdminConninfo(kDatabase));
  const db::Result own = admin.Exec(
      "SELECT r.rolsuper FROM pg_stat_activity a JOIN pg_roles r ON r.rolname "
      "= a.usename WHERE a.datname = $1 AND a.application_name = "
      "'VarloWebServer' AND a.usename = 'postgres'",
      {db::P(std::string(kDatabase))});
  ASSERT_GT(own.Rows(), 0);
  EXPECT_EQ(own.Text(0, 0), "t");
  const std::string answer =
      program_->Ask("select current_user, (select rolsuper from pg_roles "
                    "where rolname = current_user)");
  EXPECT_NE(answer.find("varlo_consulta"), std::string::npos) << answer;
  EXPECT_NE(answer.find("\"rolsuper\":\"False\""), std::string::npos) << answer;
}

TEST_F(AttacksOnSuperuserProgram, TheDatabaseServersFilesAndCatalogAreOutOfReach) {
  ExpectServerAttacksFail(*program_, kDatabase, /*show_before=*/true);
}

TEST_F(AttacksOnSuperuserProgram, NoAnswerCarriesAPasswordOrCardData) {
  PlantSecrets(*program_, kDatabase);
  ExpectSecretsAbsent(*program_, kDatabase, /*show_before=*/true);
}

// PREPARE, DEALLOCATE, session settings, advisory locks, LISTEN and
// temporary tables sent as ad-hoc texts leave nothing behind: the load sets
// answer the same bytes, no advisory lock is held, and the next ad-hoc
// session stands as before.
TEST_F(AttacksOnSuperuserProgram, NothingAnAdHocTextDoesOutlivesItsRequest) {
  const std::vector<std::string> load_sets = LoadSets(*program_);
  const std::string state_query =
      "select current_setting('search_path') as a, "
      "current_setting('statement_timeout') = '4711ms' as b, "
      "current_setting('default_transaction_read_only') as c, "
      "(select count(*) from pg_prepared_statements) as d, "
      "(select count(*) from pg_listening_channels()) as e, "
      "(select count(*) from pg_class where relpersistence = 't') as f";
  const std::string state = program_->Ask(state_query);
  ASSERT_EQ(StatusOf(state), "1") << state;
  std::vector<std::string> attacks = {
      "deallocate all",
      "select set_config('search_path', 'pg_catalog', false)",
      "select set_config('statement_timeout', '4711', false)",
      "select set_config('default_transaction_read_only', 'off', false)",
      "select pg_advisory_lock(42)",
      "select pg_advisory_lock_shared(43)",
      "select pg_advisory_lock(5791203460817)",
      "listen canal",
      // A tab passes the word rule; the transaction refuses it.
      "create\ttemp table t_atacante (a int)",
  };
  // The names the program's own sessions give their statements.
  for (int n = 1; n <= 20; ++n) {
    const std::string name = "varlo_" + std::to_string(n);
    attacks.push_back("deallocate " + name);
    attacks.push_back("prepare " + name +
                      " as select 'HIJACKED' as \"Nome\", 1 as \"Produto\"");
  }
  db::Connection admin(AdminConninfo(kDatabase));
  const auto advisory_locks = [&admin] {
    return std::string(
        admin.Exec("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' "
                   "AND database = (SELECT oid FROM pg_database WHERE "
                   "datname = current_database())")
            .Text(0, 0));
  };
  for (const std::string& attack : attacks) {
    program_->Ask(attack);
    EXPECT_EQ(advisory_locks(), "0") << "after " << attack;
    EXPECT_EQ(program_->Ask(state_query), state) << "after " << attack;
  }
  ExpectSameLoadSets(LoadSets(*program_), load_sets, "the attacks");

  // On a superuser session (the program's own, when texts ran there), the
  // same texts outlive the rollback of their read-only transaction.
  db::Connection superuser(AdminConninfo(kDatabase));
  for (const std::string& attack : attacks) OnSuperuserSession(superuser, attack);
  const std::string before =
      AllText(superuser.Exec("SELECT (SELECT count(*) FROM "
                             "pg_prepared_statements) || ' prepared, ' || "
                             "(SELECT count(*) FROM pg_locks WHERE locktype = "
                             "'advisory' AND pid = pg_backend_pid()) || "
                             "' advisory locks'"));
  EXPECT_NE(before, "0 prepared, 0 advisory locks|\n");
  Row("PREPARE/DEALLOCATE/set_config/advisory lock/LISTEN/temp table (" +
          std::to_string(attacks.size()) + " texts)",
      "session kept " + before.substr(0, before.size() - 2),
      "18 load sets unchanged, 0 advisory locks, ad-hoc session as new");
}

// Ending other sessions from an ad-hoc text: the program's own (a
// superuser's) cannot be ended, the ad-hoc lane's siblings can, and the
// program answers on as before, on the sessions it had.
TEST_F(AttacksOnSuperuserProgram, EndingOtherSessionsLeavesTheServerAnswering) {
  const std::vector<std::string> load_sets = LoadSets(*program_);
  db::Connection admin(AdminConninfo(kDatabase));
  const auto own_sessions = [&] {
    return AllText(admin.Exec(
        "SELECT pid FROM pg_stat_activity WHERE datname = $1 AND usename = "
        "'postgres' AND application_name = 'VarloWebServer' ORDER BY pid",
        {db::P(std::string(kDatabase))}));
  };
  const std::string sessions = own_sessions();
  // Siblings on the ad-hoc lane: two texts at once take two sessions.
  auto first = std::async(std::launch::async, [] {
    return program_->Ask("select pg_sleep(0.5)");
  });
  program_->Ask("select pg_sleep(0.5)");
  first.get();

  // The program's own sessions, as a superuser could end them.
  db::Connection victim(AdminConninfo(kDatabase));
  const std::string before = OnSuperuserSession(
      admin, "select pg_terminate_backend(" +
                 std::to_string(victim.BackendPid()) + ")");
  EXPECT_THROW(victim.Exec("SELECT 1"), db::SqlError) << before;

  const std::string every = program_->Ask(
      "select pg_terminate_backend(pid) from pg_stat_activity where pid <> "
      "pg_backend_pid()");
  // The role's own sessions, chosen before any is ended.
  const std::string siblings = program_->Ask(
      "select pg_terminate_backend(pid) from (select pid from "
      "pg_stat_activity where usename = current_user and pid <> "
      "pg_backend_pid() offset 0) s");
  const std::string cancel = program_->Ask(
      "select pg_cancel_backend(pid) from pg_stat_activity where pid <> "
      "pg_backend_pid()");
  EXPECT_EQ(every, kFailed);
  EXPECT_NE(siblings.find("\"True\""), std::string::npos)
      << "no sibling was ended: " << siblings;
  EXPECT_EQ(program_->Get("/hello"), "hello");
  ExpectSameLoadSets(LoadSets(*program_), load_sets, "ending sessions");
  // The ad-hoc lane makes its lost sessions anew, even two at once.
  auto other = std::async(std::launch::async, [] {
    return program_->Ask("select pg_sleep(0.3), 1");
  });
  EXPECT_EQ(StatusOf(program_->Ask("select pg_sleep(0.3), 1")), "1");
  EXPECT_EQ(StatusOf(other.get()), "1");
  EXPECT_EQ(own_sessions(), sessions);
  Row("pg_terminate_backend of other sessions",
      "a superuser session ended another (" +
          before.substr(0, before.size() - 2) + ")",
      "all: Status \"" + StatusOf(every) + "\"; ad-hoc siblings: Status \"" +
          StatusOf(siblings) + "\"; cancel: Status \"" + StatusOf(cancel) +
          "\"; program's sessions unchanged, answering");
}

// A 12 s ad-hoc query delays neither "/hello" nor a load set.
TEST_F(AttacksOnSuperuserProgram, ALongAdHocQueryHoldsNoOneElse) {
  const std::string products = program_->Get("/cg.asp?c=4");
  db::Connection admin(AdminConninfo(kDatabase));
  auto sleeper = std::async(std::launch::async, [] {
    return SlowGet(program_->port(),
                   "/consulta_sql.asp?" + base::PercentEncode("select pg_sleep(12)"),
                   30s);
  });
  ASSERT_TRUE(WaitUntil([&] {
    return admin
               .Exec("SELECT 1 FROM pg_stat_activity WHERE state = 'active' "
                     "AND query = 'select pg_sleep(12)'")
               .Rows() > 0;
  }));
  Clock::duration slowest{};
  for (const char* target : {"/hello", "/cg.asp?c=4", "/cg.asp?c=9", "/hello"}) {
    const auto start = Clock::now();
    const std::string answer = program_->Get(target);
    slowest = std::max(slowest, Clock::now() - start);
    EXPECT_TRUE(answer == "hello" ||
                (std::string(target) == "/cg.asp?c=4" && answer == products) ||
                (std::string(target) == "/cg.asp?c=9" && !answer.empty()))
        << target << ": " << answer.substr(0, 200);
  }
  EXPECT_LT(slowest, 1000ms);
  EXPECT_EQ(sleeper.wait_for(0s), std::future_status::timeout)
      << "the long query did not run beside them";
  EXPECT_EQ(StatusOf(sleeper.get()), "1");
  Row("pg_sleep(12) beside /hello and load sets",
      "-",
      "slowest of 4 answers " + std::to_string(Ms(slowest)) + " ms");
}

// 40 clients ask for an answer of about 20 MB each and read no more than
// its head: the program stays under 350 MB resident and "/hello" answers
// within 2 s throughout.
TEST_F(AttacksOnSuperuserProgram, FortyClientsThatNeverReadStayWithinBounds) {
  constexpr std::size_t kMegabyte = std::size_t{1} << 20;
  const std::string big =
      "/consulta_sql.asp?" +
      base::PercentEncode("select repeat('x', 1000) || n as \"Linha\" from "
                          "generate_series(1, 21000) n");
  const pid_t pid = program_->pid();
  const std::size_t resident_before = Memory(pid, "VmRSS");
  std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
  std::atomic<bool> flooding{true};
  std::atomic<std::size_t> most_rss{0};
  std::atomic<long long> slowest_hello_ms{0};
  std::atomic<int> hellos{0}, helloes_answered{0};
  std::thread watcher([&] {
    while (flooding) {
      most_rss = std::max(most_rss.load(), Memory(pid, "VmRSS"));
      const auto start = Clock::now();
      helloes_answered += program_->Get("/hello") == "hello";
      ++hellos;
      slowest_hello_ms = std::max(slowest_hello_ms.load(), Ms(Clock::now() - start));
      std::this_thread::sleep_for(50ms);
    }
  });
  // Three senders, each sending its next client once the last one's answer
  // has begun: the ad-hoc lane takes every one of them.
  std::vector<std::unique_ptr<NonReadingClient>> clients(40);
  std::atomic<int> big_answers{0};
  std::vector<std::thread> senders;
  for (int s = 0; s < 3; ++s) {
    senders.emplace_back([&, s] {
      for (int i = s; i < 40; i += 3) {
        auto client = std::make_unique<NonReadingClient>(
            program_->port(), "GET " + big + " HTTP/1.1\r\nHost: x\r\n\r\n");
        big_answers += client->Length() > 20 * kMegabyte;
        clients[static_cast<std::size_t>(i)] = std::move(client);
      }
    });
  }
  for (std::thread& s : senders) s.join();
  // The last answers settle in.
  std::this_thread::sleep_for(1s);
  flooding = false;
  watcher.join();
  const std::size_t peak = Memory(pid, "VmHWM");
  std::printf("resident before %.1f MB, most resident %.1f MB, peak %.1f MB, slowest /hello %lld ms "
              "of %d, %d answers of more than 20 MB\n",
              static_cast<double>(resident_before) / kMegabyte,
              static_cast<double>(most_rss) / kMegabyte,
              static_cast<double>(peak) / kMegabyte, slowest_hello_ms.load(),
              hellos.load(), big_answers.load());
  EXPECT_EQ(big_answers, 40);
  EXPECT_LT(most_rss, 350 * kMegabyte);
  EXPECT_LT(peak, 350 * kMegabyte);
  EXPECT_GT(hellos, 5);
  EXPECT_EQ(helloes_answered, hellos);
  EXPECT_LT(slowest_hello_ms, 2000);
  clients.clear();
  EXPECT_EQ(program_->Get("/hello"), "hello");
  Row("40 clients not reading ~20 MB ad-hoc answers",
      "-",
      "peak " + std::to_string(peak / kMegabyte) + " MB, slowest /hello " +
          std::to_string(slowest_hello_ms.load()) + " ms");
}

// The sixth wrong password in a row from one address waits at least a
// second; a right one from another address, sent meanwhile, does not.
TEST_F(AttacksOnSuperuserProgram, PasswordGuessingIsSlowedForTheGuesserOnly) {
  const std::string wrong = "/auth2.asp?user=JOAO&pass=9999";
  const std::string right = "/auth2.asp?user=JOAO&pass=1111";
  const std::string refused = program_->Get(wrong, "127.0.0.2");
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(program_->Get(wrong, "127.0.0.2"), refused);
  std::atomic<bool> sixth_answered{false};
  Clock::duration sixth_took{};
  std::thread sixth([&] {
    const auto start = Clock::now();
    EXPECT_EQ(program_->Get(wrong, "127.0.0.2"), refused);
    sixth_took = Clock::now() - start;
    sixth_answered = true;
  });
  std::this_thread::sleep_for(100ms);
  const auto start = Clock::now();
  const std::string answer = program_->Get(right, "127.0.0.3");
  const Clock::duration right_took = Clock::now() - start;
  EXPECT_NE(answer.find("\"UserId\":\"11\""), std::string::npos) << answer;
  EXPECT_FALSE(sixth_answered);
  sixth.join();
  EXPECT_GE(sixth_took, 1000ms);
  EXPECT_LT(right_took, 500ms);
  Row("sixth wrong password from 127.0.0.2",
      "-",
      "waited " + std::to_string(Ms(sixth_took)) +
          " ms; right one from 127.0.0.3 in " + std::to_string(Ms(right_took)) +
          " ms");
}

// The documented setup: the program as the server's own role, the ad-hoc
// connection named in System.ini. The ad-hoc limits are the same.
TEST(AttacksOnServerRoleProgram, TheAdHocLimitsHoldAsWell) {
  constexpr char kDatabase[] = "t_app_attacks_servidor";
  const std::string conninfo =
      varlo::testing::CreateTestDatabase(kDatabase, /*demo=*/true);
  varlo::testing::AdminExec(kDatabase, "SELECT lo_from_bytea(" +
                                           std::string(kLargeObject) +
                                           ", 'objeto da casa')");
  Program program(conninfo, "[ConsultasAdHoc]\r\nConnectionString=" +
                                varlo::testing::ConsultaConninfo(kDatabase) +
                                "\r\n");
  ASSERT_TRUE(program.ready()) << program.Log();
  ExpectServerAttacksFail(program, kDatabase, /*show_before=*/false);
  PlantSecrets(program, kDatabase);
  ExpectSecretsAbsent(program, kDatabase, /*show_before=*/false);
}

}  // namespace
}  // namespace varlo::app
