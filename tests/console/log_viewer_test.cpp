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
  const std::string open = "id=\"texto-do-log\">\n";
  const size_t at = html.find(open) + open.size();
  return html.substr(at, html.find("</textarea>") - at);
}

// A description as the request frame writes it.
std::string Description(const std::string& document,
                        const std::vector<std::string>& items) {
  std::string text = "Comando: GET\r\nIp Remoto: 127.0.0.1\r\nDocument: " +
                     document + "\r\nUser Agent: teste\r\n";
  if (!items.empty()) text += "Get List: \r\n";
  for (size_t k = 0; k < items.size(); ++k)
    text += "[" + std::to_string(k + 1) + "]=" + items[k] + "\r\n";
  return text + "Url: http://localhost:8682" + document + "\r\n";
}

TEST(LogViewerTest, SummaryOfADescription) {
  struct Case {
    std::string msg;
    std::string document;
    std::string parameters;
  } cases[] = {
      {Description("/auth.asp", {"usuario=ANA", "senha=***"}), "/auth.asp",
       "usuario=ANA&senha=***"},
      {Description("/cg.asp", {"4"}), "/cg.asp", "4"},
      {Description("/hello", {}), "/hello", ""},
      {"Document: /x\n[1]=a\n", "/x", "a"},
      // A text of another form: its first line stands for the document.
      {"pedido 7", "pedido 7", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const LogSummary s = SummariseLogText(c.msg);
    EXPECT_EQ(s.document, c.document) << c.msg;
    EXPECT_EQ(s.parameters, c.parameters) << c.msg;
  }
}

TEST(LogViewerTest, GridRowsAlternateAndChosenRowShowsWhole) {
  const db::LogPage page{
      .rows = {{3, "25/12/2018 19:05:00",
                Description("/auth.asp", {"usuario=ANA", "senha=***"})},
               {2, "25/12/2018 19:04:00", "Comando: <POST> & \"x\"\r\n"},
               {1, "", ""}}};
  const std::string html = RenderLogViewer(page, {}, 2);
  EXPECT_EQ(Count(html, "<tr"), 4u);  // the header and three rows
  EXPECT_EQ(Count(html, "background:#EBEBEB"), 1u);
  EXPECT_NE(html.find("<th>ID</th><th>DataHora</th><th>Documento</th>"
                      "<th>Parâmetros</th>"),
            std::string::npos);
  EXPECT_NE(html.find("<td>25/12/2018 19:05:00</td><td>/auth.asp</td>"
                      "<td>usuario=ANA&amp;senha=***</td>"),
            std::string::npos);
  EXPECT_EQ(TextBox(html), "Comando: &lt;POST&gt; &amp; &quot;x&quot;\r\n");
  EXPECT_NE(html.find("<u>A</u>tualizar"), std::string::npos);
  EXPECT_NE(html.find("<u>F</u>echar (X)"), std::string::npos);
  EXPECT_NE(html.find("Texto do Log"), std::string::npos);
  // Without a choice, or with a row no longer listed, the newest row.
  EXPECT_EQ(TextBox(RenderLogViewer(page, {}, std::nullopt)),
            Description("/auth.asp", {"usuario=ANA", "senha=***"}));
  EXPECT_EQ(TextBox(RenderLogViewer(page, {}, 99)),
            Description("/auth.asp", {"usuario=ANA", "senha=***"}));
  EXPECT_EQ(TextBox(RenderLogViewer({}, {}, std::nullopt)), "");
}

TEST(LogViewerTest, LinksKeepTheFilterAndThePlace) {
  const db::LogPage page{.rows = {{60, "", ""}, {59, "", ""}},
                         .has_older = true,
                         .has_newer = true};
  const db::LogQuery query{.before = 61, .document = "/cg.asp", .text = "a&b c"};
  const std::string html = RenderLogViewer(page, query, std::nullopt);
  const std::string base = "/page/log-de-eventos?documento=%2Fcg.asp&amp;"
                           "texto=a%26b%20c&amp;";
  EXPECT_NE(html.find("href=\"" + base + "antes=61\" id=\"atualizar\""),
            std::string::npos);
  EXPECT_NE(html.find("href=\"" + base + "depois=60\" id=\"mais-recentes\" "
                      "accesskey=\"r\">Mais <u>r</u>ecentes"),
            std::string::npos);
  EXPECT_NE(html.find("href=\"" + base + "antes=59\" id=\"mais-antigos\" "
                      "accesskey=\"n\">Mais a<u>n</u>tigos"),
            std::string::npos);
  EXPECT_NE(html.find("href=\"" + base + "antes=61&amp;id=59\""),
            std::string::npos);
  EXPECT_NE(html.find("name=\"texto\" id=\"texto\" value=\"a&amp;b c\""),
            std::string::npos);

  const db::LogQuery read = LogQueryOf(
      {{"documento", " /cg.asp "}, {"texto", "x"}, {"antes", "61"},
       {"depois", "5"}});
  EXPECT_EQ(read.before, 61);
  EXPECT_FALSE(read.after.has_value());
  EXPECT_EQ(read.document, "/cg.asp");
  EXPECT_EQ(read.text, "x");
  EXPECT_FALSE(LogQueryOf({{"antes", "61; DROP"}}).before.has_value());
}

class LogViewerPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    conn_ = new db::Connection(
        varlo::testing::CreateTestDatabase("t_console_log_viewer"));
    for (int i = 1; i <= 150; ++i) {
      db::LogRequest(conn_, Description(i % 7 == 0 ? "/auth.asp" : "/cg.asp",
                                        {std::to_string(i)}));
    }
  }
  static void TearDownTestSuite() {
    delete conn_;
    conn_ = nullptr;
  }

  LogViewerPageTest() : console_(Options()) {
    RegisterLogViewer(console_, [] { return conn_; });
  }

  ConsoleOptions Options() {
    ConsoleOptions options;
    options.port = 0;
    options.run_in_turn = [this](const std::function<void()>& fn) {
      ++turns_;
      fn();
    };
    return options;
  }

  std::string Page(const std::string& query = "") {
    return console_
        .Handle({.method = "GET", .target = "/page/log-de-eventos" + query})
        .body;
  }

  static db::Connection* conn_;
  int turns_ = 0;
  Console console_;
};

db::Connection* LogViewerPageTest::conn_ = nullptr;

TEST_F(LogViewerPageTest, TheHundredNewestWithTheirDocuments) {
  const std::string page = Page();
  EXPECT_EQ(turns_, 1);
  EXPECT_EQ(Count(page, "<tr id=\"row-"), 100u);
  const size_t newest = page.find("<tr id=\"row-150\"");
  const size_t oldest = page.find("<tr id=\"row-51\"");
  ASSERT_NE(newest, std::string::npos);
  ASSERT_NE(oldest, std::string::npos);
  EXPECT_LT(newest, oldest);
  EXPECT_EQ(page.find("<tr id=\"row-50\""), std::string::npos);
  EXPECT_NE(page.find("<td>/cg.asp</td><td>150</td>"), std::string::npos);
  EXPECT_NE(page.find("<td>/auth.asp</td><td>147</td>"), std::string::npos);
  EXPECT_EQ(TextBox(page), Description("/cg.asp", {"150"}));
  EXPECT_EQ(TextBox(Page("?id=120")), Description("/cg.asp", {"120"}));

  const std::string older = Page("?antes=51");
  EXPECT_EQ(Count(older, "<tr id=\"row-"), 50u);
  EXPECT_NE(older.find("<tr id=\"row-1\""), std::string::npos);
  EXPECT_EQ(older.find("id=\"mais-antigos\""), std::string::npos);
}

TEST_F(LogViewerPageTest, FilterFindsByDocumentOrText) {
  const std::string auth = Page("?documento=%2Fauth.asp");
  EXPECT_EQ(Count(auth, "<tr id=\"row-"), 21u);  // 7, 14, ... 147
  EXPECT_EQ(Count(auth, "<td>/cg.asp</td>"), 0u);
  const std::string one = Page("?texto=%5B1%5D%3D77%0D");
  EXPECT_EQ(Count(one, "<tr id=\"row-"), 1u);
  EXPECT_NE(one.find("<tr id=\"row-77\""), std::string::npos);
  const std::string none = Page("?texto=nada+disso");
  EXPECT_NE(none.find("Nenhum registro."), std::string::npos);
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
