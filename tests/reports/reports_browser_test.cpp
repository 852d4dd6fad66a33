// The report pages in headless Chromium, served by the running server over
// loopback from the small restaurant of the fixture (committed in a
// database of this suite): each page renders under the server's content
// security policy, with its style, and its table holds the expected rows.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "database/pg.h"
#include "reports_fixture.h"
#include "support/schema_db.h"
#include "support/served_program.h"
#include "support/test_db.h"
#include "support/webdriver.h"

namespace varlo::reports {
namespace {

using nlohmann::json;

// The cells of every row of the page's table, as the browser shows them.
constexpr char kTableRows[] =
    "return [...document.querySelectorAll('table.stats tr')]"
    ".map(r => [...r.cells].map(c => c.innerText));";

// One server, one database and one browser for the whole suite: starting a
// browser is the slow part.
class ReportsBrowserTest : public ::testing::Test {
 protected:
  struct Suite {
    Suite()
        : conn(varlo::testing::CreateSchemaTestDatabase("t_reports_browser")) {
      conn.Exec("SET client_min_messages = warning");
      // The point of sale's rows, written by its owner.
      varlo::testing::AdminExec("t_reports_browser", testing::RestaurantSql());
      server = std::make_unique<varlo::testing::ServedProgram>(&conn,
                                                               program.path());
    }
    db::Connection conn;
    varlo::testing::TempDir program;
    std::unique_ptr<varlo::testing::ServedProgram> server;
    varlo::testing::WebDriver browser;
  };

  static void SetUpTestSuite() { suite_ = new Suite(); }
  static void TearDownTestSuite() {
    delete suite_;
    suite_ = nullptr;
  }

  // Opens the report page `target` and returns the rows of its table.
  json Open(const std::string& target, const std::string& title) {
    varlo::testing::WebDriver& browser = suite_->browser;
    browser.Go(suite_->server->Url(target));
    EXPECT_EQ(browser.Title(), title) << target;
    // The page's own style applies: it is not blocked by the policy.
    EXPECT_EQ(browser.Execute("return [getComputedStyle(document.body)"
                              ".backgroundColor, getComputedStyle("
                              "document.querySelector('table.stats'))"
                              ".backgroundColor, document.scripts.length];"),
              json::array({"rgb(104, 126, 171)", "rgb(102, 102, 102)", 0}))
        << target;
    return browser.Execute(kTableRows);
  }

  std::string Scalar(const std::string& sql) {
    const db::Result r = suite_->conn.Exec(sql);
    return std::string(r.Text(0, 0));
  }

  static Suite* suite_;
};
ReportsBrowserTest::Suite* ReportsBrowserTest::suite_ = nullptr;

TEST_F(ReportsBrowserTest, TheTablePage) {
  json rows = Open("/rpt_totaisdamesahtml.asp?u=1&m=3", "Relatório");
  ASSERT_EQ(rows.size(), 8u) << rows;
  // The time goes on while the suite runs.
  EXPECT_EQ(rows[1][0].get<std::string>().rfind("Tempo: 2hs e ", 0), 0u)
      << rows[1];
  rows.erase(1);
  EXPECT_EQ(rows, json::parse(R"([["Atendimento: 3"], ["Conta Impressa? S"],
      ["Produto", "Qtd", "Un", "Total"],
      ["PUDIM - 200", "2,00", "UN", "R$ 18,00"], ["Comissão: R$ 1,80"],
      ["Subtotal: R$ 18,00"], ["Total: R$ 19,80"]])"));
  const json heading = suite_->browser.Execute(
      "const c = document.querySelector('td.hed');"
      "return [getComputedStyle(c).fontWeight, c.colSpan];");
  EXPECT_EQ(heading, json::array({"700", 4}));
}

TEST_F(ReportsBrowserTest, TheTablePageOfATableNotOpen) {
  EXPECT_EQ(Open("/rpt_totaisdamesahtml.asp?u=1&m=1", "Relatório"),
            json::parse(R"([["Atendimento: 1"], ["Tempo: -"],
      ["Conta Impressa? -"], ["Produto", "Qtd", "Un", "Total"],
      ["Comissão: R$ 0,00"], ["Subtotal: R$ 0,00"], ["Total: R$ 0,00"]])"));
}

TEST_F(ReportsBrowserTest, TheCommissionPages) {
  EXPECT_EQ(Open("/rpt_comissaodogarconhtml.asp?g=11", "Relatorio"),
            json::parse(R"([["Garcon: JOAO / 11"],
      ["Total Vendido", "Total da Comissão"], ["R$ 154,00", "R$ 5,00"]])"));
  EXPECT_EQ(Open("/rpt_comissaodogarconhtml.asp?g=13", "Relatorio"),
            json::parse(R"([["Garcon: / 13"],
      ["Vendas ainda não computadas"]])"));
}

TEST_F(ReportsBrowserTest, TheGoalPages) {
  const std::string goal =
      "R$ " + std::to_string(testing::TodaysGoal(suite_->conn)) + ",00";
  const std::string inicio = Scalar(
      "SELECT to_char(date_trunc('day', LOCALTIMESTAMP) - interval '10 days', "
      "'DD/MM/YYYY')");
  const std::string fim = Scalar(
      "SELECT to_char(date_trunc('day', LOCALTIMESTAMP) + interval '10 days', "
      "'DD/MM/YYYY')");
  EXPECT_EQ(
      Open("/rpt_metashtml.asp?u=1&g=13", "Relatorio"),
      json::array({json::array({"Dados de Meta"}),
                   json::array({"De", "Ate", "Meta", "Vendido", "Atingido"}),
                   json::array({inicio, fim, goal, "R$ 0,00", "0,00 %"})}));
  EXPECT_EQ(Open("/rpt_metashtml.asp?u=1&g=12", "Relatorio"),
            json::parse(R"([["Dados de Meta"],
      ["De", "Ate", "Meta", "Vendido", "Atingido"],
      ["N/I", "N/I", "R$ 0,00", "R$ 22,00", "100,00 %"]])"));
}

}  // namespace
}  // namespace varlo::reports
