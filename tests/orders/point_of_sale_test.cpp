// The demo's point of sale (db/demo/80_ponto_de_venda.sql) on the demo
// restaurant: what it makes of each kind of queued request, rows written
// the way the server writes them, and the status each row leaves with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/pg.h"
#include "support/schema_db.h"
#include "support/test_db.h"

namespace varlo::orders {
namespace {

constexpr char kDatabase[] = "t_orders_point_of_sale";

class PointOfSaleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    varlo::testing::CreateSchemaTestDatabase(kDatabase, true);
  }

  // The point of sale writes its own tables, which the server's role may
  // not: it runs as the cluster's superuser, as the demo's loop does.
  db::Connection pos_{varlo::testing::AdminConninfo(kDatabase)};

  std::string Scalar(const std::string& sql) {
    const db::Result r = pos_.Exec(sql);
    return r.Rows() == 0 || r.IsNull(0, 0) ? "" : std::string(r.Text(0, 0));
  }
  // Queues a request as the server writes it; answers its row's code.
  int Queue(int tipo, int atendimento, const std::string& columns = "",
            const std::string& values = "") {
    return std::stoi(Scalar(
        "INSERT INTO dbo.\"Remoto_Pedidos\" (\"DataDaInclusão\", \"Status\", "
        "\"Tipo\", \"Unidade\", \"Atendimento\", \"Vendedor\"" +
        columns + ") VALUES (LOCALTIMESTAMP, 0, " + std::to_string(tipo) +
        ", 1, " + std::to_string(atendimento) + ", 11" + values +
        ") RETURNING \"Código\""));
  }
  int Apply() { return std::stoi(Scalar("SELECT demo.aplicar_fila()")); }
  std::string Status(int codigo) {
    return Scalar(
        "SELECT \"Status\" FROM dbo.\"Remoto_Pedidos\" WHERE "
        "\"Código\" = " +
        std::to_string(codigo));
  }
  // The bill lines of a table of unit 1: "product x quantity = total", in
  // product order, then the total with the service charge.
  std::string Bill(int atendimento) {
    return Scalar(
        "SELECT string_agg(CASE \"Tipo\" WHEN 'P' THEN \"Codigo\" || 'x' || "
        "\"Qde\" || '=' || \"Total\" ELSE \"Tipo\" || '=' || \"Total\" END, "
        "' ' ORDER BY \"Tipo\" = 'T', \"Tipo\" = 'C', \"Codigo\") FROM "
        "dbo.\"fn_PALM_Pedido_CheckStatus\"(1, " +
        std::to_string(atendimento) + ", true, true)");
  }
  std::string AccountStatus(int atendimento) {
    return Scalar(
        "SELECT \"Status\" FROM dbo.\"Lançamentos\" WHERE \"Unidade\" = 1 AND "
        "\"Atendimento\" = " +
        std::to_string(atendimento) + " AND \"DataDeEmissão\" IS NULL");
  }
};

TEST_F(PointOfSaleTest, ExclusionsCancelWholeOrdersOrQuantities) {
  // Table 3: fries, chopp x2 and a soda (order 10011), then a steak, a side
  // and chopp x2 (order 10012).
  ASSERT_EQ(Bill(3),
            "101x1.00=32.90 302x1.00=89.90 303x1.00=84.90 706x1.00=12.90 "
            "801x4.00=47.60 C=26.82 T=268.20");
  const char kId[] = "'a0000000-0000-4000-8000-000000000001'";
  const int whole = Queue(211, 3, ", \"Remoto_PedidosID\", \"Pedido\"",
                          std::string(", ") + kId + ", 10011");
  EXPECT_EQ(Apply(), 1);
  EXPECT_EQ(Status(whole), "1");
  EXPECT_EQ(Bill(3),
            "302x1.00=89.90 303x1.00=84.90 801x2.00=23.80 C=19.86 T=198.60");
  // One chopp of any order: the item is split, the cancelled part kept with
  // a negative factor.
  const char kPart[] = "'a0000000-0000-4000-8000-000000000002'";
  const int part = Queue(211, 3, ", \"Remoto_PedidosID\", \"Pedido\"",
                         std::string(", ") + kPart + ", 0");
  pos_.Exec(
      std::string("INSERT INTO dbo.\"Remoto_Pedidos_Itens\" "
                  "(\"Remoto_PedidosID\", \"Produto\", \"Tipo\", \"Qtd\") "
                  "VALUES (") +
      kPart + ", 801, '211', 1)");
  EXPECT_EQ(Apply(), 1);
  EXPECT_EQ(Status(part), "1");
  EXPECT_EQ(Bill(3),
            "302x1.00=89.90 303x1.00=84.90 801x1.00=11.90 C=18.67 T=186.70");
  EXPECT_EQ(
      Scalar("SELECT count(*) FROM dbo.\"Pedidos_Produtos\" WHERE "
             "\"Pedido\" = 10012 AND \"Produto\" = 801 AND \"Fator\" < 0"),
      "1");
  // The same request queued again is not applied twice.
  const int again = Queue(211, 3, ", \"Remoto_PedidosID\", \"Pedido\"",
                          std::string(", ") + kPart + ", 0");
  EXPECT_EQ(Apply(), 1);
  EXPECT_EQ(Status(again), "2");
  EXPECT_EQ(Bill(3),
            "302x1.00=89.90 303x1.00=84.90 801x1.00=11.90 C=18.67 T=186.70");
}

TEST_F(PointOfSaleTest, TransfersMoveItemsWithTheirParts) {
  // Table 10: a steak with two free sides (order 10052) and three sodas
  // (order 10053) move to free table 11.
  const char kSteak[] = "'b0000000-0000-4000-8000-000000000001'";
  const int steak = Queue(210, 10,
                          ", \"Remoto_PedidosID\", \"Pedido\", "
                          "\"AtendimentoDestino\"",
                          std::string(", ") + kSteak + ", 10052, 11");
  pos_.Exec(std::string("INSERT INTO dbo.\"Remoto_Pedidos_Itens\" "
                        "(\"Remoto_PedidosID\", \"Produto\", \"Tipo\") "
                        "VALUES (") +
            kSteak + ", 301, '210')");
  const int sodas =
      Queue(210, 10,
            ", \"Remoto_PedidosID\", \"Pedido\", "
            "\"AtendimentoDestino\"",
            ", 'b0000000-0000-4000-8000-000000000002', 10053, 11");
  EXPECT_EQ(Apply(), 2);
  EXPECT_EQ(Status(steak), "1");
  EXPECT_EQ(Status(sodas), "1");
  EXPECT_EQ(Bill(11), "301x2.00=279.80 702x3.00=16.50 C=29.63 T=296.30");
  EXPECT_EQ(Bill(10).find("301x"), std::string::npos) << Bill(10);
  EXPECT_EQ(Bill(10).find("702x"), std::string::npos) << Bill(10);
  // The sides went with the steak, under its new number.
  EXPECT_EQ(
      Scalar("SELECT string_agg(s.\"Produto\" || '@' || "
             "(s.\"SubItem\" = m.\"Item\"), ',' ORDER BY s.\"Produto\") "
             "FROM dbo.\"Pedidos_Produtos\" m JOIN dbo.\"Pedidos_Produtos\" s "
             "ON s.\"Pedido\" = m.\"Pedido\" AND s.\"SubItem\" <> 0 "
             "WHERE m.\"Produto\" = 301 AND m.\"Pedido\" <> 10052"),
      "1208@true,1209@true");
}

TEST_F(PointOfSaleTest, AWholeServiceMovesOrJoinsTheDestination) {
  // Table 5 to free table 6: the account takes the new number.
  const std::string bill5 = Bill(5);
  const int move = Queue(11, 5, ", \"Localização\"", ", 6");
  EXPECT_EQ(Apply(), 1);
  EXPECT_EQ(Status(move), "1");
  EXPECT_EQ(Bill(6), bill5);
  EXPECT_EQ(Bill(5), "T=0.00");
  // Table 6 into open table 12: one account with the orders of both; the
  // other is closed as cancelled.
  const int join = Queue(11, 6, ", \"Localização\"", ", 12");
  EXPECT_EQ(Apply(), 1);
  EXPECT_EQ(Status(join), "1");
  EXPECT_EQ(Bill(6), "T=0.00");
  EXPECT_EQ(Scalar("SELECT count(*) FROM dbo.\"Pedidos\" p JOIN "
                   "dbo.\"Lançamentos\" l ON l.\"Código\" = p.\"Lançamento\" "
                   "WHERE l.\"Unidade\" = 1 AND l.\"Atendimento\" = 12 AND "
                   "l.\"DataDeEmissão\" IS NULL"),
            "4");
  // To a table that does not exist: refused, nothing moves.
  const int nowhere = Queue(11, 12, ", \"Localização\"", ", 99");
  EXPECT_EQ(Apply(), 1);
  EXPECT_EQ(Status(nowhere), "2");
}

TEST_F(PointOfSaleTest, UnlockBillRequestAndRefusals) {
  // Table 8 is blocked: an order there is refused until it is unlocked.
  const int blocked = Queue(1, 8, ", \"Produto\", \"Qde\"", ", 801, 1");
  EXPECT_EQ(Apply(), 1);
  EXPECT_EQ(Status(blocked), "2");
  const int unlock = Queue(11, 8, ", \"Localização\"", ", 0");
  const int order = Queue(1, 8, ", \"Produto\", \"Qde\"", ", 801, 1");
  EXPECT_EQ(Apply(), 2);
  EXPECT_EQ(Status(unlock), "1");
  EXPECT_EQ(Status(order), "1");
  EXPECT_EQ(Scalar("SELECT \"Mensagem\" FROM "
                   "dbo.\"fn_PALM_Atendimento_CheckStatus\"(1, 8)"),
            "Atendimento disponivel!");
  // A bill request prints the bill of table 14; an order after it clears
  // the printed mark.
  const int print = Queue(9, 14, ", \"QdeHomens\"", ", 3");
  EXPECT_EQ(Apply(), 1);
  EXPECT_EQ(Status(print), "1");
  EXPECT_EQ(AccountStatus(14), "32");
  Queue(1, 14, ", \"Produto\", \"Qde\"", ", 1101, 1");
  EXPECT_EQ(Apply(), 1);
  EXPECT_EQ(AccountStatus(14), "0");
  // No such table, no such product, no open account to print or pay.
  const int table = Queue(1, 99, ", \"Produto\", \"Qde\"", ", 801, 1");
  const int product = Queue(1, 2, ", \"Produto\", \"Qde\"", ", 99999, 1");
  const int bill = Queue(9, 2);
  pos_.Exec(
      "INSERT INTO dbo.\"Remoto_Pagamentos\" (\"DataDaInclusão\", "
      "\"DataDeEdição\", \"Status\", \"Unidade\", \"Atendimento\", "
      "\"ValorPago\") VALUES (LOCALTIMESTAMP, LOCALTIMESTAMP, 0, 1, 2, 10)");
  EXPECT_EQ(Apply(), 4);
  EXPECT_EQ(Status(table), "2");
  EXPECT_EQ(Status(product), "2");
  EXPECT_EQ(Status(bill), "2");
  EXPECT_EQ(Scalar("SELECT \"Status\" FROM dbo.\"Remoto_Pagamentos\""), "2");
  EXPECT_EQ(Bill(2), "T=0.00");
  // Nothing is left to take.
  EXPECT_EQ(Apply(), 0);
}

}  // namespace
}  // namespace varlo::orders
