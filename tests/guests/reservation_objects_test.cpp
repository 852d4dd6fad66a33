// The reservation table and its routines as the schema script leaves them,
// called in SQL as the program calls them (positional text parameters).
#include <gtest/gtest.h>

#include <string>

#include "base/files.h"
#include "database/schema_update.h"
#include "guests_fixture.h"
#include "support/test_db.h"

namespace varlo::guests::testing {
namespace {

using db::P;

class ReservationObjectsTest : public GuestsTest {
 protected:
  ReservationObjectsTest() : GuestsTest("objects") {}

  std::string Add(const char* user, const char* unit, const char* name,
                  const char* phone, const char* people = "2",
                  const char* priority = "false") {
    return Scalar(
        "SELECT \"id\" FROM \"sp_ReservasDeMesas_Adicionar\"($1, $2, $3, $4, "
        "$5, $6)",
        {P(user), P(unit), P(name), P(phone), P(people), P(priority)});
  }
  std::string AddFuture(const char* name, const char* moment) {
    return Scalar(
        "SELECT \"id\" FROM \"sp_ReservasDeMesas_AdicionarFutura\"(1, 1, $1, "
        "'99', 2, false, $2)",
        {P(name), P(moment)});
  }
  std::string Confirm(const char* id, const char* table) {
    return Scalar("SELECT \"ok\" FROM \"sp_ReservasDeMesas_Confirmar\"($1, $2)",
                  {P(id), P(table)});
  }
  std::string Cancel(const char* id) {
    return Scalar("SELECT \"ok\" FROM \"sp_ReservasDeMesas_Cancelar\"($1)",
                  {P(id)});
  }
  std::string CancelAll(const char* user) {
    return Scalar("SELECT \"ok\" FROM \"sp_ReservasDeMesas_CancelarTodas\"($1)",
                  {P(user)});
  }
  // "id:situation:table" of every row, by id.
  std::string States() {
    return Rows(
        "SELECT \"ID\" || ':' || \"Situacao\" || ':' || "
        "COALESCE(\"Mesa\"::text, "
        "'-') FROM \"ReservasDeMesas\" ORDER BY \"ID\"");
  }
  // The ids a listing answers, in its order, comma-separated.
  std::string Ids(const std::string& call) {
    return Scalar("SELECT COALESCE(string_agg(\"Id\"::text, ','), '') FROM " +
                  call);
  }
  void SetEntry(const char* id, const char* moment) {
    conn().Exec(
        "UPDATE \"ReservasDeMesas\" SET \"Inclusao\" = $2 WHERE \"ID\" = $1",
        {P(id), P(moment)});
  }
};

TEST_F(ReservationObjectsTest,
       IdsStartAt100000AndAWaitingGuestIsNotAddedTwice) {
  EXPECT_EQ(Add("1", "1", "Ana", "(11) 9999-0000"), "100000");
  // Letter case and trailing blanks do not make another guest.
  EXPECT_EQ(Add("2", "2", "ANA ", "(11) 9999-0000"), "0");
  EXPECT_EQ(Add("1", "1", "Ana", "(11) 9999-0001"), "100001");
  EXPECT_EQ(Scalar("SELECT count(*) FROM \"ReservasDeMesas\""), "2");
  // Once seated, the same guest may wait again.
  EXPECT_EQ(Confirm("100000", "7"), "t");
  EXPECT_EQ(Add("1", "1", "Ana", "(11) 9999-0000"), "100002");
  EXPECT_EQ(Rows("SELECT \"Status\", \"UsuarioID\", \"Ambiente\", "
                 "\"UnidadeID\", \"Nome\", \"Pessoas\", \"Prioridade\", "
                 "\"Situacao\", \"Mesa\", \"Inclusao\" = \"Edicao\" FROM "
                 "\"ReservasDeMesas\" WHERE \"ID\" = 100002"),
            "0|1|0|1|Ana|2|f|0|NULL|t");
}

TEST_F(ReservationObjectsTest, ValuesTheColumnsCannotHold) {
  struct Case {
    const char* what;
    const char* unit;
    const char* people;
    const char* name;
  } cases[] = {
      {"party beyond smallint", "1", "100000", "A"},
      {"unit beyond 255", "256", "2", "B"},
      {"negative unit", "-1", "2", "C"},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(Add("1", c.unit, c.name, "1", c.people), db::SqlError)
        << c.what;
  }
  EXPECT_EQ(Scalar("SELECT count(*) FROM \"ReservasDeMesas\""), "0");
  // A name or phone longer than 60 characters keeps its first 60.
  const std::string long_name(59, 'x');
  EXPECT_EQ(Add("1", "255", (long_name + "çyz").c_str(),
                (std::string(70, '9')).c_str()),
            "100000");
  EXPECT_EQ(Rows("SELECT \"Nome\", length(\"Telefone\") FROM "
                 "\"ReservasDeMesas\""),
            long_name + "ç|60");
}

TEST_F(ReservationObjectsTest, FutureReservationsMustLieAhead) {
  EXPECT_EQ(AddFuture("Bia", "2001-01-01 20:00"), "0");
  EXPECT_EQ(AddFuture("Bia", "2099-12-25 20:30:15.250"), "100000");
  EXPECT_EQ(Scalar("SELECT \"Inclusao\" || ' ' || \"Edicao\" FROM "
                   "\"ReservasDeMesas\""),
            "2099-12-25 20:30:15.25 2099-12-25 20:30:15.25");
  // Waiting already, for another day.
  EXPECT_EQ(AddFuture("Bia", "2099-12-26 20:00"), "0");
}

TEST_F(ReservationObjectsTest, OnlyAWaitingReservationIsConfirmedOrCancelled) {
  Add("1", "1", "Ana", "1");
  Add("1", "1", "Bia", "2");
  EXPECT_EQ(Confirm("100000", "12"), "t");
  const std::string edited = Scalar(
      "SELECT \"Edicao\" FROM \"ReservasDeMesas\" WHERE \"ID\" = 100000");
  EXPECT_EQ(Confirm("100000", "13"), "f");
  EXPECT_EQ(Cancel("100000"), "f");
  EXPECT_EQ(Cancel("100001"), "t");
  EXPECT_EQ(Cancel("100001"), "f");
  EXPECT_EQ(Confirm("100001", "14"), "f");
  EXPECT_EQ(Confirm("99", "1"), "f");
  EXPECT_EQ(Cancel("99"), "f");
  EXPECT_EQ(States(), "100000:1:12\n100001:2:-");
  EXPECT_EQ(Scalar("SELECT \"Edicao\" FROM \"ReservasDeMesas\" WHERE \"ID\" = "
                   "100000"),
            edited);
}

TEST_F(ReservationObjectsTest, CancelAllTakesTheUsersWaitingGuestsOnly) {
  EXPECT_EQ(CancelAll("7"), "f");
  Add("7", "1", "Ana", "1");
  Add("7", "1", "Bia", "2");
  Add("8", "1", "Caio", "3");
  EXPECT_EQ(Confirm("100000", "5"), "t");
  EXPECT_EQ(CancelAll("7"), "t");
  EXPECT_EQ(States(), "100000:1:5\n100001:2:-\n100002:0:-");
  EXPECT_EQ(CancelAll("7"), "f");
}

TEST_F(ReservationObjectsTest, ListingsGivePriorityFirstThenTheOldest) {
  Add("1", "1", "Ana", "1");                // 100000
  Add("1", "1", "Bia", "2", "3", "true");   // 100001
  Add("2", "1", "Caio", "3");               // 100002
  Add("2", "1", "Duda", "4", "2", "true");  // 100003
  AddFuture("Eva", "2099-01-01 19:00");     // 100004, user 1
  SetEntry("100000", "2020-01-01 10:00");
  SetEntry("100001", "2020-01-01 10:05");
  SetEntry("100002", "2020-01-01 09:00");
  SetEntry("100003", "2020-01-01 11:00");
  EXPECT_EQ(Ids("\"fn_ReservasDeMesas_ListarReservas\"(0)"),
            "100001,100003,100002,100000,100004");
  EXPECT_EQ(Ids("\"fn_ReservasDeMesas_ListarReservas\"(1)"),
            "100001,100000,100004");
  EXPECT_EQ(Ids("\"fn_ReservasDeMesas_ListarReservas\"(3)"), "");

  Confirm("100000", "1");
  Confirm("100003", "2");
  Cancel("100001");
  Cancel("100004");
  EXPECT_EQ(Ids("\"fn_ReservasDeMesas_ListarReservas\"(0)"), "100002");
  EXPECT_EQ(Ids("\"fn_ReservasDeMesas_ListarReservasConfirmadas\"(0, "
                "'2000-01-01')"),
            "100003,100000");
  EXPECT_EQ(Ids("\"fn_ReservasDeMesas_ListarReservasConfirmadas\"(1, "
                "'2000-01-01')"),
            "100000");
  EXPECT_EQ(Ids("\"fn_ReservasDeMesas_ListarReservasCanceladas\"(0, "
                "'2000-01-01')"),
            "100001,100004");
  // From a start moment on; without one, from a day ago.
  EXPECT_EQ(Ids("\"fn_ReservasDeMesas_ListarReservasCanceladas\"(0, "
                "'2020-01-01 10:05:00.001')"),
            "100004");
  EXPECT_EQ(Ids("\"fn_ReservasDeMesas_ListarReservasConfirmadas\"(0, NULL)"),
            "");
  EXPECT_EQ(Ids("\"fn_ReservasDeMesas_ListarReservasCanceladas\"(0, NULL)"),
            "100004");
}

TEST_F(ReservationObjectsTest, ListingRowsHaveTheirColumns) {
  EXPECT_EQ(
      Rows("SELECT string_agg(a.attname || ' ' || format_type(a.atttypid, "
           "NULL), ', ' ORDER BY a.attnum) FROM pg_attribute a WHERE "
           "a.attrelid = to_regclass('\"ReservasDeMesas\"') AND a.attnum > 0"),
      "ID integer, Inclusao timestamp without time zone, Edicao timestamp "
      "without time zone, Status smallint, UsuarioID integer, Ambiente "
      "smallint, UnidadeID smallint, Nome character varying, Telefone "
      "character varying, Pessoas smallint, Prioridade boolean, Situacao "
      "smallint, Mesa integer");
  EXPECT_EQ(
      Scalar("SELECT pg_get_indexdef(to_regclass('\"IX_ReservasDeMesas\"'))"),
      "CREATE INDEX \"IX_ReservasDeMesas\" ON dbo.\"ReservasDeMesas\" "
      "USING btree (\"Situacao\", \"Inclusao\" DESC)");
  Add("1", "1", "Ana", "1");
  const db::Result r =
      conn().Exec("SELECT * FROM \"fn_ReservasDeMesas_ListarReservas\"(0)");
  std::string columns;
  for (int c = 0; c < r.Columns(); ++c) {
    columns += (c > 0 ? "," : "") + std::string(r.ColumnName(c));
  }
  EXPECT_EQ(columns,
            "Id,Inclusao,Edicao,Status,UsuarioID,Ambiente,UnidadeID,Nome,"
            "Telefone,Pessoas,Prioridade,Situacao,Mesa");
}

// A table left by an older program gains the columns it lacks, its rows
// kept, and the script runs again without a change.
TEST(ReservationTableUpdateTest, AnOlderTableGainsItsMissingColumns) {
  db::Connection conn(varlo::testing::CreateTestDatabase("t_guests_old_table"));
  conn.ExecScript(R"SQL(
SET client_min_messages = warning;
CREATE TABLE "ReservasDeMesas" (
  "ID" integer GENERATED BY DEFAULT AS IDENTITY (START WITH 100000) NOT NULL,
  "Nome" varchar(60) NOT NULL, "Situacao" smallint NOT NULL,
  CONSTRAINT "PK_ReservasDeMesas" PRIMARY KEY ("ID"));
INSERT INTO "ReservasDeMesas" ("Nome", "Situacao") VALUES ('Ana', 0), ('Bia', 2))SQL");
  for (int run = 0; run < 2; ++run) {
    varlo::testing::TempDir dir;
    EXPECT_TRUE(db::RunUpdateScript(conn, dir.path()))
        << base::LoadTextFile(dir.path() / db::kErrorFileName);
  }
  const db::Result r = conn.Exec(
      "SELECT \"ID\", \"Nome\", \"Telefone\", \"Status\", \"UsuarioID\", "
      "\"Ambiente\", \"UnidadeID\", \"Pessoas\", \"Prioridade\", "
      "\"Situacao\", COALESCE(\"Mesa\"::text, '-'), \"Inclusao\" IS NOT NULL "
      "AND \"Edicao\" IS NOT NULL FROM \"ReservasDeMesas\" ORDER BY \"ID\"");
  ASSERT_EQ(r.Rows(), 2);
  std::string rows;
  for (int row = 0; row < r.Rows(); ++row) {
    for (int c = 0; c < r.Columns(); ++c) {
      rows += std::string(r.Text(row, c)) + (c + 1 < r.Columns() ? "|" : "\n");
    }
  }
  EXPECT_EQ(rows,
            "100000|Ana|X|0|0|0|0|0|f|0|-|t\n"
            "100001|Bia|X|0|0|0|0|0|f|2|-|t\n");
  const db::Result waiting = conn.Exec(
      "SELECT string_agg(\"Nome\", ',') FROM "
      "\"fn_ReservasDeMesas_ListarReservas\"(0)");
  EXPECT_EQ(waiting.Text(0, 0), "Ana");
}

}  // namespace
}  // namespace varlo::guests::testing
