// The HTML bill in headless Chromium, served by the running server on the
// demo restaurant under the content policy the server sends with every
// answer (no script; inline styles and pictures allowed): it renders with its styles
// and pictures, refreshes itself every 120 seconds, "Atualizar" reloads it,
// and the totals section holds the lines each bill calls for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/schema_db.h"
#include "support/served_program.h"
#include "support/test_db.h"
#include "support/test_util.h"
#include "support/webdriver.h"

namespace varlo::orders {
namespace {

using varlo::testing::ServedProgram;
using varlo::testing::WebDriver;

// A picture of one pixel.
const std::string& Png() {
  static const std::string png(
      "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f"
      "\x15\xc4\x89\0\0\0\rIDATx\x9c"
      "c\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff"
      "\x89\x99=\x1d\0\0\0\0IEND\xae"
      "B`\x82",
      67);
  return png;
}

class BillPageBrowserTest : public ::testing::Test {
 protected:
  // One database, one server and one browser for the suite: starting a
  // browser is slow.
  struct Suite {
    Suite()
        : conn(varlo::testing::CreateSchemaTestDatabase("t_orders_bill_browser",
                                                        /*demo=*/true)) {
      // Table 14 (no service charge) gets an advance above its bill, which
      // the point of sale, the owner of "Contas", writes.
      varlo::testing::AdminExec(
          "t_orders_bill_browser",
          "INSERT INTO dbo.\"Contas\" (\"Lançamento\", \"Natureza\", "
          "\"Valor\") VALUES (1007, 1, 500)");
      varlo::testing::WriteAll(current.path() / "System.ini",
                               "[LogoCliente]\r\nArquivo=logo_cliente.png\r\n"
                               "AlturaPixels=30\r\nDirecionarPara=www.cliente."
                               "com.br\r\n");
      varlo::testing::WriteAll(current.path() / "logo_cliente.png", Png());
      varlo::testing::WriteAll(program.path() / "logo_cliente.png", Png());
    }
    db::Connection conn;
    varlo::testing::TempDir program;
    varlo::testing::TempDir current;
    varlo::testing::InFolder here{current.path()};
    ServedProgram server{&conn, program.path()};
    WebDriver browser;
  };
  static void SetUpTestSuite() { suite_ = new Suite; }
  static void TearDownTestSuite() {
    delete suite_;
    suite_ = nullptr;
  }

  WebDriver& browser() { return suite_->browser; }
  std::string Bill(int unidade, int atendimento) {
    return suite_->server.Url(
        "/conta_web.html?unidade=" + std::to_string(unidade) +
        "&atendimento=" + std::to_string(atendimento));
  }
  // The labels of the totals section, in order.
  std::vector<std::string> TotalsLabels() {
    std::vector<std::string> labels;
    for (const std::string& e : browser().FindAll("div.aligncenter"))
      labels.push_back(browser().Text(e));
    return labels;
  }

  static Suite* suite_;
};
BillPageBrowserTest::Suite* BillPageBrowserTest::suite_ = nullptr;

TEST_F(BillPageBrowserTest, RendersUnderThePolicyAndRefreshesItself) {
  const std::string url = Bill(1, 3);
  browser().Go(url);
  EXPECT_EQ(browser().Title(), "Valor da Conta");
  const std::string body = browser().Text(browser().Find("body"));
  EXPECT_NE(body.find("SIMPLES CONFERÊNCIA"), std::string::npos) << body;
  EXPECT_NE(body.find("MESA/CARTÃO .. : 3"), std::string::npos) << body;
  EXPECT_NE(body.find("1 101 PORÇÃO DE BATATA FRITA"), std::string::npos)
      << body;
  EXPECT_EQ(browser().Execute("return document.querySelector("
                              "'meta[http-equiv=refresh]').content"),
            "120");
  // The style block applies: the policy lets inline styles through.
  EXPECT_EQ(browser().Execute("return getComputedStyle(document.querySelector("
                              "'div.alignright')).textAlign"),
            "right");
  // The customer's logo (a link to its site) and the maker's logo load.
  EXPECT_EQ(browser().Execute(
                "return [...document.images].map(i => i.getAttribute('src') + "
                "' ' + (i.complete && i.naturalWidth > 0)).join(', ')"),
            "logo_cliente.png true, /logo.jpg true");
  EXPECT_EQ(browser().Property(browser().Find("a img[src='logo_cliente.png']"),
                               "height"),
            "30");
  EXPECT_EQ(browser().Execute("return document.querySelector(\"img[src="
                              "'logo_cliente.png']\").parentElement.href"),
            "http://www.cliente.com.br/");
  // "Atualizar" loads the same bill again.
  browser().Execute("document.title = 'antes'");
  browser().Click(browser().FindLink("Atualizar"));
  EXPECT_EQ(browser().CurrentUrl(), url);
  EXPECT_EQ(browser().Title(), "Valor da Conta");
}

TEST_F(BillPageBrowserTest, TotalsLinesOfEachBill) {
  struct Case {
    int atendimento;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      // Service charge, advance and discount.
      {10,
       {"Subtotal ......... : R$", "(+)Taxa Serviço .. : R$",
        "Total de Pedidos.. : R$", "(-)Adiantamento .. : R$",
        "(-)Desconto ...... : R$", "Total a Pagar .... : R$"}},
      // Service charge only.
      {3,
       {"Subtotal ......... : R$", "(+)Taxa Serviço .. : R$",
        "Total a Pagar .... : R$"}},
      // A bill being closed (desserts and coffees), with the service charge.
      {12,
       {"Subtotal ......... : R$", "(+)Taxa Serviço .. : R$",
        "Total a Pagar .... : R$"}},
      // An advance above the bill.
      {14,
       {"Subtotal ......... : R$", "Total de Pedidos.. : R$",
        "(-)Adiantamento .. : R$", "Troco a Receber .. : R$"}},
  };
  for (const Case& c : cases) {
    browser().Go(Bill(1, c.atendimento));
    EXPECT_EQ(TotalsLabels(), c.labels) << c.atendimento;
  }
  browser().Go(Bill(2, 4));
  EXPECT_EQ(TotalsLabels().back(), "Total a Pagar .... : R$");
}

TEST_F(BillPageBrowserTest, ATableWithoutOrders) {
  browser().Go(Bill(1, 1));
  const std::string body = browser().Text(browser().Find("body"));
  EXPECT_NE(body.find("A mesa náo estã sendo atendida..."), std::string::npos)
      << body;
  EXPECT_TRUE(browser().FindAll("div.aligncenter").empty());
  EXPECT_EQ(browser().Execute("return document.querySelector("
                              "'meta[http-equiv=refresh]').content"),
            "120");
}

}  // namespace
}  // namespace varlo::orders
