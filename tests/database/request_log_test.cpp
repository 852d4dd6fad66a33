#include "database/request_log.h"

#include <gtest/gtest.h>

#include "support/test_db.h"

namespace varlo::db {
namespace {

using varlo::testing::CreateTestDatabase;

std::string MsgType(Connection& conn) {
  return std::string(
      conn.Exec("SELECT format_type(atttypid, atttypmod) FROM pg_attribute "
                "WHERE attrelid = '\"tb_PALM_WebLog\"'::regclass AND attname = "
                "'Msg'")
          .Text(0, 0));
}

long long Count(Connection& conn) {
  return std::stoll(std::string(
      conn.Exec("SELECT count(*) FROM \"tb_PALM_WebLog\"").Text(0, 0)));
}

TEST(TransactionLogTest, FirstRequestCreatesTableAndStoresWholeText) {
  Connection conn(CreateTestDatabase("t_database_request_log_writer"));
  const std::string longer(5000, 'x');
  LogRequest(&conn,
             "Comando: GET\r\nGet List: [1]=usuario\r\n[2]=senha=***\r\n");
  LogRequest(&conn, longer);
  EXPECT_EQ(MsgType(conn), "text");
  const auto rows = ListRecentLogRows(conn);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].msg, longer);
  EXPECT_EQ(rows[1].msg,
            "Comando: GET\r\nGet List: [1]=usuario\r\n[2]=senha=***\r\n");
  EXPECT_GT(rows[0].id, rows[1].id);
  EXPECT_EQ(rows[0].data_hora.size(), 19u);  // dd/MM/yyyy HH:mm:ss
  EXPECT_EQ(rows[0].data_hora[2], '/');
}

TEST(TransactionLogTest, ViewerFirstLimitsTextAndLongRowsAreLostQuietly) {
  Connection conn(CreateTestDatabase("t_database_request_log_viewer"));
  EXPECT_TRUE(ListRecentLogRows(conn).empty());
  EXPECT_EQ(MsgType(conn), "character varying(4000)");
  LogRequest(&conn, std::string(4001, 'y'));
  LogRequest(&conn, "curto");
  const auto rows = ListRecentLogRows(conn);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].msg, "curto");
}

TEST(TransactionLogTest, ViewerShowsTheHundredNewestNewestFirst) {
  Connection conn(CreateTestDatabase("t_database_request_log_many"));
  for (int i = 1; i <= 150; ++i)
    LogRequest(&conn, "pedido " + std::to_string(i));
  EXPECT_EQ(Count(conn), 150);
  const auto rows = ListRecentLogRows(conn);
  ASSERT_EQ(rows.size(), 100u);
  for (int k = 0; k < 100; ++k) {
    EXPECT_EQ(rows[k].id, 150 - k);
    EXPECT_EQ(rows[k].msg, "pedido " + std::to_string(150 - k));
  }
}

TEST(TransactionLogTest, FailuresNeverReachTheCaller) {
  const std::string info =
      CreateTestDatabase("t_database_request_log_fail");
  LogRequest(nullptr, "sem conexão");
  Connection conn(info);
  // A connection inside a failed transaction refuses the insert.
  conn.Exec("BEGIN");
  EXPECT_THROW(conn.Exec("SELECT 1/0"), SqlError);
  LogRequest(&conn, "em transação abortada");
  conn.Exec("ROLLBACK");
  // A lost connection.
  Connection killer(info);
  killer.Exec("SELECT pg_terminate_backend($1)", {P(conn.BackendPid())});
  LogRequest(&conn, "conexão perdida");
  LogRequest(&conn, "de novo");
  // Nothing was stored: the table was never made.
  EXPECT_EQ(killer.Exec("SELECT to_regclass('\"tb_PALM_WebLog\"') IS NULL")
                .Text(0, 0),
            "t");
}

}  // namespace
}  // namespace varlo::db
