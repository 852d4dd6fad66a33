#include "console/log_viewer.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "support/test_db.h"

namespace varlo::console {
namespace {

size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t p = text.find(piece); p != std::string::npos;
       p = text.find(piece, p + 1))
    ++n;
  return n;
}

std::string TextBox(const std::string& html) {
  const std::string open = "cols=\"100\">\n";
  const size_t at = html.find(open) + open.size();
  return html.substr(at, html.find("</textarea>") - at);
}

TEST(LogViewerTest, GridRowsAlternateAndChosenRowShowsWhole) {
  const std::vector<db::LogRow> rows = {
      {3, "25/12/2018 19:05:00", "Comando: GET\r\nDocument: /auth.asp\r\n"},
      {2, "25/12/2018 19:04:00", "Comando: <POST> & \"x\"\r\n"},
      {1, "", ""},
  };
  const std::string html = RenderLogViewer(rows, 2);
  EXPECT_EQ(Count(html, "<tr"), 4u);  // the header and three rows
  EXPECT_EQ(Count(html, "background:#EBEBEB"), 1u);
  EXPECT_NE(html.find("<td>Comando: GET</td>"), std::string::npos);
  EXPECT_EQ(TextBox(html), "Comando: &lt;POST&gt; &amp; &quot;x&quot;\r\n");
  EXPECT_NE(html.find("<u>A</u>tualizar"), std::string::npos);
  EXPECT_NE(html.find("<u>F</u>echar (X)"), std::string::npos);
  EXPECT_NE(html.find("Texto do Log"), std::string::npos);
  // Without a choice, or with a row no longer listed, the newest row.
  EXPECT_EQ(TextBox(RenderLogViewer(rows, std::nullopt)),
            "Comando: GET\r\nDocument: /auth.asp\r\n");
  EXPECT_EQ(TextBox(RenderLogViewer(rows, 99)),
            "Comando: GET\r\nDocument: /auth.asp\r\n");
  EXPECT_EQ(TextBox(RenderLogViewer({}, std::nullopt)), "");
}

TEST(LogViewerTest, PageShowsTheHundredNewestOfTheDatabase) {
  db::Connection conn(
      varlo::testing::CreateTestDatabase("t_console_log_viewer"));
  for (int i = 1; i <= 150; ++i)
    db::LogRequest(&conn, "pedido " + std::to_string(i));
  int turns = 0;
  ConsoleOptions options;
  options.port = 0;
  options.run_in_turn = [&](const std::function<void()>& fn) {
    ++turns;
    fn();
  };
  Console console(options);
  RegisterLogViewer(console, [&] { return &conn; });
  EXPECT_NE(console.Handle({.method = "GET", .target = "/"})
                .body.find("Visualizar Log"),
            std::string::npos);
  const std::string page =
      console.Handle({.method = "GET", .target = "/page/log-de-eventos"}).body;
  EXPECT_EQ(turns, 1);
  EXPECT_EQ(Count(page, "<td>pedido "), 100u);
  const size_t newest = page.find("<td>pedido 150</td>");
  const size_t oldest = page.find("<td>pedido 51</td>");
  ASSERT_NE(newest, std::string::npos);
  ASSERT_NE(oldest, std::string::npos);
  EXPECT_LT(newest, oldest);
  EXPECT_EQ(page.find("<td>pedido 50</td>"), std::string::npos);
  EXPECT_EQ(TextBox(page), "pedido 150");
  const std::string chosen =
      console.Handle({.method = "GET", .target = "/page/log-de-eventos?id=120"})
          .body;
  EXPECT_EQ(TextBox(chosen), "pedido 120");
}

TEST(LogViewerTest, PageWithoutConnectionSaysSo) {
  ConsoleOptions options;
  options.port = 0;
  Console console(options);
  RegisterLogViewer(console,
                    [] { return static_cast<db::Connection*>(nullptr); });
  const std::string page =
      console.Handle({.method = "GET", .target = "/page/log-de-eventos"}).body;
  EXPECT_NE(page.find("Sem conexão com o banco de dados."), std::string::npos);
}

}  // namespace
}  // namespace varlo::console
