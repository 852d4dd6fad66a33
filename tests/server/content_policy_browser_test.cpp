// The content policy of the handheld port's pages in headless Chromium, on
// the demo restaurant's bill: its pictures (the customer's logo, fetched
// from this server by its file name, and the maker's logo) load, pictures
// written into the page load, and a picture of any other origin is blocked.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/schema_db.h"
#include "support/served_program.h"
#include "support/test_db.h"
#include "support/test_util.h"
#include "support/webdriver.h"

namespace varlo::server {
namespace {

using varlo::testing::ServedProgram;
using varlo::testing::WebDriver;

TEST(ContentPolicyBrowserTest, BillPicturesComeFromThisServerOnly) {
  db::Connection conn(varlo::testing::CreateSchemaTestDatabase(
      "t_server_content_policy", /*demo=*/true));
  varlo::testing::TempDir program;
  varlo::testing::TempDir current;
  varlo::testing::InFolder here{current.path()};
  ServedProgram server{&conn, program.path()};
  // The customer's logo is a copy of the maker's, which every server has.
  const std::string picture =
      varlo::testing::Get(server.port(), "/logo.jpg", "x").body;
  varlo::testing::WriteAll(current.path() / "System.ini",
                           "[LogoCliente]\r\nArquivo=logo_cliente.jpg\r\n"
                           "DirecionarPara=www.cliente.com.br\r\n");
  varlo::testing::WriteAll(current.path() / "logo_cliente.jpg", picture);
  varlo::testing::WriteAll(program.path() / "logo_cliente.jpg", picture);
  // Another origin (another port) serving the same picture.
  varlo::testing::TempDir elsewhere_folder;
  ServedProgram elsewhere{nullptr, elsewhere_folder.path()};
  const std::string foreign = elsewhere.Url("/logo.jpg");
  ASSERT_EQ(varlo::testing::Get(elsewhere.port(), "/logo.jpg", "x").body,
            picture);

  WebDriver browser;
  browser.Go(server.Url("/conta_web.html?unidade=1&atendimento=3"));
  ASSERT_EQ(browser.Title(), "Valor da Conta");
  browser.Execute(
      "window.violations = [];"
      "document.addEventListener('securitypolicyviolation',"
      "  e => window.violations.push(e.violatedDirective + ' ' + e.blockedURI));"
      "for (const src of ['" + foreign + "', 'data:image/png;base64,"
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/"
      "iZk9HQAAAABJRU5ErkJggg==', '/logo_cliente.jpg']) {"
      "  const img = document.createElement('img');"
      "  img.className = 'test'; img.src = src; document.body.appendChild(img);"
      "}");
  const std::string all_done =
      "return [...document.images].every(i => i.complete)";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (browser.Execute(all_done) != true &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(browser.Execute(
                "return [...document.images].map(i => i.getAttribute('src')"
                ".split(',')[0] + ' ' + (i.naturalWidth > 0)).join(', ')"),
            "logo_cliente.jpg true, /logo.jpg true, " + foreign +
                " false, data:image/png;base64 true, /logo_cliente.jpg true");
  EXPECT_EQ(browser.Execute("return window.violations.join(', ')"),
            "img-src " + foreign);
}

}  // namespace
}  // namespace varlo::server
