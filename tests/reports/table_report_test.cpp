// The table report in its two forms on the small restaurant of the fixture.
#include "reports/table_report.h"

#include <gtest/gtest.h>

#include <string>

#include "database/pg.h"
#include "reports_fixture.h"

namespace varlo::reports {
namespace {

// The page up to its rows, written out here as the handheld receives it.
std::string PageHead(const std::string& title) {
  return "<html> \r\n<head> \r\n\t<title>" + title +
         "</title> \r\n"
         "\t\t<style>\r\n"
         "\t\tbody { background: #687EAB; font-size: 10px; }\r\n"
         "\t\ttable.stats { text-align: center; font-family: Verdana, Geneva, "
         "Arial, Helvetica, sans-serif ; font-weight: normal; font-size: "
         "10px; color: #fff; width: 280px; background-color: #666; border: "
         "0px; border-collapse: collapse; border-spacing: 0px; }\r\n"
         "\t\ttable.stats th { background: #687EAB; color: #FFFFFF; "
         "text-align: center; padding: 4px; border: 1px #fff solid; }\r\n"
         "\t\ttable.stats td { background-color: #CCC; color: #000; padding: "
         "4px; text-align: left; border: 1px #fff solid; }\r\n"
         "\t\ttable.stats td.hed { background-color: #666; color: #fff; "
         "padding: 4px; text-align: left; border-bottom: 2px #fff solid; "
         "font-size: 12px; font-weight: bold; }\r\n"
         "\t\ttable.stats td.foo { background-color: #888; color: #fff; "
         "padding: 4px; text-align: right; border-bottom: 2px #fff solid; "
         "font-size: 12px; }\r\n"
         "\t\ttable.stats .col1 { background-color: #ffeeec; }\r\n"
         "\t\ttable.stats .col2 { background-color: #e8e8e8; }\r\n"
         "\t</style>\r\n"
         " \r\n</head> \r\n<body> \r\n"
         "<table class=\"stats\" cellspacing=\"0\"> \r\n";
}

constexpr char kPageFoot[] = "</table> \r\n</body> \r\n</html> \r\n";

class TableReportTest : public testing::ReportsTest {
 protected:
  TableReportTest() : ReportsTest("table_report") {}

  std::string Json(int unidade, int atendimento) {
    command::Answer answer;
    RptTotaisDaMesa(ctx(), unidade, atendimento, answer);
    EXPECT_FALSE(answer.is_bytes());
    return answer.text();
  }
  std::string Page(int unidade, int atendimento) {
    command::Answer answer;
    RptTotaisDaMesaHtml(ctx(), unidade, atendimento, answer);
    EXPECT_FALSE(answer.is_bytes());
    return answer.text();
  }
};

TEST_F(TableReportTest, ThreeItemsWithTheServiceChargeAndTheirTotal) {
  EXPECT_EQ(Json(1, 2),
            "{\"DataSetName\":\"rptTotaisMesa_DataSet\",\"Cabecalho\":"
            "\"POSIÇÃO DA MESA\",\"Unidade\":\"1\",\"Atendimento\":\"2\","
            "\"StatusId\":\"0\",\"StatusTxt\":\"Atendimento disponivel!\","
            "\"Tempo\":\"1:05:00hs\",\"ContaImpressa\":\"N\",\"Comissao\":"
            "\"R$ 10,00\",\"Total\":\"R$ 110,00\",\"DataSetCount\":3,"
            "\"DataFieldList\":["
            "{\"Id\":\"1\",\"Tipo\":\"P\",\"ProdutoID\":\"100\",\"Nome\":"
            "\"CHOPP 300ML\",\"Qtd\":\"4\",\"UN\":\"UN\",\"Total\":\"R$ "
            "50,00\"},"
            "{\"Id\":\"2\",\"Tipo\":\"P\",\"ProdutoID\":\"101\",\"Nome\":"
            "\"AGUA SEM GAS\",\"Qtd\":\"5\",\"UN\":\"UN\",\"Total\":\"R$ "
            "20,00\"},"
            "{\"Id\":\"3\",\"Tipo\":\"P\",\"ProdutoID\":\"103\",\"Nome\":"
            "\"BALDE\",\"Qtd\":\"1\",\"UN\":\"UN\",\"Total\":\"R$ 30,00\"}]}");
}

TEST_F(TableReportTest, ATableNotOpenHasNoTimeAndNoItems) {
  EXPECT_EQ(Json(1, 1),
            "{\"DataSetName\":\"rptTotaisMesa_DataSet\",\"Cabecalho\":"
            "\"POSIÇÃO DA MESA\",\"Unidade\":\"1\",\"Atendimento\":\"1\","
            "\"StatusId\":\"0\",\"StatusTxt\":\"Atendimento disponivel!\","
            "\"Tempo\":\"-\",\"ContaImpressa\":\"-\",\"Comissao\":\"R$ 0,00\","
            "\"Total\":\"R$ 0,00\",\"DataSetCount\":0,\"DataFieldList\":[]}");
  EXPECT_EQ(
      Page(1, 1),
      PageHead("Relatório") +
          "<tr><td class=\"hed\" colspan=\"4\">Atendimento: 1</td></tr>\r\n"
          "<tr><td class=\"hed\" colspan=\"4\">Tempo: -</td></tr>\r\n"
          "<tr><td class=\"hed\" colspan=\"4\">Conta Impressa? -</td>"
          "</tr>\r\n"
          "<tr> \r\n\t<th>Produto</th> \r\n\t<th>Qtd</th> \r\n"
          "\t<th>Un</th> \r\n\t<th>Total</th> \r\n</tr> \r\n"
          "<tr><td class=\"foo\" colspan=\"4\">Comiss&atilde;o: R$ "
          "0,00</td></tr>"
          "<tr><td class=\"foo\" colspan=\"4\">Subtotal: R$ 0,00</td>"
          "</tr>"
          "<tr><td class=\"foo\" colspan=\"4\">Total: R$ 0,00</td></tr>" +
          kPageFoot);
}

TEST_F(TableReportTest, ThePageOfATableWhoseBillWasPrinted) {
  EXPECT_EQ(
      Page(1, 3),
      PageHead("Relatório") +
          "<tr><td class=\"hed\" colspan=\"4\">Atendimento: 3</td></tr>\r\n"
          "<tr><td class=\"hed\" colspan=\"4\">Tempo: 2hs e 5min</td>"
          "</tr>\r\n"
          "<tr><td class=\"hed\" colspan=\"4\">Conta Impressa? S</td>"
          "</tr>\r\n"
          "<tr> \r\n\t<th>Produto</th> \r\n\t<th>Qtd</th> \r\n"
          "\t<th>Un</th> \r\n\t<th>Total</th> \r\n</tr> \r\n"
          "<tr> \r\n\t<td>PUDIM - 200</td> \r\n\t<td>2,00</td> \r\n"
          "\t<td>UN</td> \r\n\t<td>R$ 18,00</td> \r\n</tr> \r\n"
          "<tr><td class=\"foo\" colspan=\"4\">Comiss&atilde;o: R$ "
          "1,80</td></tr>"
          "<tr><td class=\"foo\" colspan=\"4\">Subtotal: R$ 18,00</td>"
          "</tr>"
          "<tr><td class=\"foo\" colspan=\"4\">Total: R$ 19,80</td></tr>" +
          kPageFoot);
}

TEST_F(TableReportTest, TheTimeAtTheTableInBothForms) {
  const struct {
    int atendimento;
    const char* json;  // "Tempo" of the envelope
    const char* page;  // the page's line
  } cases[] = {
      {2, "1:05:00hs", "1hs e 5min"},
      {3, "2:05:00hs", "2hs e 5min"},
      {4, "30:00hs", "30min"},
      {5, "1 dias, 2:00:00hs", "1 dias, 2hs e 0min"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.atendimento);
    EXPECT_NE(Json(1, c.atendimento)
                  .find(std::string("\"Tempo\":\"") + c.json + "\""),
              std::string::npos);
    EXPECT_NE(
        Page(1, c.atendimento).find(std::string(">Tempo: ") + c.page + "</td>"),
        std::string::npos);
  }
}

TEST_F(TableReportTest, DoubleQuotesOfTheStatusMessageAreLeftOut) {
  // The status function answers a message with double quotes.
  Exec(
      "CREATE OR REPLACE FUNCTION \"fn_PALM_Atendimento_CheckStatus\"("
      "\"Unidade\" integer, \"Atendimento\" integer) RETURNS TABLE "
      "(\"Status\" integer, \"Mensagem\" varchar(250), \"Linha\" "
      "varchar(100)) LANGUAGE sql STABLE AS $$ SELECT 4, 'Mesa \"VIP\" "
      "reservada'::varchar(250), ''::varchar(100) $$");
  EXPECT_NE(Json(1, 2).find(
                "\"StatusId\":\"4\",\"StatusTxt\":\"Mesa VIP reservada\","),
            std::string::npos);
}

TEST_F(TableReportTest, ADatabaseErrorLeavesTheDefaultAnswer) {
  EXPECT_EQ(Request("/rpt_totaisdamesa.asp?u=1&m=x"), "DEFAULT");
  Exec("DROP FUNCTION \"fn_PALM_Pedido_Listar\" CASCADE");
  EXPECT_EQ(Request("/rpt_totaisdamesa.asp?u=1&m=2"), "DEFAULT");
}

TEST_F(TableReportTest, TheCommandsAnswerThroughTheirRows) {
  EXPECT_EQ(Request("/rpt_totaisdamesa.asp?u=1&m=2"), Json(1, 2));
  EXPECT_EQ(Request("/rpt_totaisdamesahtml.asp?u=1&m=3"), Page(1, 3));
}

}  // namespace
}  // namespace varlo::reports
