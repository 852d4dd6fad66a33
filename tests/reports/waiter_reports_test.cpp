// A waiter's reports (the day's sales, the goal, the sales over the last
// days) on the small restaurant of the fixture: JOAO (11) sold 154,00 today
// with 5,00 of service charge; PEDRO (13) has a goal and no sales; MARIA
// (12) sold 22,00 and has no goal in force.
#include "reports/waiter_reports.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "database/pg.h"
#include "reports_fixture.h"
#include "support/test_util.h"

namespace varlo::reports {
namespace {

class WaiterReportsTest : public testing::ReportsTest {
 protected:
  WaiterReportsTest() : ReportsTest("waiter_reports") {}

  // The goal's first and last day as the reports write them.
  std::string GoalDays() {
    return Scalar(
        "SELECT to_char(date_trunc('day', LOCALTIMESTAMP) - interval '10 "
        "days', 'DD/MM/YYYY') || '|' || to_char(date_trunc('day', "
        "LOCALTIMESTAMP) + interval '10 days', 'DD/MM/YYYY')");
  }
  // JOAO's share of today's goal, as the reports write it.
  std::string JoaoPercent() {
    const char* percent[] = {"",      "154,00", "77,00", "51,33",
                             "38,50", "30,80",  "25,67", "22,00"};
    return percent[testing::TodaysGoal(conn()) / 100];
  }
  std::string Goal() {
    return "R$ " + std::to_string(testing::TodaysGoal(conn())) + ",00";
  }
};

constexpr char kPageHead[] =
    "<html> \r\n<head> \r\n\t<title>Relatorio</title> \r\n\t\t<style>\r\n";
constexpr char kRowsStart[] =
    "\t</style>\r\n \r\n</head> \r\n<body> \r\n<table class=\"stats\" "
    "cellspacing=\"0\"> \r\n";
constexpr char kPageFoot[] = "</table> \r\n</body> \r\n</html> \r\n";

// The rows of a page; fails when the page is not framed as a report.
std::string PageRows(const std::string& page) {
  EXPECT_EQ(page.rfind(kPageHead, 0), 0u) << page;
  const std::size_t start = page.find(kRowsStart);
  EXPECT_NE(start, std::string::npos) << page;
  EXPECT_TRUE(page.ends_with(kPageFoot)) << page;
  if (start == std::string::npos || !page.ends_with(kPageFoot)) return "";
  const std::size_t from = start + std::string(kRowsStart).size();
  return page.substr(from, page.size() - from - std::string(kPageFoot).size());
}

TEST_F(WaiterReportsTest, TheDaysSalesAndServiceCharge) {
  EXPECT_EQ(Request("/rpt_comissaodogarcon.asp?g=11"),
            "{\"DataSetName\":\"rptComissaoDoGarcon_DataSet\",\"Cabecalho\":"
            "\"COMISSÃO DO ATENDENTEN\",\"TemDados\":\"S\",\"TotalVendido\":"
            "\"R$ 154,00\",\"TotalComissao\":\"R$ 5,00\"}");
  EXPECT_EQ(PageRows(Request("/rpt_comissaodogarconhtml.asp?g=11")),
            "<tr><td class=\"hed\" colspan=\"2\">Garcon: JOAO / 11</td></tr>"
            "\r\n<tr> \r\n\t<th>Total Vendido</th> \r\n\t<th>Total da "
            "Comissão</th> \r\n</tr> \r\n<tr> \r\n\t<td>R$ 154,00</td> \r\n"
            "\t<td>R$ 5,00</td> \r\n</tr> \r\n");
}

TEST_F(WaiterReportsTest, AWaiterWithoutSalesToday) {
  EXPECT_EQ(Request("/rpt_comissaodogarcon.asp?g=13"),
            "{\"DataSetName\":\"rptComissaoDoGarcon_DataSet\",\"Cabecalho\":"
            "\"COMISSÃO DO ATENDENTEN\",\"TemDados\":\"N\",\"TotalVendido\":"
            "\"\",\"TotalComissao\":\"\"}");
  EXPECT_EQ(PageRows(Request("/rpt_comissaodogarconhtml.asp?g=13")),
            "<tr><td class=\"hed\" colspan=\"2\">Garcon:  / 13</td></tr>\r\n"
            "<tr><td class=\"foo\" colspan=\"4\">Vendas ainda não "
            "computadas</td></tr>");
}

TEST_F(WaiterReportsTest, TheGoalAndHowFarItIsReached) {
  const std::string days = GoalDays();
  const std::string inicio = days.substr(0, 10), fim = days.substr(11);
  EXPECT_EQ(Request("/rpt_metas.asp?u=1&g=11"),
            "{\"DataSetName\":\"rptMetas_DataSet\",\"Cabecalho\":\"METAS A "
            "ALCANÇAR\",\"TemMeta\":\"S\",\"Inicio\":\"" +
                inicio + "\",\"Conclusao\":\"" + fim + "\",\"Meta\":\"" +
                Goal() + "\",\"Vendido\":\"R$ 154,00\",\"Percentual\":\"" +
                JoaoPercent() + "\"}");
  EXPECT_EQ(PageRows(Request("/rpt_metashtml.asp?u=1&g=13")),
            "<tr><td class=\"hed\" colspan=\"5\">Dados de Meta</td></tr>\r\n"
            "<tr> \r\n\t<th>De</th> \r\n\t<th>Ate</th> \r\n\t<th>Meta</th> "
            "\r\n\t<th>Vendido</th> \r\n\t<th>Atingido</th> \r\n</tr> \r\n"
            "<tr> \r\n\t<td>" +
                inicio + "</td> \r\n\t<td>" + fim + "</td> \r\n\t<td>" +
                Goal() +
                "</td> \r\n\t<td>R$ 0,00</td> \r\n\t<td>0,00 %</td> \r\n"
                "</tr> \r\n");
}

TEST_F(WaiterReportsTest, AWaiterWithoutAGoalHasReachedIt) {
  EXPECT_EQ(Request("/rpt_metas.asp?u=1&g=12"),
            "{\"DataSetName\":\"rptMetas_DataSet\",\"Cabecalho\":\"METAS A "
            "ALCANÇAR\",\"TemMeta\":\"S\",\"Inicio\":\"N/I\",\"Conclusao\":"
            "\"N/I\",\"Meta\":\"R$ 0,00\",\"Vendido\":\"R$ 22,00\","
            "\"Percentual\":\"100,00\"}");
}

// JOAO over the last days: today 50,00 sold (charge 5,00) at one table;
// over 31 days also yesterday's 100,00 (charge 10,00) and 55,00 thirty days
// ago; 31 days ago 12,50 more, which no request reaches.
TEST_F(WaiterReportsTest, SalesOverTheLastDays) {
  const std::string one_day =
      "{\"DataSetName\":\"GarconComissao_DataSet\",\"DataSetCount\":1,"
      "\"DataFieldList\":[{\"ValorVendido\":\"50\",\"ValorComissao\":\"5\","
      "\"QtdAtendimentos\":\"1\",\"MediaPorAtendimento\":\"50\"}]}";
  const std::string month =
      "{\"DataSetName\":\"GarconComissao_DataSet\",\"DataSetCount\":1,"
      "\"DataFieldList\":[{\"ValorVendido\":\"205\",\"ValorComissao\":\"15\","
      "\"QtdAtendimentos\":\"3\",\"MediaPorAtendimento\":\"68,3333\"}]}";
  const struct {
    const char* target;
    std::string answer;
  } cases[] = {
      {"/garcon_check_totalvendido.asp?g=11", "00050.00#00005.00$"},
      {"/garcon_check_totalvendido.asp?g=11&j=n", "00050.00#00005.00$"},
      {"/garcon_check_totalvendido.asp?g=11&j=sim", one_day},
      {"/garcon_check_totalvendido.asp?g=11&d=1&x=1", one_day},
      {"/garcon_check_totalvendido.asp?g=11&d=0&x=", one_day},
      {"/garcon_check_totalvendido.asp?g=11&d=31&x=1", month},
      {"/garcon_check_totalvendido.asp?g=11&d=32&x=1", month},
      {"/garcon_check_totalvendido.asp?g=11&d=45&x=1", month},
      {"/garcon_check_totalvendido.asp?g=13", "00000.00#00000.00$"},
      {"/garcon_check_totalvendido.asp?g=13&j=s",
       "{\"DataSetName\":\"GarconComissao_DataSet\",\"DataSetCount\":1,"
       "\"DataFieldList\":[{\"ValorVendido\":\"0\",\"ValorComissao\":\"0\","
       "\"QtdAtendimentos\":\"0\",\"MediaPorAtendimento\":\"0\"}]}"},
      {"/garcon_check_totalvendido.asp?g=x", "DEFAULT"},
      {"/garcon_check_totalvendido.asp?g=11&d=x&x=1", "DEFAULT"},
      {"/garcon_check_totalvendido.asp?g=11&d=1&x=1&y=1", "DEFAULT"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Request(c.target), c.answer) << c.target;
  }
}

TEST_F(WaiterReportsTest, TheTextLineKeepsAmountsLongerThanEightCharacters) {
  Exec(
      "UPDATE \"Pedidos_Produtos\" SET \"Preço\" = 61703.39, \"PreçoTotal\" "
      "= 123406.78 WHERE \"Código\" = 21011");
  EXPECT_EQ(Request("/garcon_check_totalvendido.asp?g=11"),
            "123431.78#00005.00$");
}

TEST_F(WaiterReportsTest, PlainMoneyTextHasTwoDecimalsAndAPoint) {
  const struct {
    const char* decimal;
    const char* text;
  } cases[] = {
      {"123.4500", "123.45"}, {"123.4", "123.40"}, {"-3", "-3.00"},
      {"0.005", "0.01"},      {"12.345", "12.35"}, {"-12.345", "-12.35"},
      {"-0.004", "0.00"},     {"0", "0.00"},       {"99999.999", "100000.00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlainMoneyText(c.decimal), c.text) << c.decimal;
  }
  EXPECT_THROW(PlainMoneyText("1,5"), std::runtime_error);
}

// The handheld gets nothing; the operator finds the failure in two files of
// the current folder, opened on the server's desktop (here: named in the
// log, as there is no graphical session).
TEST_F(WaiterReportsTest, ADatabaseErrorOfTheListIsShownOnTheServer) {
  varlo::testing::EnvVar display("DISPLAY", std::nullopt);
  varlo::testing::EnvVar wayland("WAYLAND_DISPLAY", std::nullopt);
  varlo::testing::WriteAll(folder() / "errosql.txt", "earlier failure\r\n");
  Exec("DROP FUNCTION \"fn_ANDROID_VendedorComissao\"");
  varlo::testing::LogCapture log;
  command::Answer answer;
  answer.SetText("DEFAULT");
  GarconCheckTotalVendido(ctx(), 11, 1, true, answer);
  EXPECT_EQ(answer.text(), "");
  EXPECT_FALSE(answer.is_bytes());

  const std::string error = varlo::testing::ReadAll(folder() / "errosql.txt");
  EXPECT_NE(error.find("fn_ANDROID_VendedorComissao"), std::string::npos)
      << error;
  EXPECT_EQ(error.find("earlier failure"), std::string::npos);
  EXPECT_TRUE(error.ends_with("\r\n"));
  const std::string statement =
      varlo::testing::ReadAll(folder() / "codigosql.txt");
  EXPECT_NE(statement.find("FROM dbo.\"fn_ANDROID_VendedorComissao\"("),
            std::string::npos)
      << statement;
  EXPECT_NE(statement.find("\r\n"), std::string::npos);

  const std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("Total vendido do garçom: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "Abrir: " + (folder() / "errosql.txt").string());
  EXPECT_EQ(lines[2], "Abrir: " + (folder() / "codigosql.txt").string());
}

TEST_F(WaiterReportsTest, ADatabaseErrorOfTheTextLineLeavesTheDefaultAnswer) {
  Exec("DROP FUNCTION \"fn_ANDROID_VendedorComissao\"");
  command::Answer answer;
  answer.SetText("DEFAULT");
  EXPECT_THROW(GarconCheckTotalVendido(ctx(), 11, 1, false, answer),
               db::SqlError);
  EXPECT_EQ(answer.text(), "DEFAULT");
  EXPECT_FALSE(std::filesystem::exists(folder() / "errosql.txt"));
}

}  // namespace
}  // namespace varlo::reports
