#include "files_fixture.h"

#include <map>

#include "support/schema_db.h"

namespace varlo::files::testing {
namespace {

// Unit 1 (the local unit) sells by price list 1 VAREJO.
// Categories 10 BEBIDAS and 20 PIZZAS. Products 10 ÁGUA & "GÁS" (12,50),
// 20 SUCO (no price anywhere) and 30 PIZZA GIGANTE (1.234,50).
constexpr std::string_view kRows = R"sql(
INSERT INTO "Unidades" ("Código", "Nome") VALUES (1, 'MATRIZ');
INSERT INTO "tb_PALM_Parametro" ("Nome", "Valor")
  VALUES ('Unidade', '1'), ('PrecoNome', 'VAREJO');
INSERT INTO "Precos" ("PrecoID", "PrecoNome") VALUES (1, 'VAREJO');
INSERT INTO "Categorias" ("Código", "Descrição") VALUES (10, 'BEBIDAS'), (20, 'PIZZAS');
INSERT INTO "Produtos" ("Código", "Descrição", "Categoria")
  VALUES (10, 'ÁGUA & "GÁS"', 10), (20, 'SUCO', 10), (30, 'PIZZA GIGANTE', 20);
INSERT INTO "ProdutosPrecosDeVenda" ("ProdutoID", "PrecoID", "Preco")
  VALUES (10, 1, 12.5), (30, 1, 1234.5);
)sql";

struct SuiteDatabase {
  std::string conninfo;
  std::unique_ptr<db::Connection> conn;
};

SuiteDatabase& Suite(const std::string& name) {
  static std::map<std::string, SuiteDatabase> databases;
  SuiteDatabase& database = databases[name];
  if (!database.conn) {
    database.conninfo = varlo::testing::CreateSchemaTestDatabase(name);
    database.conn = std::make_unique<db::Connection>(database.conninfo);
    database.conn->Exec("SET client_min_messages = warning");
    // The point of sale's rows, written by its owner.
    varlo::testing::AdminExec(name, kRows);
  }
  return database;
}

}  // namespace

FilesTest::FilesTest(std::string_view suite)
    : suite_("t_files_" + std::string(suite)) {}

void FilesTest::SetUp() {
  SuiteDatabase& database = Suite(suite_);
  conn_ = database.conn.get();
  conninfo_ = database.conninfo;
  program_ = std::make_unique<varlo::testing::TempDir>();
  current_ = std::make_unique<varlo::testing::TempDir>();
  in_current_ = std::make_unique<varlo::testing::InFolder>(current_->path());
  ctx_.conn = conn_;
  ctx_.program_folder = program_->path();
}

void FilesTest::TearDown() {
  in_current_.reset();
  current_.reset();
  program_.reset();
  EXPECT_FALSE(conn_->InTransaction()) << "a transaction was left open";
}

std::string FilesTest::Scalar(std::string_view sql) {
  const db::Result r = conn_->Exec(sql);
  return r.Rows() > 0 ? std::string(r.Text(0, 0)) : std::string();
}

void PutFile(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  varlo::testing::WriteAll(file, bytes);
}

}  // namespace varlo::files::testing
