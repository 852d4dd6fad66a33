// Order entry by parameters on the small restaurant of orders_fixture.cpp:
// the answer lines, the quantity and the texts as they reach the queue.
#include "orders/order_by_parameters.h"

#include <string>
#include <vector>

#include "base/counters.h"
#include "orders_fixture.h"

namespace varlo::orders::testing {
namespace {

class OrderByParametersTest : public OrdersTest {
 protected:
  OrderByParametersTest()
      : OrdersTest("order_by_parameters", FixtureMode::kRestaurantRolledBack) {}

  std::vector<std::string> Queue() {
    return Rows(
        "SELECT \"Tipo\", \"Unidade\", \"Atendimento\", \"Vendedor\", "
        "\"Produto\", \"Qde\", \"Observacoes\", \"Localização\", "
        "\"Opcionais\", \"Cliente\" FROM \"Remoto_Pedidos\" ORDER BY "
        "\"Código\"");
  }
};

TEST_F(OrderByParametersTest, EachFormQueuesItsLine) {
  const std::uint64_t counted = base::OrdersWritten().value();
  command::Answer answer;
  PediEnv(ctx(), 1, 2, 11, 100, 2.5, "3|D'Ávila", 4, answer);
  EXPECT_EQ(answer.text(), StatusLine('0', "Pedido adicionado!"));
  PediEnv2(ctx(), 1, 2, 12, 101, 1, "", 0, "o'p", answer);
  EXPECT_EQ(answer.text(), StatusLine('0', "Pedido adicionado!"));
  PediEnv3(ctx(), 2, 1, 11, 100, 0.125, "x", 1, "", 55, answer);
  EXPECT_EQ(answer.text(), StatusLine('0', "Pedido adicionado!"));
  // Apostrophes are gone; the remark code became its text.
  EXPECT_EQ(Queue(), (std::vector<std::string>{
                         "1|1|2|11|100|2.5000|SEM GELO, DÁvila|4|<null>|<null>",
                         "1|1|2|12|101|1.0000||0|op|<null>",
                         "1|2|1|11|100|0.1250|x|1||55",
                     }));
  // The operator's metrics count each queued order.
  EXPECT_EQ(base::OrdersWritten().value() - counted, 3u);
}

TEST_F(OrderByParametersTest, RefusalsQueueNothing) {
  const std::uint64_t counted = base::OrdersWritten().value();
  command::Answer answer;
  // Table 5: credit 100,00, bill 95,00; PETISCO 4,60 plus its charge.
  PediEnv(ctx(), 1, 5, 11, 102, 1, "", 0, answer);
  EXPECT_EQ(answer.text(),
            StatusLine('1', "O pedido ultrapassa o limite da mesa."));
  PediEnv(ctx(), 1, 2, 77, 101, 1, "", 0, answer);
  EXPECT_EQ(answer.text(), StatusLine('2', "Erro: Pedido inválido."));
  EXPECT_EQ(Queue(), std::vector<std::string>{});
  EXPECT_EQ(base::OrdersWritten().value(), counted);
}

}  // namespace
}  // namespace varlo::orders::testing
