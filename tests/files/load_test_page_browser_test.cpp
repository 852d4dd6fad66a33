// The load-test page in headless Chromium against the running server and
// the demo restaurant: every link and every form reaches its command, with
// its values in the positions the command reads them, and the picture
// preview works without script.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command/answer.h"
#include "command/command_context.h"
#include "command_table/command_table.h"
#include "command_table/table_test_support.h"
#include "files/logo.h"
#include "files/pictures.h"
#include "files_fixture.h"
#include "support/served_program.h"
#include "support/schema_db.h"
#include "support/test_db.h"
#include "support/webdriver.h"

namespace varlo::files {
namespace {

using command_table::Argument;
using command_table::CommandRow;
using command_table::Dispatch;
using command_table::DispatchTrace;
using command_table::testing::ArgumentsText;
using command_table::testing::RecordingTable;
using testing::PutFile;
using varlo::testing::ServedProgram;
using varlo::testing::WebDriver;

// What the table did with one request.
struct Seen {
  std::string document;
  int row = 0;
  std::string arguments;  // as they reached the operation: "1|7", texts quoted
  std::string answer;
};

// The command table, noting for each request the row it ran and the
// arguments that row read. Thread-safe.
class TableWatch {
 public:
  TableWatch()
      : table_(RecordingTable(
            [](int, const std::vector<Argument>& arguments) {
              if (current_ != nullptr)
                current_->arguments = ArgumentsText(arguments);
            })) {}

  command::Dispatcher Dispatcher() {
    command::Dispatcher dispatcher = command_table::TableDispatcher(table_);
    dispatcher.run = [this](std::string_view lower_document,
                            command::CommandContext& ctx,
                            command::Answer& answer, int* row) {
      Seen seen;
      seen.document = ctx.request->document;
      DispatchTrace trace;
      // Noted however the run ends; a failure goes on to the frame.
      struct Note {
        TableWatch& watch;
        Seen& seen;
        DispatchTrace& trace;
        command::Answer& answer;
        int* row;
        ~Note() {
          current_ = nullptr;
          *row = seen.row = trace.row_run;
          seen.answer = answer.text();
          std::scoped_lock lock(watch.mutex_);
          watch.seen_.push_back(std::move(seen));
        }
      } note{*this, seen, trace, answer, row};
      current_ = &seen;
      Dispatch(table_, lower_document, ctx, answer, trace);
    };
    return dispatcher;
  }

  // The first request for `document` after the first `from` requests (a
  // page may fetch the same document again, as the preview fetches its
  // picture); waits up to 15 s for it.
  std::optional<Seen> Next(const std::string& document, std::size_t from) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::scoped_lock lock(mutex_);
        for (std::size_t i = from; i < seen_.size(); ++i)
          if (seen_[i].document == document) return seen_[i];
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }
  std::size_t Count() {
    std::scoped_lock lock(mutex_);
    return seen_.size();
  }

 private:
  // The request being run on this thread.
  static thread_local Seen* current_;
  const std::vector<CommandRow> table_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
};
thread_local Seen* TableWatch::current_ = nullptr;

struct Expected {
  int row;
  std::string arguments;
};

// One server, one database and one browser for the whole suite: starting a
// browser is the slow part.
class LoadTestPageBrowserTest : public ::testing::Test {
 protected:
  struct Suite {
    Suite()
        : conn(varlo::testing::CreateSchemaTestDatabase("t_files_browser",
                                                        /*demo=*/true)) {
      conn.Exec("SET client_min_messages = warning");
      CreatePictureFolders(program.path());
      // A real picture, so the browser can show it.
      PutFile(program.path() / "Imagens/Categorias/1.png",
              std::string(LogoPng()));
      server = std::make_unique<ServedProgram>(&conn, program.path(),
                                               watch.Dispatcher());
    }
    db::Connection conn;
    varlo::testing::TempDir program;
    TableWatch watch;
    std::unique_ptr<ServedProgram> server;
    WebDriver browser;
  };

  static void SetUpTestSuite() { suite_ = new Suite(); }
  static void TearDownTestSuite() {
    delete suite_;
    suite_ = nullptr;
  }

  void SetUp() override {
    server_ = suite_->server.get();
    browser_ = &suite_->browser;
  }

  void OpenPage() {
    browser_->Go(server_->Url("/checkcomunicacao"));
    ASSERT_EQ(browser_->FindAll("form").size(), 17u) << "not the load-test page";
  }

  // Clicks `element` and returns what the table did with the request for
  // `document` that followed.
  Seen ClickAndWatch(const std::string& element, const std::string& document) {
    const std::size_t before = suite_->watch.Count();
    browser_->Click(element);
    const std::optional<Seen> seen = suite_->watch.Next(document, before);
    if (!seen) {
      ADD_FAILURE() << "no request for " << document;
      return Seen();
    }
    return *seen;
  }

  static Suite* suite_;
  ServedProgram* server_ = nullptr;
  WebDriver* browser_ = nullptr;
};
LoadTestPageBrowserTest::Suite* LoadTestPageBrowserTest::suite_ = nullptr;

TEST_F(LoadTestPageBrowserTest, ThePageShowsItsHeadingAndTheLogo) {
  OpenPage();
  EXPECT_EQ(browser_->Title(), "Varlo WebServer");
  EXPECT_EQ(browser_->Text(browser_->Find("h1")), "VARLO WEBSERVER - v11");
  EXPECT_EQ(browser_->Execute("const i = document.querySelector("
                              "'img[src=\"/logo.jpg\"]');"
                              "return [i.complete, i.naturalWidth, "
                              "i.naturalHeight];"),
            nlohmann::json::array({true, kLogoWidth, kLogoHeight}));
}

TEST_F(LoadTestPageBrowserTest, EveryLinkReachesItsCommand) {
  const struct {
    const char* text;
    const char* document;
    Expected expected;
  } links[] = {
      {"01 - Produtos (TXT)", "/cg.asp", {33, "1|false"}},
      {"02 - Atendimentos (TXT)", "/cg.asp", {33, "2|false"}},
      {"03 - Vendedores (TXT)", "/cg.asp", {33, "3|false"}},
      {"04 - Produtos (JSON)", "/cg.asp", {33, "4|false"}},
      {"05 - Atendimentos (JSON)", "/cg.asp", {33, "5|false"}},
      {"06 - Vendedores (JSON)", "/cg.asp", {33, "6|false"}},
      {"07 - Categorias (JSON)", "/cg.asp", {33, "7|false"}},
      {"08 - Opcionais (JSON)", "/cg.asp", {33, "8|false"}},
      {"09 - Unidades (JSON)", "/cg.asp", {33, "9|false"}},
      {"10 - Opcionais (2)(JSON)", "/cg_opcionais2.asp", {49, ""}},
      {"11 - Produtos tipo Montagem (JSON)", "/cg.asp", {33, "13|false"}},
      {"12 - Itens de Montagem (JSON)", "/cg.asp", {33, "14|false"}},
      {"13 - Ambientes dos Produtos (JSON)", "/cg.asp", {33, "15|false"}},
      {"14 - Produtos Compostos (JSON)", "/cg.asp", {33, "16|false"}},
      {"15 - Observações (JSON)", "/cg_observacoes.asp", {50, ""}},
      {"1 - Balancos (JSON)", "/cg.asp", {33, "10|false"}},
      {"2 - Produtos (JSON)", "/cg.asp", {33, "11|false"}},
      {"3 - Lançamentos (JSON)", "/cg.asp", {33, "12|false"}},
      {"Lista das Imagens de Categorias", "/imglist.asp", {4, "\"c\""}},
      {"Lista das Imagens de Produtos", "/imglist.asp", {4, "\"p\""}},
      {"Configurações do Relacionamento", "/configuracoes_relacionamento.asp",
       {44, ""}},
  };
  for (const auto& link : links) {
    SCOPED_TRACE(link.text);
    OpenPage();
    const Seen seen =
        ClickAndWatch(browser_->FindLink(link.text), link.document);
    EXPECT_EQ(seen.row, link.expected.row);
    EXPECT_EQ(seen.arguments, link.expected.arguments);
  }
}

TEST_F(LoadTestPageBrowserTest, EveryFormSendsItsValuesInTheOrderTheCommandReads) {
  const struct {
    const char* action;
    std::vector<std::string> values;  // typed into the text inputs, in order
    Expected expected;
  } forms[] = {
      {"/cg_produto.asp", {"101"}, {47, "0|101"}},
      {"/cg_composicoes.asp", {"1"}, {52, "1"}},
      {"/cg_categoria.asp", {"2"}, {51, "2|0"}},
      {"/cg_opcionais.asp", {"311"}, {48, "311"}},
      {"/atend_aberto.asp", {"1", "7"}, {25, "1|7"}},
      {"/atend_check_itens.asp", {"1", "8"}, {28, "1|8"}},
      {"/atend_check_total.asp", {"2", "3"}, {29, "2|3"}},
      {"/atend_check_status.asp", {"1", "4"}, {27, "1|4|false"}},
      {"/atend_check_perm.asp", {"1", "5"}, {26, "1|5"}},
      {"/auth2.asp", {"JOAO", "1111"}, {32, "\"JOAO\"|\"1111\""}},
      {"/permissoes.asp", {"11"}, {64, "\"11\""}},
      {"/vendascurvaabc.asp",
       {"01/03/2024", "31/03/2024", "1"},
       {65, "01/03/2024 00:00:00.000|31/03/2024 00:00:00.000|1"}},
      {"/getcliente.asp", {"SILVA"}, {59, "\"SILVA\""}},
      {"/img.png", {"1"}, {5, "\"/img.png\"|\"c\"|\"1\"|3"}},
      {"/conta_web.html", {"1", "2"}, {8, "\"1\"|\"2\""}},
      {"/conta_json.html", {"2", "1"}, {9, "\"2\"|\"1\""}},
      {"/cg_questionarios.asp", {"1"}, {53, "\"1\""}},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.action);
    OpenPage();
    const std::string selector =
        std::string("form[action=\"") + form.action + "\"] ";
    const std::vector<std::string> inputs = browser_->FindAll(
        selector + "input[type=text], " + selector + "input[type=password]");
    ASSERT_EQ(inputs.size(), form.values.size());
    for (std::size_t i = 0; i < inputs.size(); ++i)
      browser_->Type(inputs[i], form.values[i]);
    const Seen seen = ClickAndWatch(
        browser_->Find(selector + "input[type=submit]"), form.action);
    EXPECT_EQ(seen.row, form.expected.row);
    EXPECT_EQ(seen.arguments, form.expected.arguments);
  }
}

TEST_F(LoadTestPageBrowserTest, FormFiveAsksWhetherServiceSevenOfUnitOneIsOpen) {
  OpenPage();
  const std::string form = "form[action=\"/atend_aberto.asp\"] ";
  const std::vector<std::string> inputs = browser_->FindAll(form + "input[type=text]");
  ASSERT_EQ(inputs.size(), 2u);
  browser_->Type(inputs[0], "1");
  browser_->Type(inputs[1], "7");
  const Seen seen =
      ClickAndWatch(browser_->Find(form + "input[type=submit]"), "/atend_aberto.asp");
  EXPECT_EQ(seen.row, 25);
  EXPECT_EQ(seen.arguments, "1|7");
  EXPECT_EQ(browser_->CurrentUrl(),
            server_->Url("/atend_aberto.asp?und=1&atd=7"));
  // Table 7 of unit 1 exists in the demo: open ("1") or free ("0").
  const std::string body = browser_->Text(browser_->Find("body"));
  EXPECT_TRUE(body == "1" || body == "0") << body;
}

TEST_F(LoadTestPageBrowserTest, ThePreviewShowsThePictureAndLeadsBack) {
  OpenPage();
  const std::string form = "form[action=\"/img.png\"] ";
  EXPECT_EQ(browser_->Property(browser_->Find(form + "select[name=tipo]"),
                               "value"),
            "c");
  browser_->Type(browser_->Find(form + "input[name=id]"), "1");
  const Seen seen =
      ClickAndWatch(browser_->Find(form + "input[type=submit]"), "/img.png");
  EXPECT_EQ(seen.row, 5);
  const std::string body = browser_->Text(browser_->Find("body"));
  EXPECT_EQ(body.substr(0, 11), "Categoria: ") << body;
  EXPECT_EQ(browser_->Execute("const i = document.querySelector('img');"
                              "return [i.complete, i.naturalWidth];"),
            nlohmann::json::array({true, kLogoWidth}));
  ClickAndWatch(browser_->FindLink("Voltar"), "/checkcomunicacao");
  EXPECT_EQ(browser_->CurrentUrl(), server_->Url("/checkcomunicacao"));
  EXPECT_EQ(browser_->FindAll("form").size(), 17u);
}

TEST_F(LoadTestPageBrowserTest, ABrowserThatNamesTheServerLocalhostGetsTheStatusPage) {
  browser_->Go("http://localhost:" + std::to_string(server_->port()) +
               "/checkcomunicacao");
  EXPECT_EQ(browser_->FindAll("form").size(), 0u);
  EXPECT_EQ(browser_->Text(browser_->Find("h1")), "VARLO WEBSERVER - v11");
}

}  // namespace
}  // namespace varlo::files
