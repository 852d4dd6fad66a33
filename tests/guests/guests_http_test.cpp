// The guests' commands as a handheld meets them: real HTTP over loopback to
// the program's listener, request frame and command table, on the suite's
// database. Answers are compared byte for byte as they come off the wire.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "command/status_page.h"
#include "command_table/command_table.h"
#include "console/loopback_http.h"
#include "guests_fixture.h"
#include "server/http_server.h"
#include "server/request_frame.h"

namespace varlo::guests::testing {
namespace {

// The query string of one pack sent as the only, nameless, parameter.
std::string PackQuery(std::string_view pack) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "?";
  for (unsigned char c : pack) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

class GuestsHttpTest : public GuestsTest {
 protected:
  GuestsHttpTest() : GuestsTest("http") {}

  void SetUp() override {
    GuestsTest::SetUp();
    server::RequestFrame::Hooks hooks;
    hooks.connection = [this] { return &conn(); };
    hooks.commands = command_table::TableDispatcher();
    frame_ = std::make_unique<server::RequestFrame>(hooks, folder());
    server::ServerOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    server_ = std::make_unique<server::HttpServer>(*frame_, options);
    server_->Start();
  }
  void TearDown() override {
    server_.reset();
    frame_.reset();
    GuestsTest::TearDown();
  }

  // The body of the answer to a GET of `target`; "PAGE" for the active
  // status page (the default answer).
  std::string Get(const std::string& target) {
    const varlo::testing::HttpReply reply =
        varlo::testing::SendHttp(server_->port(), "GET", target);
    EXPECT_EQ(reply.status, 200) << target;
    return reply.body == page_ ? "PAGE" : reply.body;
  }
  std::string Count() {
    return Scalar("SELECT count(*) FROM \"ReservasDeMesas\"");
  }

 private:
  const std::string page_ = command::ActiveStatusPage(command::MakerFooter());
  std::unique_ptr<server::RequestFrame> frame_;
  std::unique_ptr<server::HttpServer> server_;
};

TEST_F(GuestsHttpTest, AddingReadsThePartySizeAndAnswersInDecimal) {
  struct Case {
    const char* target;
    const char* answer;
  } cases[] = {
      // A party size that is not a number counts as 1 for today's list.
      {"/reservas/adicionar?u=1&n=1&nome=O'Brien+%22Z%C3%A9%22+100%25"
       "&f=(11)+9999&p=abc&pr=SIM",
       "100000"},
      {"/reservas/adicionar?u=2&n=1&nome=O'Brien+%22Z%C3%A9%22+100%25"
       "&f=(11)+9999&p=3&pr=n",
       "0"},
      // A raw "%" that escapes nothing is kept as it came.
      {"/Reservas/Adicionar/?u=1&n=1&nome=Bia%&f=%zz&p=4&pr=n&extra=1",
       "100001"},
      // A name in the handheld's code page rather than in UTF-8.
      {"/reservas/adicionar?u=1&n=1&nome=Jos%E9&f=%B11&p=2&pr=n", "100002"},
      {"/reservas/adicionar?u=1&n=1&nome=Caio&f=1&p=100000&pr=n", "-1"},
      {"/reservas/adicionar?u=1&n=256&nome=Caio&f=1&p=2&pr=n", "-1"},
      {"/reservas/adicionar?u=x&n=1&nome=Caio&f=1&p=2&pr=n", "PAGE"},
      {"/reservas/adicionar?u=1&n=1&nome=Caio&f=1&p=2", "PAGE"},
      // The future needs a readable moment and a party size.
      {"/reservas/adicionarfutura?u=1&n=1&nome=Duda&f=2&p=4&pr=0"
       "&d=31/02/2027+10:00",
       "PAGE"},
      {"/reservas/adicionarfutura?u=1&n=1&nome=Duda&f=2&p=x&pr=0"
       "&d=25/12/2099+20:30",
       "PAGE"},
      {"/reservas/adicionarfutura?u=1&n=1&nome=Duda&f=2&p=4&pr=0"
       "&d=01/01/2020+10:00",
       "0"},
      {"/reservas%5Cadicionarfutura?u=1&n=1&nome=Duda&f=2&p=4&pr=1"
       "&d=25/12/2099+20:30:15",
       "100003"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Get(c.target), c.answer) << c.target;
  }
  EXPECT_EQ(Rows("SELECT \"ID\", \"UsuarioID\", \"Nome\", \"Telefone\", "
                 "\"Pessoas\", \"Prioridade\", \"Inclusao\" > LOCALTIMESTAMP "
                 "FROM \"ReservasDeMesas\" ORDER BY \"ID\""),
            "100000|1|O'Brien \"Zé\" 100%|(11) 9999|1|t|f\n"
            "100001|1|Bia%|%zz|4|f|f\n"
            "100002|1|José|±1|2|f|f\n"
            "100003|1|Duda|2|4|t|t");
}

TEST_F(GuestsHttpTest, EverySpellingOfTheRouteListsTheSame) {
  ASSERT_EQ(Get("/reservas/adicionar?u=1&n=1&nome=Z%C3%A9&f=1&p=2&pr=s"),
            "100000");
  const std::string expected =
      "{\"DataSetName\":\"Reservas_DataSet\",\"DataSetCount\":1,";
  const std::string listing = Get("/reservas/listar?u=0");
  EXPECT_EQ(listing.rfind(expected, 0), 0u) << listing;
  EXPECT_NE(listing.find("\"Z\xE9\",\"1\",\"2\",\"True\",\"0\",\"\"]]}"),
            std::string::npos)
      << listing;
  for (const char* target :
       {"/RESERVAS/LISTAR?u=0", "/reservas/listar/?u=0",
        "/reservas%5Clistar%5C?u=0", "/Reservas/Listar/?u=0&x=1"}) {
    EXPECT_EQ(Get(target), listing) << target;
  }
  for (const char* target : {"/reservas/listar", "/reservas/listar/x?u=0",
                             "/reservas//listar?u=0", "/reservas/listar?u=a"}) {
    EXPECT_EQ(Get(target), "PAGE") << target;
  }
}

TEST_F(GuestsHttpTest, ConfirmingCancellingAndTheirListings) {
  ASSERT_EQ(Get("/reservas/adicionar?u=3&n=1&nome=Ana&f=1&p=2&pr=n"), "100000");
  ASSERT_EQ(Get("/reservas/adicionar?u=3&n=1&nome=Bia&f=2&p=2&pr=n"), "100001");
  EXPECT_EQ(Get("/reservas/confirmar?i=100000&m=12"), "true");
  EXPECT_EQ(Get("/reservas/confirmar?i=100000&m=13"), "false");
  EXPECT_EQ(Get("/reservas/confirmar?i=100000&m=x"), "PAGE");
  EXPECT_EQ(Get("/reservas/confirmar?i=100000"), "PAGE");
  EXPECT_EQ(Get("/reservas/cancelartodas?u=99"), "false");
  EXPECT_EQ(Get("/reservas/cancelartodas?u=3"), "true");
  EXPECT_EQ(Get("/reservas/cancelar?i=100001"), "false");
  const std::string confirmed = Get("/reservas/listarconfirmadas?u=3");
  EXPECT_NE(confirmed.find("\"Ana\",\"1\",\"2\",\"False\",\"1\",\"12\"]"),
            std::string::npos)
      << confirmed;
  const std::string cancelled = Get("/reservas/listarcanceladas?u=0");
  EXPECT_NE(cancelled.find("\"Bia\",\"2\",\"2\",\"False\",\"2\",\"\"]"),
            std::string::npos)
      << cancelled;
  EXPECT_EQ(Get("/reservas/listar?u=3"),
            "{\"DataSetName\":\"Reservas_DataSet\",\"DataSetCount\":0,"
            "\"DataFieldHeader\":[\"Id\",\"Inclusao\",\"Edicao\",\"Status\","
            "\"UsuarioID\",\"Ambiente\",\"UnidadeID\",\"Nome\",\"Telefone\","
            "\"Pessoas\",\"Prioridade\",\"Situacao\",\"Mesa\"],"
            "\"DataFieldDetail\":[]}");
}

TEST_F(GuestsHttpTest, QuestionnairesAndSettings) {
  EXPECT_EQ(Get("/cg_questionarios.asp?u=abc"), "PAGE");
  EXPECT_EQ(Get("/cg_questionarios.asp?u=1&x=2"), "PAGE");
  EXPECT_EQ(
      Get("/cg_questionarios.asp?u=1")
          .rfind(
              "{\"DataSetName\":\"Questionarios_DataSet\",\"DataSetCount\":0,",
              0),
      0u);
  EXPECT_EQ(Get("/questionario_resposta.asp" +
                PackQuery(R"({"Cliente":{"Nome":"Zé","AceitaContato":"S"}})")),
            "ok");
  EXPECT_EQ(Rows("SELECT \"Nome\", \"AceitaContato\" FROM "
                 "\"QuestionarioCliente\""),
            "Zé|t");
  EXPECT_EQ(Get("/questionario_resposta.asp" +
                PackQuery(R"({"DataFieldDetail":[{"QuestaoId":"1"}]})")),
            "PAGE");
  EXPECT_EQ(Get("/questionario_resposta.asp?a=1&b=2"), "PAGE");
  EXPECT_EQ(Get("/configuracoes_relacionamento.asp"),
            "{\"Unidade\":\"1\",\"ArquivoLogomarca\":\"logo.jpg\","
            "\"SentidoCarinhasSatisfacaoInverso\":\"True\","
            "\"SenhaDoGerenteParaQuestionario\":\"True\"}");
  EXPECT_EQ(Get("/configuracoes?x=1"),
            "{\"informarPessoas\":false,\"naoDiferenciar\":false}");
}

}  // namespace
}  // namespace varlo::guests::testing
