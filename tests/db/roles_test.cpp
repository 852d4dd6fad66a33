// The administrator's roles script (db/roles/papeis.sql), as the test
// cluster and every test database have it: the server's role is no
// superuser, reads the point of sale, writes only what the server's
// statements write, creates its objects in dbo; the script can run again
// without changing anything.
#include <gtest/gtest.h>

#include <string>

#include "database/pg.h"
#include "support/private_cluster.h"
#include "support/test_db.h"

namespace varlo::db {
namespace {

constexpr char kName[] = "t_db_roles";

class RolesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    conninfo_ =
        new std::string(varlo::testing::CreateTestDatabase(kName, true));
  }
  static void TearDownTestSuite() {
    delete conninfo_;
    conninfo_ = nullptr;
  }
  // The SQLSTATE `sql` fails with as varlo_servidor; "" when it runs. Every
  // statement is rolled back.
  std::string Refusal(const std::string& sql) {
    Transaction t(server_);
    try {
      server_.ExecScript(sql);
      return "";
    } catch (const SqlError& e) {
      return e.sqlstate();
    }
  }
  std::string AsAdmin(const std::string& sql) {
    Connection admin(varlo::testing::AdminConninfo(kName));
    const Result r = admin.Exec(sql);
    return r.Rows() > 0 ? std::string(r.Text(0, 0)) : "";
  }

  static std::string* conninfo_;
  Connection server_{*conninfo_};
};
std::string* RolesTest::conninfo_ = nullptr;

TEST_F(RolesTest,
       TheServersRoleIsNoSuperuserAndMemberOnlyOfTheStatisticsReader) {
  EXPECT_EQ(AsAdmin("SELECT rolsuper::text || rolcreaterole::text || "
                    "rolcreatedb::text || rolcanlogin::text FROM pg_roles "
                    "WHERE rolname = 'varlo_servidor'"),
            "falsefalsefalsetrue");
  EXPECT_EQ(AsAdmin("SELECT string_agg(r.rolname, ',') FROM pg_auth_members m "
                    "JOIN pg_roles r ON r.oid = m.roleid WHERE m.member = "
                    "'varlo_servidor'::regrole"),
            "pg_read_all_stats");
  // It tells another role's live session by its start.
  Connection admin(varlo::testing::AdminConninfo(kName));
  EXPECT_EQ(std::string(server_
                            .Exec("SELECT backend_start IS NOT NULL FROM "
                                  "pg_stat_activity WHERE pid = $1",
                                  {P(admin.BackendPid())})
                            .Text(0, 0)),
            "t");
}

TEST_F(RolesTest, TheServersRoleWritesOnlyWhatItsStatementsWrite) {
  struct Case {
    const char* sql;
    const char* refusal;  // "" when allowed
  } cases[] = {
      // What the server writes.
      {"INSERT INTO \"Computadores\" (\"Código\", \"Descrição\", "
       "\"Computador\") "
       "VALUES (999, 'X', 'X')",
       ""},
      {"INSERT INTO \"Conexões\" (\"Código\") VALUES (999); UPDATE "
       "\"Conexões\" "
       "SET \"SPID\" = 0, \"DataDaSaída\" = LOCALTIMESTAMP WHERE \"Código\" = "
       "999",
       ""},
      {"INSERT INTO \"Seqüências\" (\"Tabela\", \"Tipo\", \"ID\") VALUES ('X', "
       "'S', 1); "
       "DELETE FROM \"Seqüências\" WHERE \"Tabela\" = 'X'",
       ""},
      {"UPDATE \"Fornecedores\" SET \"Usuário\" = true WHERE \"Código\" = 0",
       ""},
      {"INSERT INTO \"Regras\" (\"Código\", \"Descrição\") VALUES (99, 'X')",
       ""},
      {"INSERT INTO \"Computadores_Configs\" (\"Computador\", \"Chave\") "
       "VALUES "
       "(0, 'X'); UPDATE \"Computadores_Configs\" SET \"ValorString\" = 'Y' "
       "WHERE \"Chave\" = 'X'; DELETE FROM \"Computadores_Configs\" WHERE "
       "\"Chave\" = 'X'",
       ""},
      {"UPDATE \"Categorias\" SET \"Visivel\" = true, \"Handheld\" = true, "
       "\"Cor\" "
       "= 0, \"Prioridade\" = 0",
       ""},
      {"UPDATE \"Produtos\" SET \"ProdutoEncerrandoAtendimento\" = false", ""},
      {"CALL \"QuestionarioSalvarResposta\"('1', 'x', '')", ""},
      {"SELECT \"Senha\" FROM \"Fornecedores\"", ""},
      {"CREATE TABLE dbo.\"tb_PALM_Teste\" (a integer)", ""},
      {"UPDATE \"RemotoAcompanhamentoProducao\" SET \"Status\" = 2", ""},
      // What it does not.
      {"UPDATE \"Fornecedores\" SET \"Senha\" = 'x'", "42501"},
      {"DELETE FROM \"Fornecedores\"", "42501"},
      {"INSERT INTO \"Produtos\" (\"Código\", \"Descrição\") VALUES (1, 'X')",
       "42501"},
      {"UPDATE \"Categorias\" SET \"Descrição\" = 'X'", "42501"},
      {"DELETE FROM \"Pedidos\"", "42501"},
      {"TRUNCATE \"Lançamentos\"", "42501"},
      {"ALTER TABLE \"Produtos\" ADD COLUMN \"Novo\" integer", "42501"},
      {"DROP VIEW \"vwPessoas\"", "42501"},
      {"CREATE SCHEMA \"Outro\"", "42501"},
      {"CREATE ROLE outro", "42501"},
      {"COPY (SELECT 1) TO PROGRAM 'true'", "42501"},
      {"SELECT pg_read_file('/etc/hostname')", "42501"},
  };
  for (const Case& c : cases) EXPECT_EQ(Refusal(c.sql), c.refusal) << c.sql;
}

TEST_F(RolesTest, TheServersOwnTablesAreItsAndItMayPassOnReading) {
  // The demo made this table of the server's, as an earlier version would.
  EXPECT_EQ(
      AsAdmin("SELECT pg_get_userbyid(relowner) FROM pg_class "
              "WHERE oid = 'dbo.\"RemotoAcompanhamentoProducao\"'::regclass"),
      "varlo_servidor");
  EXPECT_EQ(AsAdmin("SELECT has_table_privilege('varlo_servidor', "
                    "'dbo.\"Fornecedores\"', 'SELECT WITH GRANT OPTION')"),
            "t");
  EXPECT_EQ(AsAdmin("SELECT has_table_privilege('varlo_consulta', "
                    "'dbo.\"Produtos\"', 'SELECT')"),
            "f");
}

TEST_F(RolesTest, ASecondRunChangesNothing) {
  const std::string snapshot =
      "SELECT md5(string_agg(c.oid::regclass::text || ':' || "
      "pg_get_userbyid(c.relowner) || ':' || COALESCE(c.relacl::text, '') || "
      "':' || (SELECT COALESCE(string_agg(a.attname || '=' || a.attacl::text, "
      "',' "
      "ORDER BY a.attnum), '') FROM pg_attribute a WHERE a.attrelid = c.oid "
      "AND "
      "a.attacl IS NOT NULL), ';' ORDER BY c.oid)) || (SELECT string_agg("
      "rolname || rolconnlimit || COALESCE(array_to_string(rolconfig, ','), "
      "''), "
      "';' ORDER BY rolname) FROM pg_roles WHERE rolname LIKE 'varlo%') "
      "FROM pg_class c WHERE c.relnamespace = 'dbo'::regnamespace";
  const std::string before = AsAdmin(snapshot);
  varlo::testing::ApplyRoles(kName);
  EXPECT_EQ(AsAdmin(snapshot), before);
}

// The administrator gives the passwords as psql variables; the server keeps
// only their verifiers.
TEST_F(RolesTest, APasswordGivenToTheScriptIsKeptAsAVerifier) {
  varlo::testing::TempDir log;
  ASSERT_EQ(varlo::testing::RunToEnd(
                {"/usr/bin/psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d",
                 varlo::testing::AdminConninfo(kName), "-v",
                 "senha_servidor=Segredo-Do-Servidor-1", "-f",
                 (varlo::testing::SourceDir() / "db" / "roles" / "papeis.sql")
                     .string()},
                {}, log.path() / "psql.log"),
            0);
  const std::string stored = AsAdmin(
      "SELECT rolpassword FROM pg_authid WHERE rolname = 'varlo_servidor'");
  EXPECT_EQ(stored.rfind("SCRAM-SHA-256$", 0), 0u) << stored;
  EXPECT_EQ(stored.find("Segredo"), std::string::npos);
}

}  // namespace
}  // namespace varlo::db
