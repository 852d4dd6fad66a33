// The HTML bill: the permanence text, the totals section, the product lines
// and the customer's logo, and whole pages of the small restaurant of
// orders_fixture.cpp.
#include "orders/bill_page.h"

#include <regex>
#include <string>

#include "orders_fixture.h"
#include "support/test_util.h"

namespace varlo::orders::testing {
namespace {

using encoding::Money;

Money Reais(const char* text) { return *Money::Parse(text, '.'); }

class BillPageTest : public OrdersTest {
 protected:
  BillPageTest()
      : OrdersTest("bill_page", FixtureMode::kRestaurantRolledBack) {}
  // The current folder's System.ini, without a customer logo.
  void SetUp() override {
    OrdersTest::SetUp();
    varlo::testing::WriteAll(folder() / "System.ini", "[LogoCliente]\r\n");
  }

  std::string Page(int atendimento) {
    return Run([&](auto& x, auto& a) {
      ContaWeb(x, "1", std::to_string(atendimento), a);
    });
  }
};

// The line of the totals section for `label` and `value`.
std::string Line(std::string_view label, std::string_view value) {
  return "\t\t\t\t<div class=\"aligncenter\">" + std::string(label) +
         " : R$</div><div class=\"alignright\">" + std::string(value) +
         "</div></br> \r\n";
}

TEST(BillTextTest, Permanence) {
  struct Case {
    int dias, horas, minutos;
    const char* expected;
  };
  const Case cases[] = {
      {1, 0, 5, "1 dia e 5 minutos"},
      {2, 3, 1, "2 dias, 3 horas e 1 minuto"},
      {0, 1, 0, "1 hora"},
      {0, 2, 30, "2 horas e 30 minutos"},
      {0, 0, 0, ""},
      {3, 0, 0, "3 dias"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PermanenceText(c.dias, c.horas, c.minutos), c.expected)
        << c.dias << " " << c.horas << " " << c.minutos;
}

TEST(BillTextTest, Decimals) {
  EXPECT_EQ(DecimalsText(Reais("1234.5"), 2), "1234,50");
  EXPECT_EQ(DecimalsText(Reais("2"), 3), "2,000");
  EXPECT_EQ(DecimalsText(Reais("0.005"), 2), "0,01");
  EXPECT_EQ(DecimalsText(Reais("-30"), 2), "-30,00");
  EXPECT_EQ(DecimalsText(Reais("12345678.9"), 2), "12345678,90");
}

TEST(BillTextTest, TotalsLinesTheBillCallsFor) {
  struct Case {
    const char* what;
    BillTotals totals;
    std::string expected;
  };
  const Money zero;
  const Case cases[] = {
      {"no charge, advance or discount",
       {Reais("20"), zero, Reais("20"), zero, zero, Reais("20")},
       Line("Total a Pagar ....", "{TOTALAPAGAR}")},
      {"a charge",
       {Reais("41.5"), Reais("3.75"), Reais("45.25"), zero, zero,
        Reais("45.25")},
       Line("Subtotal .........", "{SUBTOTAL}") +
           Line("(+)Taxa Serviço ..", "{TAXA}") +
           Line("Total a Pagar ....", "{TOTALAPAGAR}")},
      {"charge, advance and discount",
       {Reais("50"), Reais("5"), Reais("55"), Reais("5"), Reais("10"),
        Reais("40")},
       Line("Subtotal .........", "{SUBTOTAL}") +
           Line("(+)Taxa Serviço ..", "{TAXA}") +
           Line("Total de Pedidos..", "{TOTAL}") +
           Line("(-)Adiantamento ..", "{ADIANTAMENTO}") +
           Line("(-)Desconto ......", "{DESCONTO}") +
           Line("Total a Pagar ....", "{TOTALAPAGAR}")},
      {"advance above the bill",
       {Reais("20"), zero, Reais("20"), Reais("50"), zero, Reais("-30")},
       Line("Subtotal .........", "{SUBTOTAL}") +
           Line("Total de Pedidos..", "{TOTAL}") +
           Line("(-)Adiantamento ..", "{ADIANTAMENTO}") +
           Line("Troco a Receber ..", "{TOTALAPAGAR}")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TotalsSection(c.totals), c.expected) << c.what;
}

TEST(BillTextTest, CustomerLogo) {
  varlo::testing::TempDir dir;
  varlo::testing::InFolder here(dir.path());
  varlo::testing::WriteAll(dir.path() / "cliente.png", "png");
  const std::string open =
      "\t<p align=center class=\"sansserif\"> \r\n\t\t<font color=\"#000000\" "
      "style=\"font-size:10px\"> \r\n\t\t\t\t";
  const std::string close = " \r\n\t\t</font> \r\n\t</p> \r\n";
  struct Case {
    CustomerLogo logo;
    std::string expected;
  };
  const Case cases[] = {
      {{"cliente.png", "", "", ""},
       open + "<img src=\"cliente.png\" >" + close},
      {{"cliente.png", "40", "120", "www.cliente.com.br"},
       open +
           "<a href=\"http://www.cliente.com.br\"><img src=\"cliente.png\"  "
           "height=\"40px\" width=\"120px\"></a></br>" +
           close},
      {{"cliente.png", "", "", "HTTPS://cliente.com.br/?a=1&b=\"2\""},
       open +
           "<a href=\"HTTPS://cliente.com.br/?a=1&amp;b=&quot;2&quot;\"><img "
           "src=\"cliente.png\" ></a></br>" +
           close},
      {{"", "40", "", "x"}, ""},
      {{"outro.png", "", "", ""}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LogoParagraph(c.logo), c.expected) << c.logo.arquivo;
}

TEST_F(BillPageTest, ProductLinesAlignTheirFigures) {
  const std::string page = Page(7);
  EXPECT_NE(page.find("\t\t\t<div class=\"alignleft\">1 101 AGUA SEM GAS</div>"
                      "</br>\r\n\t\t\t<div class=\"alignright\">4,00&nbsp"
                      "&nbsp;&nbsp;&nbsp;&nbsp;2,000&nbsp;&nbsp;&nbsp;&nbsp;"
                      "&nbsp;&nbsp;&nbsp;8,00</div></br>\r\n"
                      "\t\t\t<div class=\"alignleft\">2 300 PICANHA</div></br>"
                      "\r\n\t\t\t<div class=\"alignright\">1234,50&nbsp&nbsp;"
                      "&nbsp;&nbsp;&nbsp;1,000&nbsp;&nbsp;&nbsp;&nbsp;1234,50"
                      "</div></br>\r\n"),
            std::string::npos)
      << page;
  // No charge, advance or discount: only the amount to pay.
  EXPECT_NE(page.find("\t\t<b>\r\n" + Line("Total a Pagar ....", "1242,50") +
                      "\r\n\t\t</b>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("PERMANÊNCIA .. : 20 minutos<br>"), std::string::npos);
  EXPECT_NE(page.find("ATENDENTE .... : JOAO\r\n"), std::string::npos);
  EXPECT_NE(page.find("MESA/CARTÃO .. : 7\r\n"), std::string::npos);
  EXPECT_NE(page.find("<meta http-equiv=\"refresh\" content=\"120\">"),
            std::string::npos);
  EXPECT_FALSE(std::regex_search(page, std::regex("\\{[A-Z_]+\\}")))
      << "a placeholder is left";
}

TEST_F(BillPageTest, TotalsOfTheServices) {
  EXPECT_NE(Page(11).find(Line("Subtotal .........", "50,00") +
                          Line("(+)Taxa Serviço ..", "5,00") +
                          Line("Total de Pedidos..", "55,00") +
                          Line("(-)Adiantamento ..", "5,00") +
                          Line("(-)Desconto ......", "10,00") +
                          Line("Total a Pagar ....", "40,00")),
            std::string::npos);
  EXPECT_NE(Page(8).find(Line("(-)Adiantamento ..", "50,00") +
                         Line("Troco a Receber ..", "30,00")),
            std::string::npos);
  EXPECT_NE(Page(9).find("PERMANÊNCIA .. : 1 dia e 5 minutos<br>"),
            std::string::npos);
}

TEST_F(BillPageTest, AServiceWithoutLinesAndTheLogo) {
  varlo::testing::WriteAll(folder() / "System.ini",
                           "[LogoCliente]\r\nArquivo=logo_cliente.png\r\n");
  varlo::testing::WriteAll(folder() / "logo_cliente.png", "png");
  const std::string page = Page(1);
  EXPECT_NE(page.find("A mesa n&aacute;o est&atilde; sendo atendida..."),
            std::string::npos);
  EXPECT_EQ(page.find("PRODUTO"), std::string::npos);
  EXPECT_NE(page.find("<img src=\"logo_cliente.png\" >"), std::string::npos);
  // The server's own time, to the minute.
  EXPECT_NE(page.find("DATA/HORA .... : " +
                      Scalar("SELECT to_char(clock_timestamp()::timestamp, "
                             "'DD/MM/YYYY HH24:')")),
            std::string::npos);
  EXPECT_EQ(
      RunWithoutDatabase([](auto& x, auto& a) { ContaWeb(x, "1", "7", a); }),
      " (failed)");
}

}  // namespace
}  // namespace varlo::orders::testing
