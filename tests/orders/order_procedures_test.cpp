// The order and bill procedures on the small restaurant of
// orders_fixture.cpp: the spending limit, the remark codes, unknown products
// and waiters, bill requests and what each queues.
#include <string>
#include <vector>

#include "orders_fixture.h"

namespace varlo::orders::testing {
namespace {

// Runs on the small restaurant of the OrdersTest base in kRestaurantRolledBack mode; Queue reads
// back what the procedures wrote to "Remoto_Pedidos".
class OrderProceduresTest : public OrdersTest {
 protected:
  OrderProceduresTest()
      : OrdersTest("order_procedures", FixtureMode::kRestaurantRolledBack) {}

  // The queue rows the test wrote, oldest first.
  std::vector<std::string> Queue() {
    // The last column is 't' only when a row's "DataDaInclusão" equals LOCALTIMESTAMP cut to
    // milliseconds, and LOCALTIMESTAMP is the current transaction's start time.
    return Rows(
        "SELECT \"Tipo\", \"Status\", \"Unidade\", \"Atendimento\", "
        "\"Produto\", "
        "\"Qde\", \"Vendedor\", \"Observacoes\", \"Localização\", "
        "\"Opcionais\", "
        "\"Cliente\", \"QdeHomens\", \"QdeMulheres\", \"QdeCriancas\", "
        "\"DataDaInclusão\" = LOCALTIMESTAMP::timestamp(3) "
        "FROM \"Remoto_Pedidos\" ORDER BY \"Código\"");
  }
};

TEST_F(OrderProceduresTest, RemarkCodesBecomeTheirTexts) {
  struct Case {
    const char* obs;
    const char* expected;
  };
  // Numeric pieces are looked up as codes and text pieces kept, joined by ", ". For example,
  // "3|sem cebola|" gives "SEM GELO, sem cebola", with the trailing empty piece dropped.
  const Case cases[] = {
      {"3|sem cebola|", "SEM GELO, sem cebola"},
      {"3|4", "SEM GELO, BEM PASSADO"},
      {"sem sal", "sem sal"},
      // Unknown codes and empty pieces give nothing.
      {"99||4", "BEM PASSADO"},
      {"", ""},
      {"03", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Scalar("SELECT \"fn_PALM_ObservacoesPre\"($1)", {db::P(c.obs)}),
              c.expected)
        << c.obs;
  // A 400-character remark comes back 255 characters long, so the function caps what it returns.
  EXPECT_EQ(Scalar("SELECT length(\"fn_PALM_ObservacoesPre\"($1))",
                   {db::P(std::string(400, 'x'))}),
            "255");
}

TEST_F(OrderProceduresTest, OrderLinesAreCheckedThenQueued) {
  struct Case {
    const char* what;
    std::string call;
    std::string expected_row;
    bool queued;
  };
  // Rows prints the columns joined by '|': the status, the message, then the full status line.
  const std::string ok =
      "0|Pedido adicionado!|" + StatusLine('0', "Pedido adicionado!");
  const std::string invalid =
      "2|Erro: Pedido inválido.|" + StatusLine('2', "Erro: Pedido inválido.");
  const std::string limit =
      "1|O pedido ultrapassa o limite da mesa.|" +
      StatusLine('1', "O pedido ultrapassa o limite da mesa.");
  // Table 5 has credit 100,00 and a bill of 95,00. Product 101 fits at quantity 1 but not at 1.5,
  // and 102 fails only once its charge is added. Table 2 has no credit, so it has no limit.
  const Case cases[] = {
      // Table 5: credit 100,00, bill 95,00.
      {"within the limit",
       "\"sp_PALM_Pedido_Incluir\"(1, 5, 11, 101, 1, '', 1)", ok, true},
      {"limit with the charge",
       "\"sp_PALM_Pedido_Incluir\"(1, 5, 11, 102, 1, '', 1)", limit, false},
      {"limit by quantity",
       "\"sp_PALM_Pedido_Incluir\"(1, 5, 11, 101, 1.5, '', 1)", limit, false},
      {"no limit without credit",
       "\"sp_PALM_Pedido_Incluir\"(1, 2, 11, 103, 3, '', 1)", ok, true},
      {"unknown waiter", "\"sp_PALM_Pedido_Incluir\"(1, 2, 77, 101, 1, '', 1)",
       invalid, false},
      {"unknown product", "\"sp_PALM_Pedido_Incluir\"(1, 2, 11, 999, 1, '', 1)",
       invalid, false},
  };
  for (const Case& c : cases) {
    // Emptying the queue before each call makes Queue().size() count only that call's row.
    Exec("DELETE FROM \"Remoto_Pedidos\"");
    EXPECT_EQ(Rows("SELECT * FROM " + c.call),
              std::vector<std::string>{c.expected_row})
        << c.what;
    EXPECT_EQ(Queue().size(), c.queued ? 1u : 0u) << c.what;
  }
}

// Incluir2 writes its eighth argument to "Opcionais". Incluir3 writes its ninth to "Cliente" and
// leaves "Opcionais" empty rather than NULL.
TEST_F(OrderProceduresTest, EachFormWritesItsColumns) {
  Exec(
      "SELECT * FROM \"sp_PALM_Pedido_Incluir\"(1, 2, 11, 100, 2.5, "
      "'3|gelado', 4)");
  Exec(
      "SELECT * FROM \"sp_PALM_Pedido_Incluir2\"(1, 2, 12, 100, 1, '', 0, "
      "'7,8')");
  Exec(
      "SELECT * FROM \"sp_PALM_Pedido_Incluir3\"(2, 1, 11, 101, 1, 'x', 0, '', "
      "55)");
  EXPECT_EQ(Queue(),
            (std::vector<std::string>{
                "1|0|1|2|100|2.5000|11|SEM GELO, gelado|4|<null>|<null>|<null>|"
                "<null>|<null>|t",
                "1|0|1|2|100|1.0000|12||0|7,8|<null>|<null>|<null>|<null>|t",
                "1|0|2|1|101|1.0000|11|x|0||55|<null>|<null>|<null>|t",
            }));
}

TEST_F(OrderProceduresTest, BillRequests) {
  // "Conta impressa!" is 15 characters, padded to 39. With "0#", '#', 57 spaces and '$' that gives
  // 2 + 39 + 1 + 57 + 1 = 100.
  const std::string printed = "0#" + std::string("Conta impressa!") +
                              std::string(39 - 15, ' ') + "#" +
                              std::string(57, ' ') + "$";
  const std::string sent =
      "0#Solicitacao de emissao de conta enviada#" + std::string(57, ' ') + "$";
  // Both answer lines must be exactly 100 characters, or the expected rows below would be built
  // wrongly.
  ASSERT_EQ(printed.size(), 100u);
  ASSERT_EQ(sent.size(), 100u);
  // Without a waiter the request is the ADMIN's.
  EXPECT_EQ(Rows("SELECT * FROM \"sp_PALM_Conta_Imprimir\"(1, 2)"),
            std::vector<std::string>{printed + "|0|Conta impressa!" +
                                     std::string(24, ' ')});
  // No guests count as one man.
  EXPECT_EQ(
      Rows("SELECT * FROM \"sp_PALM_Conta_Imprimir2\"(1, 7, 11, 0, 0, 0)"),
      std::vector<std::string>{sent +
                               "|0|Solicitacao de emissao de conta enviada"});
  // Two men, NULL women and one child are queued as 2|0|1, so NULL counts as 0.
  EXPECT_EQ(Rows("SELECT \"Status\" FROM \"sp_PALM_Conta_Imprimir2\"(1, 7, 11, "
                 "2, NULL, 1)"),
            std::vector<std::string>{"0"});
  // Blocked: the check's own row, nothing queued.
  EXPECT_EQ(Rows("SELECT * FROM \"sp_PALM_Conta_Imprimir\"(1, 4, 11)"),
            std::vector<std::string>{
                StatusLine('1', "O atendimento 4 está bloqueado.") +
                "|1|O atendimento 4 está bloqueado."});
  // There are three type-9 rows. The first has "Vendedor" 1 because no waiter was given, and the
  // 0/0/0 request is stored as one man. The blocked table 4 queued nothing.
  EXPECT_EQ(Queue(),
            (std::vector<std::string>{
                "9|0|1|2|0|0.0000|1|<null>|<null>|<null>|<null>|<null>|<null>|<"
                "null>|t",
                "9|0|1|7|0|0.0000|11|<null>|<null>|<null>|<null>|1|0|0|t",
                "9|0|1|7|0|0.0000|11|<null>|<null>|<null>|<null>|2|0|1|t",
            }));
}

}  // namespace
}  // namespace varlo::orders::testing
