#include "guests/questionarios.h"

#include <string>

#include "command/answer.h"
#include "command_table/table_test_support.h"
#include "encoding/json_value.h"
#include "guests_fixture.h"
#include "support/test_util.h"

namespace varlo::guests::testing {
namespace {

// Questionnaire 1 for every unit (a question with two alternatives and a
// free-text one), 2 for unit 2 only, 3 for every unit but inactive.
constexpr std::string_view kQuestionnaires = R"sql(
INSERT INTO "Questionarios" ("Código", "Descrição", "Ativo", "Unidade", "DataDeCriacao")
VALUES (1, 'SATISFAÇÃO', true, 0, '2024-01-10'),
       (2, 'SHOPPING "NOVO"', true, 2, '2024-02-01 12:30'),
       (3, 'VERÃO', false, 0, '2020-01-01')
ON CONFLICT DO NOTHING;
INSERT INTO "QuestionariosQuestoes" ("Código", "Questionario", "Ordem", "Texto", "Tipo")
VALUES (10, 1, 1, 'Comida?', 1), (11, 1, 2, 'Sugestão', 2), (20, 2, 1, 'Recomendaria?', 1),
       (30, 3, 1, 'Cardápio?', 1)
ON CONFLICT DO NOTHING;
INSERT INTO "QuestionariosAlternativas" ("Código", "Questao", "Ordem", "Texto", "Valor")
VALUES (100, 10, 1, 'RUIM', 1), (101, 10, 2, 'BOM', 2), (200, 20, 1, 'SIM', 1),
       (300, 30, 1, 'OK', 1)
ON CONFLICT DO NOTHING;
UPDATE "Questionarios" SET "Ativo" = ("Código" < 3)
)sql";

constexpr std::string_view kHeader =
    "[\"QuestionarioID\",\"QuestionarioNome\",\"QuestionarioAtivo\","
    "\"QuestionarioUnidadeID\",\"QuestionarioDataDeCriacao\","
    "\"QuestionarioQuestaoID\",\"QuestionarioQuestaoOrdem\","
    "\"QuestionarioQuestaoTexto\",\"QuestionarioQuestaoTipo\","
    "\"QuestionarioQuestaoAlternativaID\","
    "\"QuestionarioQuestaoAlternativaOrdem\","
    "\"QuestionarioQuestaoAlternativaTexto\","
    "\"QuestionarioQuestaoAlternativaValor\"]";

// The rows of questionnaire 1, then of questionnaire 2 (Windows-1252).
constexpr std::string_view kFirst =
    "[\"1\",\"SATISFA\xC7\xC3O\",\"Sim\",\"0\",\"10/01/2024\",\"10\",\"1\","
    "\"Comida?\",\"1\",\"101\",\"2\",\"BOM\",\"2\"],"
    "[\"1\",\"SATISFA\xC7\xC3O\",\"Sim\",\"0\",\"10/01/2024\",\"10\",\"1\","
    "\"Comida?\",\"1\",\"100\",\"1\",\"RUIM\",\"1\"],"
    "[\"1\",\"SATISFA\xC7\xC3O\",\"Sim\",\"0\",\"10/01/2024\",\"11\",\"2\","
    "\"Sugest\xE3o\",\"2\",\"\",\"\",\"\",\"\"]";
constexpr std::string_view kSecond =
    "[\"2\",\"SHOPPING NOVO\",\"Sim\",\"2\",\"01/02/2024 12:30:00\",\"20\","
    "\"1\",\"Recomendaria?\",\"1\",\"200\",\"1\",\"SIM\",\"1\"]";

std::string Grid(int count, std::string_view rows) {
  return "{\"DataSetName\":\"Questionarios_DataSet\",\"DataSetCount\":" +
         std::to_string(count) +
         ",\"DataFieldHeader\":" + std::string(kHeader) +
         ",\"DataFieldDetail\":[" + std::string(rows) + "]}";
}

class QuestionariosTest : public GuestsTest {
 protected:
  QuestionariosTest() : GuestsTest("questionarios") {}
  void SetUp() override {
    GuestsTest::SetUp();
    owner().ExecScript(kQuestionnaires);
  }

  // "/cg_questionarios.asp", a list query of the command table.
  std::string Load(const std::string& unidade) {
    return command_table::testing::TableAnswer(
        ctx(), "/cg_questionarios.asp?unidade=" + unidade);
  }
  void Answer(const std::string& pack) {
    command::Answer answer;
    QuestionarioResposta(ctx(), pack, answer);
  }
  // "question:alternative:answer:guest name" of every stored answer.
  std::string StoredAnswers() {
    return Rows(
        "SELECT r.\"Questao\" || ':' || COALESCE(r.\"Alternativa\"::text, '-') "
        "|| ':' || r.\"Resposta\" || ':' || COALESCE(c.\"Nome\", 'NULL') "
        "FROM \"QuestionariosRespostas\" r LEFT JOIN \"QuestionarioCliente\" c "
        "ON c.\"Id\" = r.\"QuestionarioCliente\" ORDER BY r.\"Código\"");
  }
  std::string Guests() {
    return Rows(
        "SELECT \"ClienteId\", \"ClienteIdTipo\", \"Nome\", \"Fone\", "
        "\"Email\", \"AceitaContato\", \"Mesa\" FROM \"QuestionarioCliente\" "
        "ORDER BY \"DataHora\", \"Nome\"");
  }
};

TEST_F(QuestionariosTest, EachUnitGetsItsOwnAndEveryUnitsActiveQuestionnaires) {
  const std::string first_only = Grid(3, kFirst);
  EXPECT_EQ(Load("2"),
            Grid(4, std::string(kFirst) + "," + std::string(kSecond)));
  EXPECT_EQ(Load("1"), first_only);
  EXPECT_EQ(Load("0"), first_only);
  owner().Exec("UPDATE \"Questionarios\" SET \"Ativo\" = false");
  EXPECT_EQ(Load("2"), Grid(0, ""));
}

TEST_F(QuestionariosTest, LoadingFailsWithTheEmptyTextOrNeedsAConnection) {
  std::unique_ptr<db::Connection> closed = ClosedConnection("questionarios");
  command::CommandContext broken;
  broken.conn = closed.get();
  EXPECT_EQ(command_table::testing::TableAnswer(broken,
                                                "/cg_questionarios.asp?u=1"),
            "");

  const command::CommandContext none;
  EXPECT_EQ(
      command_table::testing::TableAnswer(none, "/cg_questionarios.asp?u=1"),
      "DEFAULT");
}

TEST_F(QuestionariosTest, GuestAndAnswersAreStoredTogether) {
  const std::string pack =
      R"({"Cliente":{"Id":"12345678909","IdTipo":"1","Nome":"José D'Ávila",)"
      R"("Telefone":"(11) 99876-5432 ramal 12","Email":"jose@x.com.br",)"
      R"("AceitaContato":"sim","Mesa":"MESA 12 VARANDA"},)"
      R"("DataFieldDetail":[)"
      R"({"QuestionarioId":"1","QuestaoId":"10","Resposta":"BOM"},)"
      R"({"QuestionarioId":"1","QuestaoId":"11","Resposta":"Ótimo! \"nota\" 100%"}]})";
  Answer(pack);
  EXPECT_EQ(Guests(),
            "12345678909|1|José D'Ávila|(11) 99876-5432 rama|jose@x.com.br|t|"
            "MESA 12 VA");
  EXPECT_EQ(StoredAnswers(),
            "10:101:BOM:José D'Ávila\n"
            "11:-:Ótimo! \"nota\" 100%:José D'Ávila");
  EXPECT_EQ(varlo::testing::ReadAll(folder() / "json_pack.txt"), pack + "\r\n");
}

TEST_F(QuestionariosTest, EitherPartMayComeAlone) {
  Answer(R"({"Cliente":{"Nome":"Ana"}})");
  EXPECT_EQ(Guests(), "|0|Ana|||f|");
  EXPECT_EQ(StoredAnswers(), "");
  Answer(R"({"DataFieldDetail":[{"QuestionarioId":"2","QuestaoId":"20",)"
         R"("Resposta":"sim"}]})");
  EXPECT_EQ(StoredAnswers(), "20:200:sim:NULL");
  EXPECT_EQ(Scalar("SELECT count(*) FROM \"QuestionarioCliente\""), "1");
  Answer("{}");
  Answer(R"({"DataFieldDetail":[]})");
  EXPECT_EQ(StoredAnswers(), "20:200:sim:NULL");
}

TEST_F(QuestionariosTest, GuestMembersAreReadAsText) {
  struct Case {
    const char* cliente;
    const char* stored;  // ClienteIdTipo|AceitaContato|Mesa
  } cases[] = {
      {R"({"IdTipo":"2","AceitaContato":"sim"})", "2|t|"},
      {R"({"IdTipo":" 4 ","AceitaContato":"N"})", "4|f|"},
      {R"({"IdTipo":"+5","AceitaContato":"N"})", "5|f|"},
      {R"({"IdTipo":"  ","AceitaContato":"N"})", "0|f|"},
      {R"({"IdTipo":"1.0","AceitaContato":"N"})", "0|f|"},
      {R"({"IdTipo":"x","AceitaContato":"TRUE "})", "0|t|"},
      {R"({"IdTipo":"99999999999","AceitaContato":"Yes"})", "0|t|"},
      {R"({"IdTipo":3,"AceitaContato":true,"Mesa":12})", "3|t|12"},
      {R"({"AceitaContato":1,"Mesa":null})", "0|t|"},
      {R"({"AceitaContato":"talvez","Mesa":"7"})", "0|f|7"},
      {R"({"AceitaContato":" S"})", "0|f|"},
      {R"({})", "0|f|"},
  };
  for (const Case& c : cases) {
    owner().Exec("TRUNCATE \"QuestionarioCliente\"");
    Answer(std::string(R"({"Cliente":)") + c.cliente + "}");
    EXPECT_EQ(Rows("SELECT \"ClienteIdTipo\", \"AceitaContato\", \"Mesa\" "
                   "FROM \"QuestionarioCliente\""),
              c.stored)
        << c.cliente;
  }
}

TEST_F(QuestionariosTest, AFaultyPackStoresNothing) {
  const char* packs[] = {
      // An answer lacks a member: even the answer before it is not kept.
      R"({"Cliente":{"Nome":"Ana"},"DataFieldDetail":[)"
      R"({"QuestionarioId":"1","QuestaoId":"10","Resposta":"BOM"},)"
      R"({"QuestionarioId":"1","QuestaoId":"11"}]})",
      R"({"DataFieldDetail":[{"QuestaoId":"10","Resposta":"BOM"}]})",
      R"({"DataFieldDetail":[{"QuestionarioId":"1","QuestaoId":{},"Resposta":"BOM"}]})",
      R"({"DataFieldDetail":["10"]})",
      R"({"Cliente":{"Nome":"Ana"},"DataFieldDetail":{"QuestaoId":"10"}})",
      R"([{"QuestionarioId":"1","QuestaoId":"10","Resposta":"BOM"}])",
      R"(p={"Cliente":{"Nome":"Ana"}})",
      R"({"Cliente":{"Nome":"Ana")",
  };
  for (const char* pack : packs) {
    EXPECT_THROW(Answer(pack), encoding::JsonError) << pack;
  }
  EXPECT_EQ(Guests(), "");
  EXPECT_EQ(StoredAnswers(), "");
}

TEST_F(QuestionariosTest, WhatTheDatabaseRefusesIsSkippedAndLogged) {
  varlo::testing::LogCapture log;
  // An unknown question: the answers around it are kept.
  Answer(R"({"Cliente":{"Nome":"Bia"},"DataFieldDetail":[)"
         R"({"QuestionarioId":"1","QuestaoId":"10","Resposta":"RUIM"},)"
         R"({"QuestionarioId":"1","QuestaoId":"999","Resposta":"BOM"},)"
         R"({"QuestionarioId":"1","QuestaoId":"abc","Resposta":"BOM"},)"
         R"({"QuestionarioId":"2","QuestaoId":"20","Resposta":"SIM"}]})");
  EXPECT_EQ(StoredAnswers(), "10:100:RUIM:Bia\n20:200:SIM:Bia");
  EXPECT_EQ(log.Lines().size(), 2u);

  // A guest that cannot be read: the answers are kept without one.
  owner().Exec("TRUNCATE \"QuestionariosRespostas\", \"QuestionarioCliente\"");
  Answer(R"({"Cliente":"Bia","DataFieldDetail":[)"
         R"({"QuestionarioId":"1","QuestaoId":"10","Resposta":"BOM"}]})");
  Answer(R"({"Cliente":{"Nome":["Bia"]},"DataFieldDetail":[)"
         R"({"QuestionarioId":"1","QuestaoId":"10","Resposta":"RUIM"}]})");
  EXPECT_EQ(StoredAnswers(), "10:101:BOM:NULL\n10:100:RUIM:NULL");
  EXPECT_EQ(Guests(), "");
  EXPECT_EQ(log.Lines().size(), 4u);
}

TEST_F(QuestionariosTest, NothingIsReadWithoutAConnection) {
  command::CommandContext none;
  command::Answer answer;
  EXPECT_THROW(QuestionarioResposta(none, "{}", answer), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(folder() / "json_pack.txt"));
}

}  // namespace
}  // namespace varlo::guests::testing
