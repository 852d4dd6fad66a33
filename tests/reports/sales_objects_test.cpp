// The sales, goal, commission and ABC curve objects of the schema script on
// the small restaurant of the fixture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports_fixture.h"

namespace varlo::reports {
namespace {

using Lines = std::vector<std::string>;

class SalesObjectsTest : public testing::ReportsTest {
 protected:
  SalesObjectsTest() : ReportsTest("sales_objects") {}

  // The row of fn_PALM_CheckMeta for a unit and waiter now.
  std::string CheckMeta(int unidade, int garcon) {
    const Lines rows =
        Rows("SELECT * FROM \"fn_PALM_CheckMeta\"($1, $2, LOCALTIMESTAMP)",
             {db::P(unidade), db::P(garcon)});
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? "" : rows[0];
  }

  // The ABC curve of today (every unit), one text per row.
  Lines CurveOfToday() {
    return Rows(
        "SELECT * FROM \"fn_PALM_VendasCurvaABC\"(date_trunc('day', "
        "LOCALTIMESTAMP), date_trunc('day', LOCALTIMESTAMP) + interval "
        "'1 day' - interval '3 milliseconds', 0)");
  }
};

// Counted today: the open accounts (table 2: 100,00, table 4: 4,00) and the
// account closed today (two orders of 25,00 and the service-charge order of
// 5,00); not the one emitted yesterday at 23:59, not the cancelled one.
// Both orders of 25,00 count, though they share a value.
TEST_F(SalesObjectsTest, AWaitersDayCountsEveryOrderOfTheDaysAccounts) {
  EXPECT_EQ(Rows("SELECT * FROM \"fn_PALM_Garcon_CheckVendas\"(11, "
                 "LOCALTIMESTAMP)"),
            Lines({"11|JOAO|4|154.0000|5.0000"}));
}

TEST_F(SalesObjectsTest, AnOpenAccountOpenedYesterdayCountsForToday) {
  EXPECT_EQ(Rows("SELECT * FROM \"fn_PALM_Garcon_CheckVendas\"(14, "
                 "LOCALTIMESTAMP)"),
            Lines({"14|ANA|1|12.5000|0.0000"}));
}

TEST_F(SalesObjectsTest, AnAccountEmittedYesterdayCountsForYesterdayOnly) {
  // Yesterday: the account emitted at 23:59 and the open ones.
  EXPECT_EQ(Rows("SELECT * FROM \"fn_PALM_Garcon_CheckVendas\"(11, "
                 "LOCALTIMESTAMP - interval '1 day')"),
            Lines({"11|JOAO|3|204.0000|0.0000"}));
}

TEST_F(SalesObjectsTest, AWaiterWithoutSalesHasNoRow) {
  EXPECT_EQ(Rows("SELECT * FROM \"fn_PALM_Garcon_CheckVendas\"(13, "
                 "LOCALTIMESTAMP)"),
            Lines());
}

// The older form counts the orders with valid items and takes the service
// charge of the orders only where the account carries it (table 4's does
// not).
TEST_F(SalesObjectsTest, TheOlderFormTakesTheChargeOfAccountsThatCarryIt) {
  EXPECT_EQ(Rows("SELECT * FROM \"fn_VendasGarcon\"(11, LOCALTIMESTAMP)"),
            Lines({"11|JOAO|5|159.0000|15.0000"}));
  EXPECT_EQ(Rows("SELECT * FROM \"vw_PALM_FaturadoHoje\" ORDER BY 1"),
            Lines({"11|JOAO|5|159.0000|15.0000", "12|MARIA|2|22.0000|2.2000",
                   "14|ANA|1|12.5000|1.2500"}));
}

TEST_F(SalesObjectsTest, TheGoalOfTheDayIsTheValueOfItsWeekday) {
  const std::string goal = std::to_string(testing::TodaysGoal(conn()));
  EXPECT_EQ(Scalar("SELECT \"fn_PALM_Garcon_CheckMeta\"(11, LOCALTIMESTAMP)"),
            goal + ".00");
  EXPECT_EQ(Scalar("SELECT \"fn_PALM_Garcon_CheckMeta\"(12, LOCALTIMESTAMP)"),
            "0.00")
      << "a goal that ended is no goal";
  EXPECT_EQ(Rows("SELECT * FROM \"fn_PALM_Garcon_CheckFaturamentoEmData\"(11, "
                 "LOCALTIMESTAMP)"),
            Lines({"11|JOAO|4|154.0000|5.0000|" + goal + ".0000"}));
  EXPECT_EQ(Rows("SELECT * FROM \"sp_FaturadoDia\"(11, LOCALTIMESTAMP)"),
            Lines({"11|JOAO|5|159.0000|15.0000|" + goal + ".00"}));
}

TEST_F(SalesObjectsTest, GoalProgressOfAWaiter) {
  const int goal = testing::TodaysGoal(conn());
  const char* percent[] = {"",      "154.00", "77.00", "51.33",
                           "38.50", "30.80",  "25.67", "22.00"};
  const std::string day = Scalar(
      "SELECT to_char(date_trunc('day', LOCALTIMESTAMP) - interval '10 "
      "days', 'DD/MM/YYYY') || '|' || to_char(date_trunc('day', "
      "LOCALTIMESTAMP) + interval '10 days', 'DD/MM/YYYY')");
  EXPECT_EQ(CheckMeta(1, 11), std::to_string(goal) + ".0000|154.0000|5.0000|" +
                                  percent[goal / 100] + "|" + day);
  // Without sales today: nothing sold, nothing reached.
  EXPECT_EQ(CheckMeta(1, 13),
            std::to_string(goal) + ".0000|0.0000|0.0000|0.00|" + day);
  // Without a goal: the whole goal counts as reached.
  EXPECT_EQ(CheckMeta(1, 12), "0.0000|22.0000|0.0000|100.00|N/I|N/I");
  // Goals are per unit.
  EXPECT_EQ(CheckMeta(2, 11).rfind(
                std::to_string(goal / 100 * 9999) + ".0000|154.0000|", 0),
            0u);
}

TEST_F(SalesObjectsTest, AGoalHoldsToTheEndOfItsLastDay) {
  Exec(
      "UPDATE \"Metas\" SET \"Conclusão\" = date_trunc('day', LOCALTIMESTAMP) "
      "WHERE \"Fornecedor\" = 13");
  const std::string days = Scalar(
      "SELECT to_char(date_trunc('day', LOCALTIMESTAMP) - interval '10 "
      "days', 'DD/MM/YYYY') || '|' || to_char(LOCALTIMESTAMP, 'DD/MM/YYYY')");
  EXPECT_EQ(CheckMeta(1, 13), std::to_string(testing::TodaysGoal(conn())) +
                                  ".0000|0.0000|0.0000|0.00|" + days);
  Exec(
      "UPDATE \"Metas\" SET \"Início\" = date_trunc('day', LOCALTIMESTAMP) + "
      "interval '1 day', \"Conclusão\" = date_trunc('day', LOCALTIMESTAMP) + "
      "interval '2 days' WHERE \"Fornecedor\" = 13");
  EXPECT_EQ(CheckMeta(1, 13), "0.0000|0.0000|0.0000|100.00|N/I|N/I");
}

TEST_F(SalesObjectsTest, TheGoalsViewHasTheGoalAndTheSalesOfEachWaiter) {
  const std::string goal =
      std::to_string(testing::TodaysGoal(conn())) + ".0000";
  EXPECT_EQ(
      Rows("SELECT * FROM \"vw_PALM_Metas\" ORDER BY 1, 2, 3"),
      Lines({"11|Meta do Dia|" + goal,
             "11|Meta do Dia|" +
                 std::to_string(testing::TodaysGoal(conn()) / 100 * 9999) +
                 ".0000",
             "11|Total Vendido|159.0000", "13|Meta do Dia|" + goal,
             "13|Total Vendido|0.0000"}));
}

// Over the last 31 days: today's account (50,00 sold, charge 5,00, the fee
// item left out), yesterday's (100,00, charge 10,005 cut to 10,00) and the
// one of 30 days ago (55,00 without charge, a party of 6, 5,35 units); not
// the one of 31 days ago, and not the account cancelled today: a cancelled
// sale earns no commission.
TEST_F(SalesObjectsTest, ACommissionOverAPeriodHasItsSumsAndOneRowPerDay) {
  EXPECT_EQ(
      Rows("SELECT \"Posicao\", \"Vendedor\", \"Nome\", "
           "to_char(\"Dia\", 'YYYY-MM-DD') = to_char(date_trunc('day', "
           "LOCALTIMESTAMP) - (x.d || ' days')::interval, 'YYYY-MM-DD'), "
           "\"Comissao\", \"Comissao5\", \"Pedidos\", \"ValorVendido\", "
           "\"ValorDaComissao\", \"Atendimentos\", \"Pessoas\", \"Qde\" "
           "FROM \"fn_ANDROID_VendedorComissao\"(11, date_trunc('day', "
           "LOCALTIMESTAMP) - interval '30 days', date_trunc('day', "
           "LOCALTIMESTAMP) + interval '1 day' - interval '3 milliseconds') "
           "WITH ORDINALITY f "
           "JOIN (VALUES (1, NULL), (2, 30), (3, 1), (4, 0)) x (n, d) "
           "ON x.n = f.ordinality ORDER BY f.ordinality"),
      Lines({"0|11|JOAO|<null>|10.0000|3.5000|5|205.0000|15.0000|3|10|18",
             "1|11|JOAO|t|10.0000|3.5000|1|55.0000|0.0000|1|6|6",
             "1|11|JOAO|t|10.0000|3.5000|1|100.0000|10.0000|1|1|8",
             "1|11|JOAO|t|10.0000|3.5000|3|50.0000|5.0000|1|3|4"}));
  EXPECT_EQ(Scalar("SELECT \"Dia\" FROM \"fn_ANDROID_VendedorComissao\"(11, "
                   "LOCALTIMESTAMP - interval '1 day', LOCALTIMESTAMP) "
                   "WHERE \"Posicao\" = 0"),
            "1900-01-01 00:00:00");
}

TEST_F(SalesObjectsTest, ACommissionWithoutSalesHasNoRow) {
  EXPECT_EQ(Rows("SELECT * FROM \"fn_ANDROID_VendedorComissao\"(13, "
                 "LOCALTIMESTAMP - interval '40 days', LOCALTIMESTAMP)"),
            Lines());
}

// Today's sales of every unit: CHOPP and PETISCO (25,00 each, ranked by
// code between equals) and the service charge (5,00); the running share
// passes 99,9 on the last row and reads 100.
TEST_F(SalesObjectsTest, TheAbcCurveRanksTheProductsByValue) {
  EXPECT_EQ(
      CurveOfToday(),
      Lines({"1|100|CHOPP 300ML|UN|12.5000|2.00|25.000|12.5000|12.5000|12.5000|"
             "45.450|45.450|55.000|12.500",
             "2|102|PETISCO|UN|25.0000|1.00|25.000|25.0000|25.0000|25.0000|"
             "45.450|90.900|55.000|25.000",
             "3|900|TAXA DE SERVIÇO|UN|5.0000|1.00|5.000|5.0000|5.0000|5.0000|"
             "9.090|100.000|55.000|5.000"}));
}

TEST_F(SalesObjectsTest, TheAbcCurveOfAPeriodWithoutSalesHasNoRow) {
  EXPECT_EQ(Rows("SELECT * FROM \"fn_PALM_VendasCurvaABC\"('2001-01-01', "
                 "'2001-01-31 23:59:59.997', 0)"),
            Lines());
  EXPECT_EQ(Rows("SELECT * FROM \"fn_PALM_VendasCurvaABC\"(date_trunc('day', "
                 "LOCALTIMESTAMP), LOCALTIMESTAMP + interval '1 day', 2)"),
            Lines())
      << "unit 2 sold nothing today";
}

// A product sold and given back in the period has a quantity of 0: it gets
// no average price sold instead of failing the whole curve.
TEST_F(SalesObjectsTest, AProductWhoseQuantitiesCancelOutHasNoAveragePrice) {
  SellAndTakeBackWater();
  const Lines curve = CurveOfToday();
  ASSERT_EQ(curve.size(), 4u);
  EXPECT_EQ(curve[3],
            "4|101|AGUA SEM GAS|UN|4.0000|0.00|0.000|4.0000|4.0000|4.0000|"
            "0.000|100.000|55.000|<null>");
}

TEST_F(SalesObjectsTest, ACurveWhoseWholeValueIsZeroHasNoShares) {
  Exec(
      "UPDATE \"Lançamentos\" SET \"Status\" = 65 WHERE \"Código\" = 10101;"
      "INSERT INTO \"Pedidos\" (\"Código\", \"Lançamento\", \"Natureza\", "
      "\"Vendedor\") VALUES (2061, 10005, -1, 14);"
      "UPDATE \"Lançamentos\" SET \"DataDeEmissão\" = LOCALTIMESTAMP "
      "WHERE \"Código\" = 10005;"
      "INSERT INTO \"Pedidos_Produtos\" (\"Código\", \"Pedido\", \"Item\", "
      "\"Produto\", \"SubItem\", \"QDE\", \"Fator\", \"Preço\", "
      "\"PreçoTotal\") VALUES (20611, 2061, 1, 100, 0, -1, 1, 12.50, -12.50)");
  EXPECT_EQ(CurveOfToday(),
            Lines({"1|100|CHOPP 300ML|UN|12.5000|0.00|0.000|12.5000|12.5000|"
                   "12.5000|<null>|<null>|0.000|<null>"}));
}

}  // namespace
}  // namespace varlo::reports
