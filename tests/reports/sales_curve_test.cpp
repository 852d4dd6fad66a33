// The ABC curve command on the small restaurant of the fixture: today the
// account closed at 00:01 sold CHOPP and PETISCO for 25,00 each and the
// service charge for 5,00.
#include "reports/sales_curve.h"

#include <gtest/gtest.h>

#include <string>

#include "reports_fixture.h"

namespace varlo::reports {
namespace {

class SalesCurveTest : public testing::ReportsTest {
 protected:
  SalesCurveTest() : ReportsTest("sales_curve") {}

  std::string Today() {
    return Scalar("SELECT to_char(LOCALTIMESTAMP, 'DD/MM/YYYY')");
  }
};

constexpr char kEmpty[] =
    "{\"DataSetName\":\"VendasCurvaABC_DataSet\",\"DataSetCount\":0,"
    "\"DataFieldList\":[]}";

TEST_F(SalesCurveTest, TheCurveOfTodaysSales) {
  const std::string curve =
      "{\"DataSetName\":\"VendasCurvaABC_DataSet\",\"DataSetCount\":3,"
      "\"DataFieldList\":["
      "{\"Row\":\"1\",\"ProdutoID\":\"100\",\"Nome\":\"CHOPP 300ML\",\"UN\":"
      "\"UN\",\"PrecoDeVenda\":\"12,5\",\"Qde\":\"2\",\"TotalVendido\":\"25\","
      "\"PrecoMinimo\":\"12,5\",\"PrecoMedio\":\"12,5\",\"PrecoMaximo\":"
      "\"12,5\",\"Percentual\":\"45,45\",\"Acumulado\":\"45,45\","
      "\"FaturamentoTotal\":\"55\",\"PrecoMedioVendido\":\"12,5\"},"
      "{\"Row\":\"2\",\"ProdutoID\":\"102\",\"Nome\":\"PETISCO\",\"UN\":"
      "\"UN\",\"PrecoDeVenda\":\"25\",\"Qde\":\"1\",\"TotalVendido\":\"25\","
      "\"PrecoMinimo\":\"25\",\"PrecoMedio\":\"25\",\"PrecoMaximo\":\"25\","
      "\"Percentual\":\"45,45\",\"Acumulado\":\"90,9\",\"FaturamentoTotal\":"
      "\"55\",\"PrecoMedioVendido\":\"25\"},"
      "{\"Row\":\"3\",\"ProdutoID\":\"900\",\"Nome\":\"TAXA DE SERVIÇO\","
      "\"UN\":\"UN\",\"PrecoDeVenda\":\"5\",\"Qde\":\"1\",\"TotalVendido\":"
      "\"5\",\"PrecoMinimo\":\"5\",\"PrecoMedio\":\"5\",\"PrecoMaximo\":\"5\","
      "\"Percentual\":\"9,09\",\"Acumulado\":\"100\",\"FaturamentoTotal\":"
      "\"55\",\"PrecoMedioVendido\":\"5\"}]}";
  const std::string today = Today();
  EXPECT_EQ(Request("/vendascurvaabc.asp?i=" + today + "&f=" + today + "&u=0"),
            curve);
  // Only the dates count, not the times sent with them.
  EXPECT_EQ(Request("/vendascurvaabc.asp?i=" + today + "+23:59&f=" + today +
                    "+00:01&u=1"),
            curve);
}

TEST_F(SalesCurveTest, APeriodOrAUnitWithoutSalesAnswersTheEmptyList) {
  const std::string today = Today();
  EXPECT_EQ(Request("/vendascurvaabc.asp?i=01/01/2001&f=31/01/2001&u=0"),
            kEmpty);
  EXPECT_EQ(Request("/vendascurvaabc.asp?i=" + today + "&f=" + today + "&u=2"),
            kEmpty);
}

TEST_F(SalesCurveTest, AProductWhoseQuantitiesCancelOutDoesNotFailTheCurve) {
  SellAndTakeBackWater();
  const std::string today = Today();
  const std::string answer =
      Request("/vendascurvaabc.asp?i=" + today + "&f=" + today + "&u=0");
  EXPECT_NE(answer.find("\"DataSetCount\":4,"), std::string::npos) << answer;
  EXPECT_TRUE(answer.ends_with(
      "{\"Row\":\"4\",\"ProdutoID\":\"101\",\"Nome\":\"AGUA SEM GAS\",\"UN\":"
      "\"UN\",\"PrecoDeVenda\":\"4\",\"Qde\":\"0\",\"TotalVendido\":\"0\","
      "\"PrecoMinimo\":\"4\",\"PrecoMedio\":\"4\",\"PrecoMaximo\":\"4\","
      "\"Percentual\":\"0\",\"Acumulado\":\"100\",\"FaturamentoTotal\":\"55\","
      "\"PrecoMedioVendido\":\"\"}]}"))
      << answer;
}

TEST_F(SalesCurveTest, AnyErrorAnswersVazio) {
  const std::string today = Today();
  const char* targets[] = {
      "/vendascurvaabc.asp?i=31/02/2018&f=28/02/2018&u=0",
      "/vendascurvaabc.asp?i=01/02/2018&f=2018-02-28&u=0",
      "/vendascurvaabc.asp?i=01/02/2018&f=28/02/2018&u=x",
      "/vendascurvaabc.asp?i=&f=28/02/2018&u=0",
  };
  for (const char* target : targets) {
    EXPECT_EQ(Request(target), ".vazio.") << target;
  }
  Exec("DROP FUNCTION \"fn_PALM_VendasCurvaABC\"");
  EXPECT_EQ(Request("/vendascurvaabc.asp?i=" + today + "&f=" + today + "&u=0"),
            ".vazio.");
}

}  // namespace
}  // namespace varlo::reports
