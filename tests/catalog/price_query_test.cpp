// The price lookup on a database of its own, outside any transaction as the
// program runs it: a failed attempt must not hide the next one.
#include "catalog/price_query.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "command/answer.h"
#include "command/command_context.h"
#include "database/pg.h"
#include "support/schema_db.h"
#include "support/test_db.h"
#include "support/test_util.h"

namespace varlo::catalog {
namespace {

using varlo::testing::LogCapture;

// Unit 1 sells by price list 1. Product 7 costs 12,50 there and 8
// 1.234,50; product 9 has no price anywhere.
constexpr std::string_view kPrices = R"sql(
INSERT INTO "Unidades" ("Código", "Nome") VALUES (1, 'MATRIZ');
INSERT INTO "tb_PALM_Parametro" ("Nome", "Valor") VALUES ('Unidade', '1');
INSERT INTO "Precos" ("PrecoID", "PrecoNome") VALUES (1, 'VAREJO');
INSERT INTO "Categorias" ("Código", "Descrição") VALUES (1, 'GERAL');
INSERT INTO "Produtos" ("Código", "Descrição", "Categoria")
  VALUES (7, 'SUCO', 1), (8, 'RODIZIO', 1), (9, 'BRINDE', 1);
INSERT INTO "ProdutosPrecosDeVenda" ("ProdutoID", "PrecoID", "Preco")
  VALUES (7, 1, 12.5), (8, 1, 1234.5);
)sql";

class PriceQueryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    conn_ = new db::Connection(
        varlo::testing::CreateSchemaTestDatabase("t_catalog_price"));
    conn_->Exec("SET client_min_messages = warning");
    // The point of sale's rows, written by its owner.
    varlo::testing::AdminExec("t_catalog_price", kPrices);
  }
  static void TearDownTestSuite() {
    delete conn_;
    conn_ = nullptr;
  }

  std::string Price(int unidade, int ambiente, int produto) {
    command::CommandContext ctx;
    ctx.conn = conn_;
    command::Answer answer;
    answer.SetText("DEFAULT");
    QueryPrice(ctx, unidade, ambiente, produto, answer);
    return answer.text();
  }

  static db::Connection* conn_;
};
db::Connection* PriceQueryTest::conn_ = nullptr;

TEST_F(PriceQueryTest, ThePriceComesFromTheUnitsListWhenTheRoomFunctionIsMissing) {
  LogCapture log;
  EXPECT_EQ(Price(1, 2, 7), "R$ 12,50");
  EXPECT_EQ(Price(1, 2, 8), "R$ 1.234,50");
  EXPECT_EQ(Price(1, 2, 9), "R$ 0,00");
  EXPECT_EQ(Price(1, 2, 999), "R$ 0,00");
  EXPECT_EQ(log.Lines().size(), 0u) << "a missing function is not a fault";
}

// The point-of-sale databases that have the room price function answer
// from it; one that fails passes to the next function. The function is the
// point-of-sale system's own: the test plays a database that has it.
TEST_F(PriceQueryTest, ThePriceComesFromTheRoomFunctionWhenTheDatabaseHasIt) {
  conn_->Exec(
      "CREATE FUNCTION dbo.\"fn_GetPrecoDeVendaPorAmbiente\"(a integer, "
      "u integer, amb integer, p integer) RETURNS numeric(19,4) "
      "LANGUAGE sql AS $$ SELECT CASE WHEN $4 = 0 THEN 1/0 "
      "ELSE $2 * 1000 + $3 * 100 + $4 + 0.5 END $$");
  LogCapture log;
  EXPECT_EQ(Price(1, 2, 7), "R$ 1.207,50");
  EXPECT_EQ(log.Lines().size(), 0u);
  // Division by zero in the room function: the unit's list answers.
  EXPECT_EQ(Price(1, 2, 0), "R$ 0,00");
  EXPECT_EQ(log.Lines().size(), 1u);
  conn_->Exec(
      "DROP FUNCTION dbo.\"fn_GetPrecoDeVendaPorAmbiente\"(integer, integer, "
      "integer, integer)");
}

TEST_F(PriceQueryTest, ALostConnectionIsNotAPriceOfZero) {
  db::Connection lost(varlo::testing::ClusterConninfo() +
                      " dbname=t_catalog_price");
  lost.Close();
  command::CommandContext lost_ctx;
  lost_ctx.conn = &lost;
  command::Answer answer;
  answer.SetText("DEFAULT");
  EXPECT_THROW(QueryPrice(lost_ctx, 1, 2, 7, answer), db::SqlError);
  EXPECT_EQ(answer.text(), "-");

  lost_ctx.conn = nullptr;
  answer.SetText("DEFAULT");
  EXPECT_THROW(QueryPrice(lost_ctx, 1, 2, 7, answer), std::runtime_error);
  EXPECT_EQ(answer.text(), "DEFAULT");
}

// A database without the program's price functions: every attempt fails.
TEST(PriceQueryBareDatabaseTest, EveryFunctionMissingGivesZero) {
  db::Connection bare(
      varlo::testing::CreateTestDatabase("t_catalog_price_bare"));
  command::CommandContext ctx;
  ctx.conn = &bare;
  command::Answer answer;
  QueryPrice(ctx, 1, 2, 10, answer);
  EXPECT_EQ(answer.text(), "R$ 0,00");
}

}  // namespace
}  // namespace varlo::catalog
