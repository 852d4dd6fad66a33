#include "database/pg.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>
#include <thread>

#include "support/private_cluster.h"
#include "support/test_db.h"

namespace varlo::db {
namespace {

class PgTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    conninfo_ = new std::string(varlo::testing::CreateTestDatabase("t_database_pg"));
  }
  static std::string* conninfo_;
};
std::string* PgTest::conninfo_ = nullptr;

TEST_F(PgTest, BoundParametersTravelUnchanged) {
  Connection c(*conninfo_);
  const Result r = c.Exec("SELECT $1::text AS a, $2::int + 1 AS b, $3::text IS NULL AS c",
                          {P("O'Brien; DROP TABLE x --"), P(41), P(std::nullopt)});
  ASSERT_EQ(r.Rows(), 1);
  EXPECT_EQ(r.Text(0, 0), "O'Brien; DROP TABLE x --");
  EXPECT_EQ(r.Text(0, 1), "42");
  EXPECT_EQ(r.Text(0, 2), "t");
  EXPECT_EQ(r.ColumnIndex("b"), 1);
  EXPECT_EQ(r.ColumnIndex("z"), -1);
}

TEST_F(PgTest, FailureCarriesSqlstateAndStatement) {
  Connection c(*conninfo_);
  try {
    c.Exec("SELECT * FROM \"Nada\"");
    FAIL() << "no error";
  } catch (const SqlError& e) {
    EXPECT_EQ(e.sqlstate(), "42P01");
    EXPECT_EQ(e.query(), "SELECT * FROM \"Nada\"");
    EXPECT_FALSE(e.IsConnectionLoss());
  }
  EXPECT_EQ(c.Exec("SELECT 1").Text(0, 0), "1");
}

TEST_F(PgTest, TransactionRollsBackUnlessCommitted) {
  Connection c(*conninfo_);
  c.Exec("CREATE TABLE IF NOT EXISTS tx_probe (v int)");
  c.Exec("DELETE FROM tx_probe");
  {
    Transaction t(c);
    c.Exec("INSERT INTO tx_probe VALUES (1)");
  }
  {
    Transaction t(c);
    c.Exec("INSERT INTO tx_probe VALUES (2)");
    t.Commit();
  }
  EXPECT_EQ(c.Exec("SELECT string_agg(v::text, ',') FROM tx_probe").Text(0, 0), "2");
}

TEST_F(PgTest, ScriptReportsFirstFailureAndConnectionStaysUsable) {
  Connection c(*conninfo_);
  std::vector<std::string> notices;
  c.SetNoticeHandler([&](std::string_view m) { notices.emplace_back(m); });
  EXPECT_THROW(c.ExecScript("DO $$BEGIN RAISE NOTICE 'um'; END$$; SELECT 1/0; SELECT 2"),
               SqlError);
  EXPECT_EQ(notices, std::vector<std::string>{"um"});
  EXPECT_EQ(c.Exec("SELECT 3").Text(0, 0), "3");
}

// Rows come one at a time, each a result of its own; the closing result
// holds the columns. A failure after some rows, or a handler that throws,
// leaves the connection usable.
TEST_F(PgTest, RowsComeOneAtATimeAndFailuresLeaveTheConnectionUsable) {
  Connection c(*conninfo_);
  std::vector<std::string> seen;
  const auto collect = [&seen](const Result& row) {
    ASSERT_EQ(row.Rows(), 1);
    seen.emplace_back(row.Text(0, 0));
  };
  const Result closing =
      c.ExecRows("SELECT n::text AS a FROM generate_series(1, 3) n", collect);
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(closing.Rows(), 0);
  ASSERT_EQ(closing.Columns(), 1);
  EXPECT_EQ(closing.ColumnName(0), "a");
  EXPECT_EQ(c.ExecRows("SELECT 1 WHERE false", collect).Columns(), 1);
  EXPECT_EQ(c.ExecRows("SET search_path TO public", collect).Columns(), 0);

  seen.clear();
  try {
    c.ExecRows("SELECT (10 / (3 - n))::text FROM generate_series(1, 5) n",
               collect);
    ADD_FAILURE() << "the division by zero was not reported";
  } catch (const SqlError& e) {
    EXPECT_EQ(e.sqlstate(), "22012");
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"5", "10"}));
  EXPECT_EQ(c.Exec("SELECT 3").Text(0, 0), "3");

  EXPECT_THROW(c.ExecRows("SELECT 1; SELECT 2", collect), SqlError)
      << "one statement only";
  int handed = 0;
  EXPECT_THROW(c.ExecRows("SELECT generate_series(1, 50)",
                          [&handed](const Result&) {
                            ++handed;
                            throw std::length_error("too long");
                          }),
               std::length_error);
  EXPECT_EQ(handed, 1);
  EXPECT_FALSE(c.InTransaction());
  EXPECT_EQ(c.Exec("SELECT 4").Text(0, 0), "4");
}

// The keepalive settings of the connection's socket as the system holds
// them.
struct SocketKeepalives {
  int on = -1, idle = -1, interval = -1, count = -1, user_timeout_ms = -1;
  bool operator==(const SocketKeepalives&) const = default;
};

SocketKeepalives KeepalivesOf(const Connection& c) {
  const int fd = PQsocket(c.handle());
  SocketKeepalives k;
  const auto get = [fd](int level, int name, int& out) {
    socklen_t len = sizeof out;
    if (getsockopt(fd, level, name, &out, &len) != 0) out = -2;
  };
  get(SOL_SOCKET, SO_KEEPALIVE, k.on);
  get(IPPROTO_TCP, TCP_KEEPIDLE, k.idle);
  get(IPPROTO_TCP, TCP_KEEPINTVL, k.interval);
  get(IPPROTO_TCP, TCP_KEEPCNT, k.count);
  get(IPPROTO_TCP, TCP_USER_TIMEOUT, k.user_timeout_ms);
  return k;
}

std::ostream& operator<<(std::ostream& out, const SocketKeepalives& k) {
  return out << "on " << k.on << " idle " << k.idle << " interval "
             << k.interval << " count " << k.count << " user timeout "
             << k.user_timeout_ms;
}

TEST_F(PgTest, KeepalivesReachTheSocketAndTheConnectionStringWins) {
  struct Case {
    const char* name;
    std::optional<Keepalives> keepalives;
    std::string in_string;  // appended to the connection string
    SocketKeepalives want;
  } cases[] = {
      {"defaults", Keepalives{}, "", {1, 10, 3, 3, 15000}},
      {"settings", Keepalives{20, 5, 4, 30}, "", {1, 20, 5, 4, 30000}},
      {"string wins",
       Keepalives{},
       " keepalives_idle=42 tcp_user_timeout=7000",
       {1, 42, 3, 3, 7000}},
      {"string turns them off", Keepalives{}, " keepalives=0", {0}},
  };
  for (const Case& c : cases) {
    ConnectOptions options;
    options.keepalives = c.keepalives;
    Connection conn(*conninfo_ + c.in_string, options);
    SocketKeepalives got = KeepalivesOf(conn);
    // With keepalives off the timing is the system's: only "off" counts.
    if (c.want.on == 0) got = {got.on};
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_EQ(conn.Exec("SELECT 1").Text(0, 0), "1") << c.name;
  }
  // Without the option nothing bounds a dead link's wait.
  Connection plain(*conninfo_);
  EXPECT_EQ(KeepalivesOf(plain).user_timeout_ms, 0);
}

// Takes the loopback interface of this process's network namespace up or
// down; false when the system refuses.
bool SetLoopback(bool up) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq req{};
  std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ioctl(fd, SIOCGIFFLAGS, &req) == 0;
  if (ok) {
    if (up)
      req.ifr_flags |= IFF_UP;
    else
      req.ifr_flags &= ~IFF_UP;
    ok = ioctl(fd, SIOCSIFFLAGS, &req) == 0;
  }
  close(fd);
  return ok;
}

// In a network namespace of its own (this process must be a child of the
// test): a private cluster serves over the loopback, a statement runs, the
// loopback goes down so that everything sent either way is lost, as with a
// pulled cable, and the next statement runs. The exit status tells what
// happened: 0 it failed as a lost connection, 1 it succeeded, 2 the set-up
// failed, 3 this user may not make a network namespace.
[[noreturn]] void DeadLinkInOwnNamespace() {
  int verdict = 2;
  try {
    if (unshare(CLONE_NEWNET) != 0) std::_Exit(3);
    if (!SetLoopback(true))
      throw std::runtime_error(std::string("loopback up: ") +
                               std::strerror(errno));
    varlo::testing::PrivateCluster cluster(5432);
    ConnectOptions options;
    options.keepalives = Keepalives{10, 3, 3, 2};
    // A bare cluster: no point-of-sale database, so no server role yet;
    // its superuser is the only one to connect as.
    Connection c(cluster.AdminConninfo(), options);
    c.Exec("SELECT 1");
    if (!SetLoopback(false)) throw std::runtime_error("loopback down");
    // Should the statement wait on regardless, the link comes back after a
    // minute, the statement succeeds, and the cluster can still be stopped.
    std::thread restore([] {
      std::this_thread::sleep_for(std::chrono::seconds(60));
      SetLoopback(true);
    });
    restore.detach();
    try {
      c.Exec("SELECT 1");
      verdict = 1;
    } catch (const SqlError& e) {
      std::cerr << "dead link: " << e.what() << "\n";
      verdict = e.IsConnectionLoss() ? 0 : 2;
    }
    SetLoopback(true);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
  }
  std::_Exit(verdict);
}

TEST(PgDeadLink, AStatementOnADeadLinkFailsInsteadOfWaiting) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) DeadLinkInOwnNamespace();
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3)
    GTEST_SKIP() << "a network namespace of its own needs root";
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << (WEXITSTATUS(status) == 1 ? "the statement waited for the link"
                                   : "the dead link could not be set up");
}

// The texts of the statements the session holds prepared, sorted.
std::string PreparedTexts(Connection& c) {
  return std::string(
      c.Exec("SELECT COALESCE(string_agg(statement, '|' ORDER BY statement), "
             "'') FROM pg_prepared_statements")
          .Text(0, 0));
}

TEST_F(PgTest, StatementIsPreparedOnceAndRunsWithBoundParameters) {
  Connection c(*conninfo_);
  const Statement twice("SELECT $1::int * 2 AS v");
  for (int i : {1, 2, 3}) {
    const Result r = c.Exec(twice, {P(i)});
    EXPECT_EQ(r.Text(0, 0), std::to_string(2 * i));
    EXPECT_EQ(r.ColumnName(0), "v");
  }
  EXPECT_EQ(PreparedTexts(c), "SELECT $1::int * 2 AS v");
  EXPECT_EQ(c.PreparedCount(), 1u);
  // A copy is the same statement; a second connection prepares its own.
  const Statement copy = twice;
  EXPECT_EQ(c.Exec(copy, {P(5)}).Text(0, 0), "10");
  EXPECT_EQ(c.PreparedCount(), 1u);
  Connection other(*conninfo_);
  EXPECT_EQ(other.Exec(twice, {P(6)}).Text(0, 0), "12");
  EXPECT_EQ(PreparedTexts(other), "SELECT $1::int * 2 AS v");
}

TEST_F(PgTest, StatementFailuresCarrySqlstateAndText) {
  Connection c(*conninfo_);
  const Statement broken("SELECT * FROM \"Nada\"");
  try {
    c.Exec(broken);
    FAIL() << "no error";
  } catch (const SqlError& e) {
    EXPECT_EQ(e.sqlstate(), "42P01");
    EXPECT_EQ(e.query(), "SELECT * FROM \"Nada\"");
  }
  const Statement division("SELECT 1 / $1::int");
  EXPECT_THROW(c.Exec(division, {P(0)}), SqlError);
  EXPECT_EQ(c.Exec(division, {P(1)}).Text(0, 0), "1");
}

TEST_F(PgTest, StatementLostOrStaleOnTheServerIsPreparedAgain) {
  Connection c(*conninfo_);
  c.Exec("CREATE OR REPLACE VIEW prep_probe AS SELECT 1 AS a");
  const Statement all("SELECT * FROM prep_probe");
  EXPECT_EQ(c.Exec(all).Columns(), 1);
  // Lost: the session let every prepared statement go.
  c.Exec("DEALLOCATE ALL");
  EXPECT_EQ(c.Exec(all).Text(0, 0), "1");
  // Stale: the view now answers two columns.
  c.Exec("CREATE OR REPLACE VIEW prep_probe AS SELECT 1 AS a, 2 AS b");
  const Result wider = c.Exec(all);
  ASSERT_EQ(wider.Columns(), 2);
  EXPECT_EQ(wider.Text(0, 1), "2");
  EXPECT_EQ(PreparedTexts(c), "SELECT * FROM prep_probe");
  // Inside a transaction the stale run fails the transaction, as any
  // failure does; the next run after it prepares again.
  c.Exec("CREATE OR REPLACE VIEW prep_probe AS SELECT 1 AS a, 2 AS b, 3 AS c");
  {
    Transaction t(c);
    EXPECT_THROW(c.Exec(all), SqlError);
  }
  EXPECT_EQ(c.Exec(all).Columns(), 3);
  EXPECT_EQ(PreparedTexts(c), "SELECT * FROM prep_probe");
  c.Exec("DROP VIEW prep_probe");
}

TEST_F(PgTest, UnsupportedFeatureThatIsNoStalePlanRunsOnce) {
  // The same SQLSTATE as a stale plan, raised by the statement itself after
  // a step no failure undoes (a sequence moves on): running it again would
  // move the sequence twice.
  Connection c(*conninfo_);
  c.Exec("CREATE TEMP SEQUENCE once_probe");
  c.Exec(
      "CREATE FUNCTION pg_temp.once_probe() RETURNS int LANGUAGE plpgsql AS "
      "$$ BEGIN PERFORM nextval('once_probe'); RAISE EXCEPTION "
      "'recurso ausente' USING ERRCODE = 'feature_not_supported'; END $$");
  const Statement call("SELECT pg_temp.once_probe()");
  try {
    c.Exec(call);
    FAIL() << "no error";
  } catch (const SqlError& e) {
    EXPECT_EQ(e.sqlstate(), "0A000");
    EXPECT_NE(std::string(e.what()).find("recurso ausente"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(c.Exec("SELECT last_value FROM once_probe").Text(0, 0), "1");
}

TEST_F(PgTest, StatementGoneIsLetGoByTheNextPrepare) {
  Connection c(*conninfo_);
  {
    const Statement first("SELECT 'primeiro'");
    c.Exec(first);
  }
  EXPECT_EQ(PreparedTexts(c), "SELECT 'primeiro'");
  const Statement second("SELECT 'segundo'");
  c.Exec(second);
  EXPECT_EQ(PreparedTexts(c), "SELECT 'segundo'");
  EXPECT_EQ(c.PreparedCount(), 1u);
  // A closed connection holds nothing; a new one prepares afresh.
  c.Close();
  EXPECT_EQ(c.PreparedCount(), 0u);
  EXPECT_THROW(c.Exec(second), SqlError);
  c = Connection(*conninfo_);
  EXPECT_EQ(c.Exec(second).Text(0, 0), "segundo");
}

TEST_F(PgTest, JitIsSwitchedOffForThisSessionOnly) {
  ConnectOptions options;
  options.jit_off = true;
  options.statement_timeout_seconds = 7;
  Connection quick(*conninfo_, options);
  EXPECT_EQ(quick.Exec("SHOW jit").Text(0, 0), "off");
  EXPECT_EQ(quick.Exec("SHOW statement_timeout").Text(0, 0), "7s");
  // The other sessions keep the database's own value, which it still has.
  Connection plain(*conninfo_);
  EXPECT_EQ(plain.Exec("SHOW jit").Text(0, 0),
            quick.Exec("SELECT reset_val FROM pg_settings WHERE name = 'jit'")
                .Text(0, 0));
  EXPECT_EQ(plain.Exec("SELECT count(*) FROM pg_db_role_setting "
                       "WHERE array_to_string(setconfig, ',') LIKE '%jit%'")
                .Text(0, 0),
            "0");
}

TEST(PgConnect, RefusedConnectionThrows) {
  EXPECT_THROW(Connection("host=127.0.0.1 port=1 connect_timeout=2"), SqlError);
}

}  // namespace
}  // namespace varlo::db
