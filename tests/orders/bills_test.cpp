// The bill commands on the small restaurant of orders_fixture.cpp: bill
// print requests and what they queue, the bill as JSON and the order list.
#include "orders/bills.h"

#include <string>
#include <vector>

#include "orders_fixture.h"
#include "support/test_util.h"

namespace varlo::orders::testing {
namespace {

class BillsTest : public OrdersTest {
 protected:
  BillsTest() : OrdersTest("bills", FixtureMode::kRestaurantRolledBack) {}

  std::vector<std::string> Queue() {
    return Rows(
        "SELECT \"Tipo\", \"Unidade\", \"Atendimento\", \"Vendedor\", "
        "\"QdeHomens\", \"QdeMulheres\", \"QdeCriancas\" FROM "
        "\"Remoto_Pedidos\" ORDER BY \"Código\"");
  }
};

std::string StatusEnvelope(std::string_view status, std::string_view message) {
  return "{\"DataSetName\":\"PedidoDaConta_DataSet\",\"DataSetCount\":1,"
         "\"DataFieldList\":[],\"Status\":\"" +
         std::string(status) + "\",\"Mensagem\":\"" + std::string(message) +
         "\"}";
}

constexpr char kNoBill[] =
    "{\"DataSetName\":\"ContaJSON_DataSet\",\"DataSetCount\":0,"
    "\"DataFieldList\":[]}";

TEST_F(BillsTest, PrintRequests) {
  const std::string printed = "Conta impressa!" + std::string(24, ' ');
  const std::string sent = "Solicitacao de emissao de conta enviada";
  struct Case {
    const char* what;
    Op op;
    std::string expected;
  };
  const Case cases[] = {
      {"not open", [](auto& x, auto& a) { ContaEnv(x, 1, 1, false, a); },
       "1#O atendimento ainda não foi aberto#" + std::string(62, ' ') + "$"},
      {"not open, envelope",
       [](auto& x, auto& a) { ContaEnv(x, 1, 1, true, a); },
       StatusEnvelope("1", "O atendimento ainda não foi aberto")},
      {"open", [](auto& x, auto& a) { ContaEnv(x, 1, 2, false, a); },
       "0#" + printed + "#" + std::string(57, ' ') + "$"},
      {"open, envelope", [](auto& x, auto& a) { ContaEnv(x, 1, 2, true, a); },
       StatusEnvelope("0", printed)},
      {"blocked", [](auto& x, auto& a) { ContaEnv(x, 1, 4, false, a); },
       StatusLine('1', "O atendimento 4 está bloqueado.")},
      {"with guests",
       [](auto& x, auto& a) { ContaEnv2(x, 1, 7, 12, 3, 2, 1, false, a); },
       "0#" + sent + "#" + std::string(57, ' ') + "$"},
      {"with guests, envelope",
       [](auto& x, auto& a) { ContaEnv2(x, 1, 7, 12, 0, 0, 0, true, a); },
       StatusEnvelope("0", sent)},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.op), c.expected) << c.what;
  EXPECT_EQ(Queue(), (std::vector<std::string>{
                         "9|1|2|1|<null>|<null>|<null>",
                         "9|1|2|1|<null>|<null>|<null>",
                         "9|1|7|12|3|2|1",
                         "9|1|7|12|1|0|0",
                     }));
  EXPECT_EQ(
      RunWithoutDatabase([](auto& x, auto& a) { ContaEnv(x, 1, 2, false, a); }),
      " (failed)");
}

TEST_F(BillsTest, BillAsJson) {
  // The list envelope writes "/" as "\/".
  const std::string now = Scalar(
      "SELECT replace(to_char(LOCALTIMESTAMP, 'DD/MM/YYYY HH24:MI:SS'), '/', "
      "'\\/')");
  EXPECT_EQ(
      ContaJson(conn(), 1, 11),
      ListEnvelope(
          "AtendimentosPosicao_DataSet", 1,
          "{\"DataHora\":\"" + now +
              "\",\"ProdutoID\":\"100\",\"ProdutoNome\":\"CHOPP 300ML\","
              "\"Qtd\":\"4\",\"Preco\":\"12,5\",\"Un\":\"UN\",\"TotalUn\":"
              "\"50\",\"Subtotal\":\"50\",\"Taxa\":\"5\",\"Total\":\"55\","
              "\"Aberto\":\"True\",\"Dias\":\"0\",\"Horas\":\"3\",\"Minutos\":"
              "\"0\",\"Segundos\":\"0\",\"Status\":\"0\",\"Mensagem\":"
              "\"Atendimento em andamento\",\"Atendentes\":\"JOAO\","
              "\"Adiantamento\":\"5\",\"Desconto\":\"10\",\"TotalAPagar\":"
              "\"40\",\"Atendimento\":\"11\"}"));
  // A blocked table keeps its message; no lines, no rows.
  EXPECT_NE(ContaJson(conn(), 1, 4)
                .find("\"Mensagem\":\"O atendimento 4 está "
                      "bloqueado.\""),
            std::string::npos);
  EXPECT_EQ(ContaJson(conn(), 1, 1), kNoBill);
  EXPECT_EQ(Run([](auto& x, auto& a) { ContaJsonCommand(x, "1", "12", a); }),
            kNoBill);
  varlo::testing::LogCapture log;
  EXPECT_EQ(RunWithoutDatabase(
                [](auto& x, auto& a) { ContaJsonCommand(x, "1", "11", a); }),
            kNoBill);
  EXPECT_EQ(log.Lines().size(), 1u);
}

// A line of quantity 0 (a product given back to zero) has no unit price;
// the bill still shows every line.
TEST_F(BillsTest, ALineOfQuantityZeroKeepsTheBill) {
  Exec(
      "INSERT INTO \"Pedidos_Produtos\" (\"Código\", \"Pedido\", \"Item\", "
      "\"Produto\", \"SubItem\", \"QDE\", \"Fator\", \"Preço\", "
      "\"PreçoTotal\", \"Status\") VALUES (21112, 2111, 2, 101, 0, 0, 1, "
      "4.00, 0, 0)");
  const std::string bill = ContaJson(conn(), 1, 11);
  EXPECT_NE(bill.find("\"DataSetCount\":2"), std::string::npos) << bill;
  EXPECT_NE(bill.find("\"ProdutoID\":\"101\",\"ProdutoNome\":\"AGUA SEM "
                      "GAS\",\"Qtd\":\"0\",\"Preco\":\"\""),
            std::string::npos)
      << bill;
}

TEST_F(BillsTest, OrderList) {
  EXPECT_EQ(
      Run([](auto& x, auto& a) { Pedidos(x, 1, 7, a); }),
      ListEnvelope(
          "ListaPedidos_DataSet", 2,
          "{\"Tipo\":\"P\",\"Pedido\":\"2071\",\"PedidoProdutoID\":"
          "\"20711\",\"Item\":\"1\",\"Codigo\":\"101\",\"Descricao\":"
          "\"AGUA SEM GAS\",\"Qde\":\"2\",\"UN\":\"UN\",\"Total\":\"8\"},"
          "{\"Tipo\":\"P\",\"Pedido\":\"2071\",\"PedidoProdutoID\":"
          "\"20712\",\"Item\":\"2\",\"Codigo\":\"300\",\"Descricao\":"
          "\"PICANHA\",\"Qde\":\"1\",\"UN\":\"kg\",\"Total\":\"1234,5\"}"));
  EXPECT_EQ(Run([](auto& x, auto& a) { Pedidos(x, 1, 1, a); }), kNoBill);
  varlo::testing::LogCapture log;
  EXPECT_EQ(RunWithoutDatabase([](auto& x, auto& a) { Pedidos(x, 1, 7, a); }),
            kNoBill);
  EXPECT_EQ(log.Lines().size(), 1u);
}

}  // namespace
}  // namespace varlo::orders::testing
