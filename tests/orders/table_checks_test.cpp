// The table checks on the small restaurant of orders_fixture.cpp: whole
// answers, byte for byte, and what each leaves when its query fails.
#include "orders/table_checks.h"

#include <algorithm>
#include <string>

#include "orders/service_checks.h"
#include "orders_fixture.h"

namespace varlo::orders::testing {
namespace {

class TableChecksTest : public OrdersTest {
 protected:
  TableChecksTest()
      : OrdersTest("table_checks", FixtureMode::kRestaurantRolledBack) {}
};

TEST_F(TableChecksTest, OpenTest) {
  struct Case {
    int unidade;
    int atendimento;
    const char* expected;
  };
  const Case cases[] = {
      {1, 2, "1"},
      {1, 1, "0"},
      {1, 6, "0"},
      {2, 1, "1"},
      // Not on the floor: inactive, unknown, another unit's number.
      {1, 10, "2"},
      {1, 99, "2"},
      {2, 5, "2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run([&](auto& x, auto& a) {
                AtendAberto(x, c.unidade, c.atendimento, a);
              }),
              c.expected)
        << c.unidade << "/" << c.atendimento;
  }
  EXPECT_EQ(
      RunWithoutDatabase([](auto& x, auto& a) { AtendAberto(x, 1, 2, a); }),
      "2 (failed)");
}

TEST_F(TableChecksTest, TimeAtTheTable) {
  const std::string opening = Scalar(
      "SELECT to_char(\"DataDaInclusão\", 'DD/MM/YYYY#HH24:MI:SS') FROM "
      "\"Lançamentos\" WHERE \"Código\" = 10009");
  EXPECT_EQ(Run([](auto& x, auto& a) { AtendCheckPerm(x, 1, 9, a); }),
            "00001#00009#" + opening + "#0#00001#00000#00005#00000$");
  EXPECT_EQ(Run([](auto& x, auto& a) { AtendCheckPerm(x, 1, 1, a); }),
            "00001#00001#01/01/1900#00:00:00#0#00000#00000#00000#00000$");
  // A failure leaves the answer as it was.
  EXPECT_EQ(
      RunWithoutDatabase([](auto& x, auto& a) { AtendCheckPerm(x, 1, 9, a); }),
      "DEFAULT (failed)");
}

TEST_F(TableChecksTest, StatusCheckInBothForms) {
  EXPECT_EQ(Run([](auto& x, auto& a) { AtendCheckStatus(x, 1, 4, false, a); }),
            StatusLine('1', "O atendimento 4 está bloqueado."));
  EXPECT_NE(AtendimentoCheckStatus(conn(), 1, 4).find("bloqueado"),
            std::string::npos);
  EXPECT_EQ(Run([](auto& x, auto& a) { AtendCheckStatus(x, 1, 1, true, a); }),
            "{\"DataSetName\":\"AtendCheckStatus_DataSet\",\"DataSetCount\":1,"
            "\"DataFieldList\":[],\"Status\":\"0\",\"Mensagem\":\"Atendimento "
            "disponivel!\"}");
  EXPECT_EQ(Run([](auto& x, auto& a) { AtendCheckStatus(x, 1, 6, true, a); }),
            "{\"DataSetName\":\"AtendCheckStatus_DataSet\",\"DataSetCount\":1,"
            "\"DataFieldList\":[],\"Status\":\"2\",\"Mensagem\":\"Nao foi "
            "feito o checkin ainda.\"}");
  EXPECT_EQ(RunWithoutDatabase(
                [](auto& x, auto& a) { AtendCheckStatus(x, 1, 1, true, a); }),
            " (failed)");
}

TEST_F(TableChecksTest, ProductLinesOfTheBill) {
  EXPECT_EQ(
      Run([](auto& x, auto& a) { AtendCheckItens(x, 1, 2, a); }),
      ListEnvelope(
          "AtendCheckItens_DataSet", 2,
          "{\"ProdutoID\":\"100\",\"ProdutoNome\":\"CHOPP 300ML\","
          "\"ProdutoPreco\":\"R$ 12,50\",\"Qtd\":\"3,00\",\"UN\":\"UN\","
          "\"Total\":\"R$ 37,50\"},{\"ProdutoID\":\"101\",\"ProdutoNome\":"
          "\"AGUA SEM GAS\",\"ProdutoPreco\":\"R$ 4,00\",\"Qtd\":\"1,00\","
          "\"UN\":\"UN\",\"Total\":\"R$ 4,00\"}"));
  EXPECT_EQ(Run([](auto& x, auto& a) { AtendCheckItens(x, 1, 1, a); }), "");
  EXPECT_EQ(
      RunWithoutDatabase([](auto& x, auto& a) { AtendCheckItens(x, 1, 2, a); }),
      " (failed)");
}

TEST_F(TableChecksTest, TotalsOfTheBill) {
  struct Case {
    int atendimento;
    const char* row;
  };
  const Case cases[] = {
      // Products 41,50 and a charge of 3,75: the bill is 45,25.
      {2,
       "{\"TemItens\":\"True\",\"SubTotal\":\"R$ 41,50\",\"Comissao\":\"R$ "
       "3,75\",\"Total\":\"R$ 45,25\"}"},
      {7,
       "{\"TemItens\":\"True\",\"SubTotal\":\"R$ 1242,50\",\"Comissao\":\"-\","
       "\"Total\":\"R$ 1242,50\"}"},
      {1,
       "{\"TemItens\":\"False\",\"SubTotal\":\"R$ 0,00\",\"Comissao\":\"-\","
       "\"Total\":\"R$ 0,00\"}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        Run([&](auto& x, auto& a) { AtendCheckTotal(x, 1, c.atendimento, a); }),
        ListEnvelope("AtendCheckTotal_DataSet", 1, c.row))
        << c.atendimento;
  }
}

TEST_F(TableChecksTest, BillLinesAsTextAndAsList) {
  const std::string lines =
      Run([](auto& x, auto& a) { ContaCheckTotais(x, 1, 2, false, a); });
  std::string expected;
  for (const std::string& line :
       Rows("SELECT \"Linha\" FROM \"fn_PALM_Pedido_CheckStatus\"(1, 2, true, "
            "true)"))
    expected += line + "\n";
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4);
  EXPECT_EQ(
      Run([](auto& x, auto& a) { ContaCheckTotais(x, 1, 2, true, a); }),
      ListEnvelope(
          "ContaTotais_DataSet", 4,
          "{\"Tipo\":\"P\",\"Codigo\":\"100\",\"Descricao\":\"CHOPP 300ML\","
          "\"Qde\":\"3\",\"Un\":\"UN\",\"Total\":\"37,5\"},{\"Tipo\":\"P\","
          "\"Codigo\":\"101\",\"Descricao\":\"AGUA SEM GAS\",\"Qde\":\"1\","
          "\"Un\":\"UN\",\"Total\":\"4\"},{\"Tipo\":\"C\",\"Codigo\":\"0\","
          "\"Descricao\":\"COMISSÃO\",\"Qde\":\"2\",\"Un\":\"\",\"Total\":"
          "\"3,75\"},{\"Tipo\":\"T\",\"Codigo\":\"0\",\"Descricao\":"
          "\"TOTAL\",\"Qde\":\"4\",\"Un\":\"\",\"Total\":\"41,5\"}"));
  EXPECT_EQ(RunWithoutDatabase(
                [](auto& x, auto& a) { ContaCheckTotais(x, 1, 2, false, a); }),
            " (failed)");
}

}  // namespace
}  // namespace varlo::orders::testing
