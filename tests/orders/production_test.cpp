// Production tracking: a device collects its concluded orders once, on the
// small restaurant of orders_fixture.cpp (orders 2021 and 2022 of table 2,
// 2031 of table 3, 2071 of table 7).
#include "orders/production.h"

#include <string>
#include <vector>

#include "orders_fixture.h"

namespace varlo::orders::testing {
namespace {

class ProductionTest : public OrdersTest {
 protected:
  ProductionTest()
      : OrdersTest("production", FixtureMode::kRestaurantCommitted) {}

  void SetUp() override {
    OrdersTest::SetUp();
    // Concluded (4) and collected (2) orders of two devices; order 9999 is
    // not in the point-of-sale books.
    Exec(
        "INSERT INTO \"RemotoAcompanhamentoProducao\" (\"DeviceID\", "
        "\"PedidoID\", \"Status\") VALUES ('TAB01', 2031, 4), "
        "('TAB01', 2021, 4), ('TAB01', 2022, 2), ('TAB02', 2071, 4), "
        "('TAB01', 9999, 4), ('TAB02', 2021, 4)");
  }

  std::string Ask(const std::string& device) {
    command::Answer answer;
    answer.SetText("DEFAULT");
    PedidosConcluidos(ctx(), device, answer);
    return answer.text();
  }

  // Every tracking row as device|order|status, in the order written.
  std::vector<std::string> Tracking() {
    return Rows(
        "SELECT \"DeviceID\", \"PedidoID\", \"Status\" FROM "
        "\"RemotoAcompanhamentoProducao\" ORDER BY \"Código\"");
  }
};

constexpr std::string_view kNone =
    "{\"DataSetName\":\"PedidosConcluidos_DataSet\",\"DataSetCount\":0,"
    "\"DataFieldList\":[]}";

TEST_F(ProductionTest, ADeviceGetsItsConcludedOrdersOnce) {
  EXPECT_EQ(Ask("TAB01"),
            "{\"DataSetName\":\"PedidosConcluidos_DataSet\","
            "\"DataSetCount\":2,\"DataFieldList\":[{\"PedidoID\":\"2031\","
            "\"Atendimento\":\"3\"},{\"PedidoID\":\"2021\",\"Atendimento\":"
            "\"2\"}]}");
  EXPECT_EQ(Ask("TAB01"), kNone);
  // The other device's rows, the same order 2021 among them, wait for it;
  // an order the books do not know stays as it was.
  EXPECT_EQ(Tracking(), (std::vector<std::string>{
                            "TAB01|2031|2", "TAB01|2021|2", "TAB01|2022|2",
                            "TAB02|2071|4", "TAB01|9999|4", "TAB02|2021|4"}));
  EXPECT_EQ(Ask("TAB02"),
            "{\"DataSetName\":\"PedidosConcluidos_DataSet\","
            "\"DataSetCount\":2,\"DataFieldList\":[{\"PedidoID\":\"2071\","
            "\"Atendimento\":\"7\"},{\"PedidoID\":\"2021\",\"Atendimento\":"
            "\"2\"}]}");
}

TEST_F(ProductionTest, OtherIdentifiersMatchNothingAndChangeNothing) {
  const std::vector<std::string> before = Tracking();
  for (const char* device : {"TAB03", "", "TAB01' OR '1'='1", "TAB\"01",
                             "'; UPDATE \"RemotoAcompanhamentoProducao\" "
                             "SET \"Status\" = 2; --"}) {
    EXPECT_EQ(Ask(device), kNone) << device;
  }
  EXPECT_EQ(Tracking(), before);
}

TEST_F(ProductionTest, DeviceIdentifiersCompareWithoutLetterCase) {
  EXPECT_NE(Ask("tab02"), kNone);
  EXPECT_EQ(Ask("TAB02"), kNone);
}

// A failure while marking the orders marks none of them: the device gets
// an empty answer and the same orders the next time.
TEST_F(ProductionTest, AFailureMarksNothing) {
  Exec(
      "CREATE FUNCTION public.t_falha_2021() RETURNS trigger LANGUAGE plpgsql "
      "AS $$ BEGIN IF NEW.\"PedidoID\" = 2021 THEN RAISE EXCEPTION "
      "'falha'; END IF; RETURN NEW; END $$; CREATE TRIGGER t_falha BEFORE "
      "UPDATE ON \"RemotoAcompanhamentoProducao\" FOR EACH ROW EXECUTE "
      "FUNCTION public.t_falha_2021()");
  command::Answer answer;
  answer.SetText("DEFAULT");
  EXPECT_THROW(PedidosConcluidos(ctx(), "TAB01", answer), db::SqlError);
  Exec(
      "DROP TRIGGER t_falha ON \"RemotoAcompanhamentoProducao\"; "
      "DROP FUNCTION public.t_falha_2021()");
  EXPECT_EQ(answer.text(), "");
  EXPECT_EQ(Scalar("SELECT count(*) FROM \"RemotoAcompanhamentoProducao\" "
                   "WHERE \"Status\" = 4"),
            "5");
  EXPECT_NE(Ask("TAB01"), kNone);
}

}  // namespace
}  // namespace varlo::orders::testing
