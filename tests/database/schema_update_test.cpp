#include "database/schema_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/files.h"
#include "base/log.h"
#include "base/text.h"
#include "database/query_helpers.h"
#include "support/schema_db.h"
#include "support/test_db.h"

namespace varlo::db {
namespace {

using varlo::testing::CreateSchemaTestDatabase;
using varlo::testing::CreateTestDatabase;
using varlo::testing::TempDir;

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string One(Connection& conn, const std::string& sql) {
  const Result r = conn.Exec(sql);
  return r.Rows() == 0 || r.IsNull(0, 0) ? "NULL" : std::string(r.Text(0, 0));
}

// Every object of the schema the script works in, with what defines it, so
// that two snapshots differ when a run changed anything.
std::string CatalogSnapshot(Connection& conn) {
  return One(conn, R"SQL(
SELECT string_agg(x, E'\n' ORDER BY x) FROM (
  SELECT c.relname || ':' || c.relkind::text AS x
  FROM pg_class c WHERE c.relnamespace = 'dbo'::regnamespace
  UNION ALL
  SELECT p.oid::regprocedure::text || ':' || md5(p.prosrc)
  FROM pg_proc p WHERE p.pronamespace = 'dbo'::regnamespace
  UNION ALL
  SELECT a.attrelid::regclass::text || '.' || a.attname || ':' ||
         format_type(a.atttypid, a.atttypmod) || ':' || a.attnum
  FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid
  WHERE c.relnamespace = 'dbo'::regnamespace AND c.relkind = 'r'
    AND a.attnum > 0 AND NOT a.attisdropped) s)SQL");
}

TEST(SplitBatchesTest, GoLinesEndBatches) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> batches;
  } cases[] = {
      {{"SELECT 1;", "GO", "SELECT 2;", "GO"},
       {"SELECT 1;\r\n", "SELECT 2;\r\n"}},
      {{"a", "  go  ", "b", "Go", "c"}, {"a\r\n", "b\r\n"}},
      {{"a", "GO;", "b", "GO"}, {"a\r\nGO;\r\nb\r\n"}},
      {{"a", "\tGO\t", "GOTO", "GO"}, {"a\r\n", "GOTO\r\n"}},
      {{"GO", "GO"}, {"", ""}},
      {{"x"}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitBatches(c.lines), c.batches) << c.lines.front();
  }
}

TEST(SchemaScriptTest, EndsWithGoAndSplitsIntoBatches) {
  const std::vector<std::string>& lines = SchemaScriptLines();
  ASSERT_FALSE(lines.empty());
  // The last non-empty line ends the last batch, so nothing is left over.
  auto last = std::find_if(lines.rbegin(), lines.rend(),
                           [](const std::string& l) { return !l.empty(); });
  EXPECT_EQ(*last, "GO");
  EXPECT_GT(SplitBatches(lines).size(), 50u);
}

TEST(ChangeNotesTest, CarriesTheVersionsOldestFirst) {
  std::vector<std::string> versions;
  for (const ChangeNote& n : ChangeNotes()) versions.push_back(n.version);
  EXPECT_EQ(versions,
            (std::vector<std::string>{"28/08/2015-007", "11/09/2015-008",
                                      "25/09/2015-009", "21/01/2016-011"}));
  for (const ChangeNote& n : ChangeNotes()) {
    std::istringstream lines(n.text);
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line == "\r") continue;
      EXPECT_TRUE(line[0] == '+' || line[0] == '-' || line[0] == '!' ||
                  line[0] == '\t')
          << n.version << ": " << line;
    }
  }
}

TEST(ChangeNotesTest, FileListsNewestFirstInBlocks) {
  TempDir dir;
  const auto path = WriteChangeNotesFile(dir.path());
  EXPECT_EQ(path, dir.path() / "Correcoes.txt");
  const std::string text = ReadBytes(path);
  const std::string rule = "\r\n\r\n" + std::string(80, '-') + "\r\n\r\n\r\n";
  EXPECT_EQ(text.rfind("VERSÃO: 21/01/2016-011\r\n\r\n+ ", 0), 0u);
  const ChangeNote& oldest = ChangeNotes().front();
  const std::string last_block = "VERSÃO: 28/08/2015-007\r\n\r\n" +
                                 std::string(base::TrimBlanks(oldest.text)) + rule;
  ASSERT_GE(text.size(), last_block.size());
  EXPECT_EQ(text.substr(text.size() - last_block.size()), last_block);
  size_t blocks = 0;
  for (size_t p = text.find(rule); p != std::string::npos;
       p = text.find(rule, p + 1))
    ++blocks;
  EXPECT_EQ(blocks, 4u);
}

TEST(SchemaScriptTest, ShownScriptHoldsEveryLine) {
  TempDir dir;
  const auto path = WriteSchemaScriptFile(dir.path());
  EXPECT_EQ(path.filename(), "SCRIPTATUALIZACAO.TXT");
  std::string expected;
  for (const std::string& line : SchemaScriptLines()) expected += line + "\r\n";
  EXPECT_EQ(ReadBytes(path), expected);
}

TEST(SchemaRunErrorTextTest, AppendsMessageAndBatch) {
  EXPECT_EQ(SchemaRunErrorText("falhou", "SELECT 1;\r\n"),
            std::string(kUpdateFailedText) +
                "\r\n###ERRO:###\r\nfalhou\r\nSELECT 1;\r\n");
}

class SchemaUpdateDbTest : public ::testing::Test {
 protected:
  static std::string Name(const std::string& suffix) {
    return "t_database_schema_update_" + suffix;
  }
  static std::string Fresh(const std::string& suffix) {
    return CreateTestDatabase(Name(suffix));
  }
  // A point-of-sale table gone: only its owner may drop it.
  static void DropAsOwner(const std::string& suffix, const char* table) {
    varlo::testing::AdminExec(
        Name(suffix), "DROP TABLE \"" + std::string(table) + "\" CASCADE");
  }
  TempDir dir_;
};

TEST_F(SchemaUpdateDbTest, MarkMovesBetweenItsThreeStates) {
  Connection conn(Fresh("mark"));
  const std::string mark =
      "SELECT \"ValorString\" FROM \"Computadores_Configs\" "
      "WHERE \"Computador\" = 0 AND \"Chave\" = '\\WebServerAndroid\\Versao'";
  // Absent: the check writes "-" and answers false.
  EXPECT_FALSE(IsSchemaCurrent(conn));
  EXPECT_EQ(One(conn, mark), "-");
  EXPECT_FALSE(IsSchemaCurrent(conn));
  // Another version's text.
  conn.Exec(
      "UPDATE \"Computadores_Configs\" SET \"ValorString\" = 'VARLO WEBSERVER "
      "- v10'");
  EXPECT_FALSE(IsSchemaCurrent(conn));
  // Case differences are another version too.
  conn.Exec(
      "UPDATE \"Computadores_Configs\" SET \"ValorString\" = 'varlo webserver "
      "- v11'");
  EXPECT_FALSE(IsSchemaCurrent(conn));
  MarkSchemaCurrent(conn);
  EXPECT_EQ(One(conn, mark), "VARLO WEBSERVER - v11");
  EXPECT_TRUE(IsSchemaCurrent(conn));
  EXPECT_EQ(One(conn, "SELECT count(*) FROM \"Computadores_Configs\""), "1");
  // "Banco Desatualizado?": gone, and the next check asks again.
  MarkSchemaStale(conn);
  EXPECT_EQ(One(conn, mark), "NULL");
  EXPECT_FALSE(IsSchemaCurrent(conn));
  // Marking current when the row is missing inserts it.
  MarkSchemaStale(conn);
  MarkSchemaCurrent(conn);
  EXPECT_TRUE(IsSchemaCurrent(conn));
}

TEST_F(SchemaUpdateDbTest, CheckWithoutConfigurationTableFailsClearly) {
  Connection conn(Fresh("noconfig"));
  DropAsOwner("noconfig", "Computadores_Configs");
  try {
    IsSchemaCurrent(conn);
    FAIL() << "no error";
  } catch (const SchemaCheckError& e) {
    EXPECT_NE(std::string(e.what()).find("Computadores_Configs"),
              std::string::npos)
        << e.what();
  }
}

TEST_F(SchemaUpdateDbTest, SecondRunChangesNothingAndDeletesOldErrorFile) {
  Connection conn(Fresh("twice"));
  std::vector<std::pair<int, int>> calls;
  ASSERT_TRUE(RunSchemaUpdate(conn, dir_.path(), [&](int k, int n, int failed) {
    calls.emplace_back(k, n);
    EXPECT_EQ(failed, 0);
  }));
  const int total = static_cast<int>(SplitBatches(SchemaScriptLines()).size());
  ASSERT_EQ(calls.size(), static_cast<size_t>(total + 1));
  for (int k = 1; k <= total + 1; ++k)
    EXPECT_EQ(calls[k - 1], std::make_pair(k, total));
  EXPECT_TRUE(IsSchemaCurrent(conn));

  // An operator's own view on the server's routines outlives the runs.
  conn.Exec("CREATE VIEW \"vw_Operador\" AS SELECT \"fn_ZerosEsq\"('7', 3) AS z, "
            "\"PADR\"('a', '-', 2) AS p");
  const std::string before = CatalogSnapshot(conn);
  base::SaveTextToFile("-- ERROS NA ATUALIZAÇÃO", dir_.path() / "erros.txt");
  EXPECT_TRUE(RunUpdateScript(conn, dir_.path()));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "erros.txt"));
  EXPECT_EQ(CatalogSnapshot(conn), before);
  EXPECT_TRUE(RunCreationScript(conn, dir_.path()));
  EXPECT_EQ(CatalogSnapshot(conn), before);
  EXPECT_EQ(One(conn, "SELECT z || p FROM \"vw_Operador\""), "007a-");
}

TEST_F(SchemaUpdateDbTest, FailingBatchIsRecordedAndTheRunGoesOn) {
  Connection conn(Fresh("failing"));
  DropAsOwner("failing", "Regras");
  int failed_seen = 0;
  EXPECT_FALSE(RunUpdateScript(
      conn, dir_.path(), [&](int, int, int failed) { failed_seen = failed; }));
  EXPECT_GE(failed_seen, 14);  // one per handheld permission column at least

  const std::string errors = ReadBytes(dir_.path() / "erros.txt");
  EXPECT_EQ(errors.rfind("-- ERROS NA ATUALIZAÇÃO\r\n\r\n\r\nGO\r\n\r\n", 0),
            0u)
      << errors.substr(0, 200);
  std::string regras_batch;
  for (const std::string& b : SplitBatches(SchemaScriptLines()))
    if (b.find("'MobilePermissao007'") != std::string::npos) regras_batch = b;
  ASSERT_FALSE(regras_batch.empty());
  EXPECT_NE(errors.find("\r\n\r\nGO\r\n\r\n" + regras_batch),
            std::string::npos);
  // Batches after the failed ones still ran.
  EXPECT_EQ(
      One(conn, "SELECT to_regclass('\"Remoto_Pagamentos\"') IS NOT NULL"),
      "t");
  EXPECT_EQ(One(conn, "SELECT \"fn_ZerosEsq\"('7', 3)"), "007");

  // The same failure through the start-up sequence leaves the mark alone.
  std::filesystem::path creation = dir_.path() / "creation";
  std::filesystem::create_directory(creation);
  EXPECT_FALSE(RunSchemaUpdate(conn, creation));
  EXPECT_EQ(
      ReadBytes(creation / "erros.txt").rfind("-- ERROS NA CRIAÇÃO\r\n", 0),
      0u);
  EXPECT_FALSE(IsSchemaCurrent(conn));
}

TEST_F(SchemaUpdateDbTest, LostConnectionStopsTheRun) {
  const std::string info = Fresh("lost");
  Connection conn(info);
  Connection killer(info);
  int batches_tried = 0;
  try {
    RunUpdateScript(conn, dir_.path(), [&](int k, int, int) {
      batches_tried = k;
      if (k == 3) {
        killer.Exec("SELECT pg_terminate_backend($1)", {P(conn.BackendPid())});
      }
    });
    FAIL() << "no error";
  } catch (const SchemaRunError& e) {
    EXPECT_FALSE(e.batch_text().empty());
  }
  EXPECT_EQ(batches_tried, 3);
}

TEST_F(SchemaUpdateDbTest, StartupDecisionFollowsTheOperatorsAnswers) {
  struct Case {
    const char* name;
    bool current;       // the database is at the program's level
    bool break_regras;  // a point-of-sale table is missing: the runs fail
    bool kill;          // the connection is lost during the run
    std::vector<bool> answers;
    SchemaStartup outcome;
    size_t questions;
    bool opened_errors;
    bool marked;
  } cases[] = {
      {"current", true, false, false, {}, SchemaStartup::kGoOn, 0, false, true},
      {"refused",
       false,
       false,
       false,
       {false},
       SchemaStartup::kGoOn,
       1,
       false,
       false},
      {"updated",
       false,
       false,
       false,
       {true},
       SchemaStartup::kGoOn,
       1,
       false,
       true},
      {"failed_open",
       false,
       true,
       false,
       {true, true},
       SchemaStartup::kStopStartup,
       2,
       true,
       false},
      {"failed_exit",
       false,
       true,
       false,
       {true, false},
       SchemaStartup::kTerminate,
       2,
       true,
       false},
      {"lost_go_on",
       false,
       false,
       true,
       {true, true},
       SchemaStartup::kGoOn,
       2,
       false,
       false},
      {"lost_exit",
       false,
       false,
       true,
       {true, false},
       SchemaStartup::kTerminate,
       2,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string suffix = std::string("start_") + c.name;
    const std::string info = Fresh(suffix);
    Connection conn(info);
    Connection killer(info);
    if (c.current) MarkSchemaCurrent(conn);
    if (c.break_regras) DropAsOwner(suffix, "Regras");
    TempDir dir;
    std::vector<std::string> questions;
    std::vector<std::filesystem::path> opened;
    // The check and the update each take one turn on the connection; the
    // questions, which may wait long for the operator, take none.
    int turns = 0;
    bool in_turn = false;
    SchemaStartupHooks hooks{
        .ask =
            [&](std::string_view q) {
              EXPECT_FALSE(in_turn) << "asked inside a turn";
              questions.emplace_back(q);
              return questions.size() <= c.answers.size() &&
                     c.answers[questions.size() - 1];
            },
        .open_file =
            [&](const std::filesystem::path& p) { opened.push_back(p); },
        .progress =
            [&](int k, int, int) {
              EXPECT_TRUE(in_turn) << "batch run outside a turn";
              if (c.kill && k == 2)
                killer.Exec("SELECT pg_terminate_backend($1)",
                            {P(conn.BackendPid())});
            },
        .run_in_turn =
            [&](const std::function<void()>& fn) {
              ++turns;
              in_turn = true;
              try {
                fn();
              } catch (...) {
                in_turn = false;
                throw;
              }
              in_turn = false;
            }};
    EXPECT_EQ(DecideSchemaAtStartup(conn, dir.path(), hooks), c.outcome);
    ASSERT_EQ(questions.size(), c.questions);
    EXPECT_EQ(turns, c.questions > 0 && c.answers[0] ? 2 : 1);
    if (c.questions > 0) {
      EXPECT_EQ(questions[0], kAskUpdateText);
    }
    if (c.questions > 1) {
      EXPECT_EQ(questions[1].rfind(kUpdateFailedText, 0), 0u);
      EXPECT_EQ(questions[1].find("###ERRO:###") != std::string::npos, c.kill);
    }
    EXPECT_EQ(opened.size(), c.opened_errors ? 1u : 0u);
    if (c.opened_errors) {
      EXPECT_EQ(opened[0], dir.path() / "erros.txt");
    }
    if (!c.kill) {
      EXPECT_EQ(IsSchemaCurrent(conn), c.marked);
    }
  }
}

TEST(LogSchemaProgressTest, LogsEveryTenthAndTheEnd) {
  std::vector<std::string> lines;
  SetLogListener([&](const std::string& t) { lines.push_back(t); });
  SchemaProgress progress = LogSchemaProgress();
  for (int k = 1; k <= 101; ++k) progress(k, 100, k > 50 ? 1 : 0);
  SetLogListener({});
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "Atualização do banco: lote 1 de 100");
  EXPECT_EQ(lines[1], "Atualização do banco: lote 11 de 100");
  EXPECT_EQ(lines[10],
            "Atualização do banco concluída: 100 lotes, 1 com erro.");
}

}  // namespace
}  // namespace varlo::db
