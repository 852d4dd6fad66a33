#include "database/connection_pool.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "support/test_db.h"

namespace varlo::db {
namespace {

using namespace std::chrono_literals;

// Each test gets its own database and an application name of its own, so
// that the pool's sessions can be counted in pg_stat_activity.
class ConnectionPoolTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    conninfo_ = new std::string(
        varlo::testing::CreateTestDatabase("t_database_connection_pool"));
  }
  static void TearDownTestSuite() {
    delete conninfo_;
    conninfo_ = nullptr;
  }

  PoolOptions Options(std::size_t size, bool reset = false) {
    PoolOptions options;
    options.conninfo = *conninfo_;
    options.connect.application_name = ApplicationName();
    options.connect.statement_timeout_seconds = 77;
    options.connect.search_path = "public, pg_catalog";
    options.size = size;
    options.reset_sessions = reset;
    return options;
  }
  std::string ApplicationName() const {
    return std::string("pool_") +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  // The pool's sessions open now.
  int Sessions() {
    return std::stoi(std::string(
        admin_
            .Exec("SELECT count(*) FROM pg_stat_activity WHERE "
                  "application_name = $1",
                  {P(ApplicationName())})
            .Text(0, 0)));
  }
  std::string Scalar(Connection& conn, std::string_view sql) {
    return std::string(conn.Exec(sql).Text(0, 0));
  }

  static std::string* conninfo_;
  Connection admin_{*conninfo_};
};
std::string* ConnectionPoolTest::conninfo_ = nullptr;

TEST_F(ConnectionPoolTest, LendsEachConnectionToOneHolderAtATime) {
  ConnectionPool pool(Options(2));
  EXPECT_EQ(Sessions(), 0) << "connections are made when first lent";
  ConnectionPool::Lease a = pool.Acquire();
  ConnectionPool::Lease b = pool.TryAcquire();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->BackendPid(), b->BackendPid());
  EXPECT_EQ(pool.lent(), 2u);
  EXPECT_FALSE(pool.TryAcquire()) << "both are lent out";

  // Acquire waits until one comes back.
  const int b_pid = b->BackendPid();
  std::future<int> waiting = std::async(std::launch::async, [&pool] {
    ConnectionPool::Lease c = pool.Acquire();
    return c->BackendPid();
  });
  EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout);
  b.Release();
  EXPECT_EQ(waiting.get(), b_pid) << "the same connection, kept open";
  EXPECT_EQ(Sessions(), 2);
  // The connection's settings are the pool's.
  EXPECT_EQ(Scalar(*a, "SHOW statement_timeout"), "77s");
  EXPECT_EQ(Scalar(*a, "SHOW search_path"), "public, pg_catalog");
}

TEST_F(ConnectionPoolTest, ATransactionLeftOpenIsRolledBack) {
  ConnectionPool pool(Options(1));
  {
    ConnectionPool::Lease lease = pool.Acquire();
    // A table of the session's own: the one connection comes back with it.
    lease->Exec("CREATE TEMP TABLE rolled (n integer)");
    lease->Exec("BEGIN");
    lease->Exec("INSERT INTO rolled VALUES (1)");
  }
  ConnectionPool::Lease again = pool.Acquire();
  EXPECT_FALSE(again->InTransaction());
  EXPECT_EQ(Scalar(*again, "SELECT count(*) FROM rolled"), "0");
}

// What one holder leaves in its session, and whether the next holder of
// the same connection meets it, with and without the reset.
TEST_F(ConnectionPoolTest, AResetSessionKeepsNothingOfTheLastHolder) {
  // A statement of the program's own, prepared by the first holder.
  const Statement own("SELECT 42");
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "kept");
    ConnectionPool pool(Options(1, reset));
    int pid = 0;
    {
      ConnectionPool::Lease lease = pool.Acquire();
      pid = lease->BackendPid();
      lease->Exec("PREPARE sequestro AS SELECT 'HIJACKED'");
      lease->Exec("SELECT set_config('search_path', 'pg_catalog', false)");
      lease->Exec("SET statement_timeout = 5000");
      lease->Exec("SELECT pg_advisory_lock(4242)");
      lease->Exec("CREATE TEMPORARY TABLE rastro (n integer)");
      lease->Exec("LISTEN canal");
      lease->Exec(own);
    }
    ConnectionPool::Lease next = pool.Acquire();
    EXPECT_EQ(next->BackendPid(), pid) << "the same session";
    const int left = std::stoi(Scalar(
        *next,
        "SELECT (SELECT count(*) FROM pg_prepared_statements "
        "        WHERE name = 'sequestro') + "
        "(SELECT count(*) FROM pg_catalog.pg_tables WHERE tablename = "
        "'rastro') + "
        "(SELECT count(*) FROM pg_catalog.pg_listening_channels())"));
    // Other tests share the cluster: only this session's locks count.
    const std::string locks = Scalar(
        admin_, "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' "
                "AND pid = " + std::to_string(pid));
    if (reset) {
      EXPECT_EQ(left, 0);
      EXPECT_EQ(locks, "0");
      EXPECT_EQ(Scalar(*next, "SHOW search_path"), "public, pg_catalog");
      EXPECT_EQ(Scalar(*next, "SHOW statement_timeout"), "77s");
      // Prepared afresh: the reset let the server forget it.
      next->Exec("BEGIN");
      EXPECT_EQ(next->Exec(own).Text(0, 0), "42");
      next->Exec("COMMIT");
    } else {
      EXPECT_EQ(left, 3);
      EXPECT_EQ(locks, "1");
      next->Exec("SELECT pg_advisory_unlock_all()");
    }
  }
}

TEST_F(ConnectionPoolTest, ALostConnectionIsMadeAnew) {
  ConnectionPool pool(Options(1));
  int pid = 0;
  {
    ConnectionPool::Lease lease = pool.Acquire();
    pid = lease->BackendPid();
  }
  admin_.Exec("SELECT pg_terminate_backend($1)", {P(pid)});
  {
    // The holder finds out when it uses it; the pool drops it on return.
    ConnectionPool::Lease lease = pool.Acquire();
    EXPECT_THROW(lease->Exec("SELECT 1"), SqlError);
  }
  ConnectionPool::Lease lease = pool.Acquire();
  EXPECT_NE(lease->BackendPid(), pid);
  EXPECT_EQ(Scalar(*lease, "SELECT 1"), "1");
}

TEST_F(ConnectionPoolTest, AConnectionThatCannotBeMadeThrowsAndFreesItsPlace) {
  PoolOptions options = Options(1);
  options.conninfo += " dbname=nao_existe";
  ConnectionPool pool(options);
  EXPECT_THROW(pool.Acquire(), SqlError);
  EXPECT_THROW(pool.TryAcquire(), SqlError) << "tried again, not lent out";
  EXPECT_EQ(pool.lent(), 0u);
}

// A connection string naming several hosts, the first of which refuses,
// with a read-write session asked for: libpq goes on to the next host.
TEST_F(ConnectionPoolTest, SeveralHostsWithAReadWriteSessionConnect) {
  std::string host, port, rest;
  char* error = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(conninfo_->c_str(), &error);
  ASSERT_NE(parsed, nullptr) << (error ? error : "");
  for (PQconninfoOption* o = parsed; o->keyword != nullptr; ++o) {
    if (o->val == nullptr || *o->val == '\0') continue;
    const std::string key = o->keyword;
    if (key == "host") {
      host = o->val;
    } else if (key == "port") {
      port = o->val;
    } else {
      std::string value;
      for (const char* c = o->val; *c != '\0'; ++c) {
        if (*c == '\'' || *c == '\\') value += '\\';
        value += *c;
      }
      rest += " " + key + "='" + value + "'";
    }
  }
  PQconninfoFree(parsed);
  ASSERT_FALSE(host.empty());
  PoolOptions options = Options(1);
  // Port 1 of loopback refuses at once.
  options.conninfo = "host=" + host + "," + host + " port=1," +
                     (port.empty() ? "5432" : port) + rest +
                     " target_session_attrs=read-write";
  ConnectionPool pool(options);
  ConnectionPool::Lease lease = pool.Acquire();
  EXPECT_EQ(Scalar(*lease, "SHOW transaction_read_only"), "off");
}

}  // namespace
}  // namespace varlo::db
