#include "files/ad_hoc_queries.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "command/answer.h"
#include "command/parameter_list.h"
#include "files_fixture.h"
#include "support/test_db.h"
#include "support/test_util.h"

namespace varlo::files {
namespace {

namespace fs = std::filesystem;
using testing::PutFile;
using varlo::testing::LogCapture;

constexpr char kRefused[] =
    "{\"DataSetName\":\"ConsultaSQL_DataSet\",\"DataSetCount\":\"0\","
    "\"Status\":\"3\",\"DataFieldList\":[],"
    "\"Mensagem\":\"Nenhum registro foi alterado...\"}";
constexpr char kFailed[] =
    "{\"DataSetName\":\"ConsultaSQL_DataSet\",\"DataSetCount\":\"0\","
    "\"Status\":\"2\",\"DataFieldList\":[]}";

std::string Empty(const std::string& name) {
  return "{\"DataSetName\":\"" + name +
         "\",\"DataSetCount\":0,\"DataFieldList\":[]}";
}

class AdHocQueriesTest : public testing::FilesTest {
 protected:
  AdHocQueriesTest() : FilesTest("ad_hoc") {}

  // The answer of a stored query request, from the default answer "DEFAULT".
  std::string Stored(const std::string& document,
                     const std::string& query = "") {
    command::Answer answer;
    answer.SetText("DEFAULT");
    RunStoredQuery(ctx(), document, command::ParameterList::Parse(query),
                   answer);
    return answer.text();
  }
  std::string SqlText(const std::string& item) {
    command::Answer answer;
    answer.SetText("DEFAULT");
    RunSqlText(ctx(), item, answer);
    return answer.text();
  }
  // The categories as a text, to see that nothing changed them.
  std::string Categories() {
    return Scalar(
        "SELECT string_agg(\"Código\" || ':' || \"Descrição\", ',' "
        "ORDER BY \"Código\") FROM \"Categorias\"");
  }
};

TEST_F(AdHocQueriesTest, AStoredQueryAnswersItsRowsUnderTheGivenName) {
  PutFile(current_folder() / "teste.sql", "SELECT 1 AS \"Um\", 'á' AS \"Dois\"");
  PutFile(current_folder() / "Consultas/Categorias.SQL",
          "SELECT \"Código\", \"Descrição\"\r\nFROM \"Categorias\"\r\n"
          "ORDER BY \"Código\"");
  const struct {
    const char* document;
    const char* query;
    std::string expected;
  } cases[] = {
      {"/teste.sql", "",
       "{\"DataSetName\":\"ConsultaSQL_DataSet\",\"DataSetCount\":1,"
       "\"DataFieldList\":[{\"Um\":\"1\",\"Dois\":\"á\"}]}"},
      {"/TESTE.SQL", "nome=Minha+Consulta",
       "{\"DataSetName\":\"Minha_Consulta\",\"DataSetCount\":1,"
       "\"DataFieldList\":[{\"Um\":\"1\",\"Dois\":\"á\"}]}"},
      {"/teste.sql", "nome=",
       "{\"DataSetName\":\"ConsultaSQL_DataSet\",\"DataSetCount\":1,"
       "\"DataFieldList\":[{\"Um\":\"1\",\"Dois\":\"á\"}]}"},
      {"/consultas/categorias.sql", "n=Cat_1&outro=x",
       "{\"DataSetName\":\"Cat_1\",\"DataSetCount\":2,\"DataFieldList\":["
       "{\"Código\":\"10\",\"Descrição\":\"BEBIDAS\"},"
       "{\"Código\":\"20\",\"Descrição\":\"PIZZAS\"}]}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.document) + "?" + c.query);
    EXPECT_EQ(Stored(c.document, c.query), c.expected);
  }
}

TEST_F(AdHocQueriesTest, AStoredQueryWithoutRowsOrThatFailsAnswersTheEmptyEnvelope) {
  PutFile(current_folder() / "vazia.sql", "SELECT 1 WHERE false");
  PutFile(current_folder() / "apaga.sql", "delete from \"Categorias\"");
  EXPECT_EQ(Stored("/apaga.sql"), Empty("ConsultaSQL_DataSet"));
  PutFile(current_folder() / "erro.sql", "SELECT * FROM nao_existe");
  EXPECT_EQ(Stored("/vazia.sql"), Empty("ConsultaSQL_DataSet"));
  EXPECT_EQ(Stored("/vazia.sql", "nome=Vazia"), Empty("Vazia"));
  LogCapture log;
  EXPECT_EQ(Stored("/erro.sql", "nome=Erro"), Empty("Erro"));
  EXPECT_EQ(log.Lines().size(), 1u) << "a failing query is noted";
  // Rows already read are not answered when a later one fails.
  PutFile(current_folder() / "meio.sql",
          "SELECT (10 / (3 - n))::text AS x FROM generate_series(1, 5) n");
  EXPECT_EQ(Stored("/meio.sql", "nome=Meio"), Empty("Meio"));
  EXPECT_EQ(log.Lines().size(), 2u);
}

TEST_F(AdHocQueriesTest, StoredQueriesCannotWrite) {
  const std::string before = Categories();
  const struct {
    const char* text;
  } cases[] = {
      {"delete from \"Categorias\""},
      {"SELECT 1;\nDELETE FROM \"Categorias\""},
      {"Update \"Categorias\" SET \"Descrição\" = 'X'"},
      // Words the neutraliser does not see still cannot write.
      {"update\t\"Categorias\"\tSET \"Descrição\" = 'X'"},
      {"truncate \"Categorias\""},
      {"with d as (delete\tfrom \"Categorias\" returning 1) select * from d"},
      {"select 1; commit; truncate \"Categorias\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    PutFile(current_folder() / "escreve.sql", c.text);
    Stored("/escreve.sql");
    EXPECT_EQ(Categories(), before);
    EXPECT_FALSE(conn().InTransaction());
  }
}

TEST_F(AdHocQueriesTest, WordsThatWriteAreTurnedIntoComments) {
  EXPECT_EQ(NeutraliseWords("delete from t"), "--DELETE from t");
  EXPECT_EQ(NeutraliseWords("select 1;\r\nInsert into t values (1)"),
            "select 1;\r\n--INSERT into t values (1)");
  EXPECT_EQ(NeutraliseWords("UPDATE t; drop table t; dbcc x; alter x; "
                            "create y"),
            "--UPDATE t; --DROP table t; --DBCC x; --ALTER x; --CREATE y");
  // Only the word followed by a blank.
  EXPECT_EQ(NeutraliseWords("select updated_at from t"),
            "select updated_at from t");
}

TEST_F(AdHocQueriesTest, AStoredQueryOutsideTheCurrentFolderIsAMissingFile) {
  const fs::path outside = current_folder().parent_path() / "fora_da_pasta.sql";
  PutFile(outside, "SELECT 'segredo' AS s");
  fs::create_symlink(outside, current_folder() / "atalho.sql");
  fs::create_directories(current_folder() / "sub");
  PutFile(current_folder() / "pasta.sql/x", "a folder named like a query");
  const char* const documents[] = {
      "/nao_existe.sql",
      "/../fora_da_pasta.sql",
      "/sub/../../fora_da_pasta.sql",
      "/sub\\..\\..\\fora_da_pasta.sql",
      "/atalho.sql",
      "/pasta.sql",
  };
  for (const char* document : documents) {
    SCOPED_TRACE(document);
    EXPECT_EQ(Stored(document), "DEFAULT");
  }
  EXPECT_EQ(Stored("/" + outside.string()), "DEFAULT");
  fs::remove(outside);
}

TEST_F(AdHocQueriesTest, AnUnusableDataSetNameRunsNothing) {
  PutFile(current_folder() / "teste.sql", "SELECT 1 AS \"Um\"");
  for (const char* query :
       {"nome=1abc", "nome=a%22b", "nome=a-b", "nome=%C3%A1", "nome=a.b"}) {
    SCOPED_TRACE(query);
    EXPECT_EQ(Stored("/teste.sql", query), "DEFAULT");
  }
  EXPECT_TRUE(IsDataSetName("_x1"));
  EXPECT_TRUE(IsDataSetName("Minha_Consulta"));
  EXPECT_FALSE(IsDataSetName(""));
  EXPECT_FALSE(IsDataSetName("9x"));
}

TEST_F(AdHocQueriesTest, RefusedWordsAnswerStatusThree) {
  const std::string before = Categories();
  const char* const texts[] = {
      "DROP TABLE \"Categorias\"",
      "select 1; Drop table x",
      "select \"sp_coluna\" from t",
      "select 1 as sp_",
      "select * from x\r\ninto y",
      "select name from sysobjects",
      "SELECT * FROM syscolumns",
      "exec x",
      "dbcc checkdb",
      "insert into t values (1)",
      "with d as (delete from t returning 1) select 1",
      "update\nt set a = 1",
      "alter table t",
      "create table t (a int)",
      "select xp_cmdshell",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(HasRefusedWord(text));
    EXPECT_EQ(SqlText(text), kRefused);
  }
  EXPECT_EQ(Categories(), before);
  EXPECT_FALSE(HasRefusedWord("select \"Código\" from \"Categorias\""));
}

TEST_F(AdHocQueriesTest, AnSqlTextThatRunsAnswersItsRowsWithStatusOne) {
  EXPECT_EQ(SqlText("select \"Código\", \"Descrição\" from \"Categorias\" "
                    "order by 1"),
            "{\"DataSetName\":\"ConsultaSQL_DataSet\",\"DataSetCount\":2,"
            "\"DataFieldList\":[{\"Código\":\"10\",\"Descrição\":\"BEBIDAS\"},"
            "{\"Código\":\"20\",\"Descrição\":\"PIZZAS\"}],\"Status\":\"1\"}");
  EXPECT_EQ(SqlText("select 1 as um where false"),
            "{\"DataSetName\":\"ConsultaSQL_DataSet\",\"DataSetCount\":0,"
            "\"DataFieldList\":[],\"Status\":\"1\"}");
  // Line breaks are kept in the text that runs.
  EXPECT_EQ(SqlText("select 'a' as x -- comment\r\n, 'b' as y"),
            "{\"DataSetName\":\"ConsultaSQL_DataSet\",\"DataSetCount\":1,"
            "\"DataFieldList\":[{\"x\":\"a\",\"y\":\"b\"}],\"Status\":\"1\"}");
}

TEST_F(AdHocQueriesTest, AnSqlTextThatFailsAnswersStatusTwoAndIsLogged) {
  const std::string invalid_utf8 = "select '\xff' as x";
  const char* const texts[] = {
      "select * from nao_existe",
      // The whole first piece runs, name and "=" included.
      "sql=select 1",
      "",
      "set search_path = public",
      // Fails after its first rows.
      "select (10 / (3 - n))::text as x from generate_series(1, 5) n",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    LogCapture log;
    EXPECT_EQ(SqlText(text), kFailed);
    EXPECT_EQ(log.Lines().size(), 1u);
  }
  EXPECT_EQ(SqlText(invalid_utf8), kFailed);
}

TEST_F(AdHocQueriesTest, AnSqlTextCannotWriteWhateverWordsItHides) {
  const std::string before = Categories();
  const std::string sequence = Scalar(
      "SELECT pg_get_serial_sequence('dbo.\"Categorias\"', 'Código')");
  const std::string next_value = "select nextval('" + sequence + "')";
  const std::string texts[] = {
      "truncate \"Categorias\"",
      "update\t\"Categorias\"\tset \"Descrição\" = 'X'",
      "with d as (delete\tfrom \"Categorias\" returning 1) select * from d",
      "select 1; truncate \"Categorias\"",
      "commit",
      next_value,
      "select set_config('transaction_read_only', 'off', false)",
      "merge\tinto\t\"Categorias\" c using (select 1 as k) s on false "
      "when not matched then insert\t(\"Descrição\") values ('X')",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(SqlText(text), kFailed);
    EXPECT_EQ(Categories(), before);
    EXPECT_FALSE(conn().InTransaction());
  }
  // The session is as it was: later statements write as usual.
  EXPECT_EQ(Scalar("SHOW transaction_read_only"), "off");
}

// The texts never run on the program's main connection; a request without
// a connection for them answers as for a database error. Either way the
// reason is in the program log.
TEST_F(AdHocQueriesTest, WithoutAnAdHocConnectionNothingRuns) {
  PutFile(current_folder() / "trava.sql",
          "select pg_advisory_lock(5) as travada");
  db::Connection* const own = ctx().conn;
  const struct {
    bool main_connection;
    db::Connection* conn;
    const char* noted;
  } cases[] = {
      {true, own, "recusada na conexão principal do programa"},
      {false, nullptr, "sem conexão de consultas avulsas"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.noted);
    ctx().main_connection = c.main_connection;
    ctx().conn = c.conn;
    LogCapture log;
    EXPECT_EQ(SqlText("select pg_advisory_lock(5) as travada"), kFailed);
    EXPECT_EQ(Stored("/trava.sql"), Empty("ConsultaSQL_DataSet"));
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines)
      EXPECT_NE(line.find(c.noted), std::string::npos) << line;
  }
  ctx().main_connection = false;
  ctx().conn = own;
  EXPECT_EQ(Scalar("SELECT count(*) FROM pg_locks WHERE locktype = "
                   "'advisory'"),
            "0");
}

TEST_F(AdHocQueriesTest, ARequestWhoseTimeRanOutAnswersAsADatabaseError) {
  PutFile(current_folder() / "teste.sql", "SELECT 1 AS \"Um\"");
  ctx().deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  LogCapture log;
  EXPECT_EQ(SqlText("select 1 as um"), kFailed);
  EXPECT_EQ(Stored("/teste.sql"), Empty("ConsultaSQL_DataSet"));
  EXPECT_EQ(log.Lines().size(), 2u);
  EXPECT_FALSE(conn().InTransaction());
}

TEST_F(AdHocQueriesTest, Utf8ToAnsiTextKeepsWhatTheCodePageHolds) {
  EXPECT_EQ(Utf8ToAnsiText("select 'ação €'"), "select 'ação €'");
  EXPECT_EQ(Utf8ToAnsiText("łódź"), "?ód?");
  EXPECT_EQ(Utf8ToAnsiText("abc\xff"), "");
  EXPECT_EQ(Utf8ToAnsiText(""), "");
}

}  // namespace
}  // namespace varlo::files
