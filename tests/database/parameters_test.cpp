/*
 * Tests how parameters are seeded from an ini file into the database, how the product-load support
 * SQL file is written, and how the sale-price function is detected. SeedParameters reads the
 * ConexoesRemotas section, writes defaults back to the file and stores them in tb_PALM_Parametro.
 * WriteSupportFiles creates vw_PALM_Cg_Produtos.sql. CheckPriceFunctionAvailable sets a
 * process-wide flag. Most tests share one schema database, while the bare-database tests make
 * their own.
 */
#include "database/parameters.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/files.h"
#include "base/ini_file.h"
#include "base/process_flags.h"
#include "base/scramble.h"
#include "database/query_helpers.h"
#include "support/schema_db.h"
#include "support/test_db.h"

namespace varlo::db {
namespace {

using varlo::testing::CreateSchemaTestDatabase;
using varlo::testing::CreateTestDatabase;
using varlo::testing::TempDir;

class ParametersTest : public ::testing::Test {
 protected:
  // The schema database is created once per suite, so parameter rows written by one test are still
  // present when the next test starts.
  static void SetUpTestSuite() {
    conninfo_ =
        new std::string(CreateSchemaTestDatabase("t_database_parameters"));
  }
  static void TearDownTestSuite() { delete conninfo_; }

  // A missing or repeated row comes back as a marker such as "<0 rows>" instead of failing, so the
  // assertion message shows the row count. A SQL NULL comes back as "NULL".
  std::string Parameter(Connection& conn, const char* name) {
    const Result r = conn.Exec(
        "SELECT \"Valor\" FROM \"tb_PALM_Parametro\" WHERE \"Nome\" = $1",
        {P(name)});
    if (r.Rows() != 1) return "<" + std::to_string(r.Rows()) + " rows>";
    return r.IsNull(0, 0) ? "NULL" : std::string(r.Text(0, 0));
  }

  static std::string* conninfo_;
  // gtest builds a new fixture object for each test, so each test gets its own TempDir.
  TempDir dir_;
};
std::string* ParametersTest::conninfo_ = nullptr;

// The ini holds only an unrelated section. The missing keys are added to the file, and the
// existing ConnectionString is left as it was.
TEST_F(ParametersTest, IniWithoutSectionGetsDefaultsInFileAndDatabase) {
  Connection conn(*conninfo_);
  const auto ini = dir_.path() / "System.ini";
  base::SaveTextToFile("[ADOConnection]\r\nConnectionString=x\r\n", ini);
  const SeededParameters seeded = SeedParameters(conn, ini);
  EXPECT_EQ(seeded.unidade, "1");
  EXPECT_EQ(seeded.preco_nome, "");
  EXPECT_TRUE(seeded.stored);
  const base::IniFile file = base::IniFile::Load(ini);
  EXPECT_EQ(file.Get("ConexoesRemotas", "Unidade"), "1");
  EXPECT_EQ(file.Get("ConexoesRemotas", "PrecoNome"), "");
  EXPECT_EQ(file.Get("ADOConnection", "ConnectionString"), "x");
  EXPECT_EQ(Parameter(conn, "Unidade"), "1");
  EXPECT_EQ(Parameter(conn, "PrecoNome"), "");
  // The database's scramble uses the program's key from now on.
  EXPECT_EQ(Parameter(conn, "ChaveCriptografia"), base::DefaultScrambleKey());
}

// Surrounding spaces are stripped, so " 2 " is stored as "2". The apostrophe and the accented
// letter must reach the database unchanged. A second seed overwrites the first seed's rows.
TEST_F(ParametersTest, ValuesAreTrimmedAndReplaceTheStoredOnes) {
  Connection conn(*conninfo_);
  const auto ini = dir_.path() / "System.ini";
  base::SaveTextToFile(
      "[ConexoesRemotas]\r\nUnidade= 2 \r\nPrecoNome=  Salão O'Neil \r\n", ini);
  SeedParameters(conn, ini);
  EXPECT_EQ(Parameter(conn, "Unidade"), "2");
  EXPECT_EQ(Parameter(conn, "PrecoNome"), "Salão O'Neil");
  // An empty unit key is written as "1".
  base::SaveTextToFile("[ConexoesRemotas]\r\nUnidade=\r\nPrecoNome=BALCAO\r\n", ini);
  SeedParameters(conn, ini);
  EXPECT_EQ(Parameter(conn, "Unidade"), "1");
  EXPECT_EQ(Parameter(conn, "PrecoNome"), "BALCAO");
  EXPECT_EQ(base::IniFile::Load(ini).Get("ConexoesRemotas", "Unidade"), "1");
}

// Without the schema the parameter table is missing and the store fails. Seeding still returns the
// default unit, writes it to the ini and reports stored as false.
TEST_F(ParametersTest, DatabaseWithoutParameterTableStartsAnyway) {
  Connection conn(CreateTestDatabase("t_database_parameters_bare"));
  const auto ini = dir_.path() / "System.ini";
  const SeededParameters seeded = SeedParameters(conn, ini);
  EXPECT_FALSE(seeded.stored);
  EXPECT_EQ(seeded.unidade, "1");
  EXPECT_EQ(base::IniFile::Load(ini).Get("ConexoesRemotas", "Unidade"), "1");
  // The connection is still usable: the failed write was rolled back.
  EXPECT_EQ(conn.Exec("SELECT 1").Text(0, 0), "1");
}

// rfind with position 0 matches only at the start, so it checks that the header is a prefix. An
// existing file is kept even if it holds other text, and a removed file is rewritten with the same
// default text.
TEST_F(ParametersTest, SupportFileIsWrittenOnlyWhenMissing) {
  const auto file = dir_.path() / "vw_PALM_Cg_Produtos.sql";
  EXPECT_EQ(WriteSupportFiles(dir_.path()), std::nullopt);
  const std::string written = base::LoadTextFile(file);
  EXPECT_EQ(
      written.rfind("-- MODIFIQUE ESTE ARQUIVO PARA ALTERAR A FORMA COMO É "
                    "REALIZADA A CARGA DE PRODUTOS --\r\n",
                    0),
      0u);
  base::SaveTextToFile("SELECT 1 AS \"Produto\"", file);
  EXPECT_EQ(WriteSupportFiles(dir_.path()), std::nullopt);
  EXPECT_EQ(base::LoadTextFile(file), "SELECT 1 AS \"Produto\"");
  std::filesystem::remove(file);
  EXPECT_EQ(WriteSupportFiles(dir_.path()), std::nullopt);
  EXPECT_EQ(base::LoadTextFile(file), written);
}

// Writing into a directory that does not exist fails. The error carries the file name, the message
// and the text that would have been written.
TEST_F(ParametersTest, SupportFileThatCannotBeWrittenIsReported) {
  const auto missing = dir_.path() / "nao-existe";
  const auto error = WriteSupportFiles(missing);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->name, "vw_PALM_Cg_Produtos.sql");
  EXPECT_EQ(error->message,
            "Erro ao tentar criar o arquivo \"vw_PALM_Cg_Produtos.sql\".");
  EXPECT_NE(error->text.find("MODIFIQUE ESTE ARQUIVO"), std::string::npos);
}

// The default query must run on the schema, with Produto as column 0 and Montagem as column 6.
TEST_F(ParametersTest, SupportProductQueryRunsOnTheSchema) {
  Connection conn(*conninfo_);
  ASSERT_EQ(WriteSupportFiles(dir_.path()), std::nullopt);
  const std::string sql = base::LoadTextFile(dir_.path() / "vw_PALM_Cg_Produtos.sql");
  const Result r = conn.Exec(sql);
  EXPECT_EQ(r.ColumnIndex("Produto"), 0);
  EXPECT_EQ(r.ColumnIndex("Montagem"), 6);
}

// The flag is set to true first, so the false result shows that the check overwrote it. Creating
// the function then turns the flag back to true.
TEST_F(ParametersTest, PriceFunctionFlagFollowsTheDatabase) {
  Connection conn(CreateTestDatabase("t_database_parameters_price"));
  conn.Exec("DROP FUNCTION IF EXISTS \"fn_GetPrecoDeVenda\"");
  base::SetPriceFunctionAvailable(true);
  EXPECT_FALSE(CheckPriceFunctionAvailable(conn));
  EXPECT_FALSE(base::PriceFunctionAvailable());
  conn.Exec(
      "CREATE FUNCTION \"fn_GetPrecoDeVenda\"(bigint, smallint) "
      "RETURNS numeric LANGUAGE sql AS 'SELECT 1.0'");
  EXPECT_TRUE(CheckPriceFunctionAvailable(conn));
  EXPECT_TRUE(base::PriceFunctionAvailable());
}

}  // namespace
}  // namespace varlo::db
