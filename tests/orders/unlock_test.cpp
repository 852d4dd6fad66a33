// Unlocking a blocked service, on the small restaurant of orders_fixture.cpp
// (table 4 of unit 1 is blocked at the cash desk, table 2 is open).
#include "orders/unlock.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "orders_fixture.h"
#include "support/test_util.h"

namespace varlo::orders::testing {
namespace {

class UnlockTest : public OrdersTest {
 protected:
  UnlockTest() : OrdersTest("unlock", FixtureMode::kRestaurantCommitted) {}

  std::string Unlock(int atendimento, int unidade, int usuario) {
    command::Answer answer;
    answer.SetText("DEFAULT");
    DesbloquearAtendimento(ctx(), atendimento, unidade, usuario, answer);
    return answer.text();
  }

  std::vector<std::string> Requests() {
    return Rows(
        "SELECT \"Status\", \"Tipo\", \"Atendimento\", \"Produto\", \"Qde\", "
        "\"Vendedor\", \"Observacoes\", \"Cliente\", \"Unidade\", "
        "\"Localização\", \"Opcionais\", \"QdeHomens\", \"QdeMulheres\", "
        "\"QdeCriancas\", \"Remoto_PedidosID\", "
        "\"DataDaInclusão\" = \"DataDeEdição\", "
        "abs(extract(epoch FROM \"DataDaInclusão\" - LOCALTIMESTAMP)) < 60 "
        "FROM \"Remoto_Pedidos\" ORDER BY \"Código\"");
  }
};

TEST_F(UnlockTest, ABlockedServiceIsQueuedForUnlocking) {
  EXPECT_EQ(Unlock(4, 1, 12),
            "{\"Result\":true,\"Message\":\"Atendimento desbloqueado.\"}");
  EXPECT_EQ(Requests(), (std::vector<std::string>{
                            "0|11|4|0|0.0000|12||0|1|0||0|0|0|<null>|t|t"}));
}

TEST_F(UnlockTest, OtherServicesAreRefusedWithNothingWritten) {
  struct Case {
    int atendimento, unidade;
    std::string_view message;
  } cases[] = {
      {2, 1, "O atendimento não está bloqueado."},
      {1, 1, "O atendimento não está bloqueado."},
      {99, 1, "Informe um atendimento existente."},
      {4, 2, "Informe um atendimento existente."},
      // The unit put first, as the other table commands take it: service 1
      // of unit 4 does not exist.
      {1, 4, "Informe um atendimento existente."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        Unlock(c.atendimento, c.unidade, 12),
        "{\"Result\":false,\"Message\":\"" + std::string(c.message) + "\"}")
        << c.unidade << "/" << c.atendimento;
  }
  EXPECT_EQ(Requests(), std::vector<std::string>());
}

// A request the database refuses (here a lock held by the point-of-sale
// side outlasting the statement's time-out) is answered, not lost silently.
TEST_F(UnlockTest, ARefusedRequestIsAnsweredAndLogged) {
  db::Connection other(conninfo());
  other.Exec("BEGIN");
  other.Exec("LOCK TABLE \"Remoto_Pedidos\" IN EXCLUSIVE MODE");
  Exec("SET lock_timeout = '100ms'");
  varlo::testing::LogCapture log;
  const std::string answer = Unlock(4, 1, 12);
  Exec("SET lock_timeout = 0");
  other.Exec("ROLLBACK");
  EXPECT_THAT(answer, ::testing::StartsWith(
                          "{\"Result\":false,\"Message\":\"ERROR:  "));
  EXPECT_THAT(answer, ::testing::HasSubstr("lock timeout"));
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_THAT(log.Lines()[0], ::testing::StartsWith("Desbloqueio: "));
  EXPECT_EQ(Requests(), std::vector<std::string>());
}

}  // namespace
}  // namespace varlo::orders::testing
