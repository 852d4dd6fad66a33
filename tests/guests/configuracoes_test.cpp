#include "guests/configuracoes.h"

#include <string>

#include "command/answer.h"
#include "guests_fixture.h"

namespace varlo::guests::testing {
namespace {

using db::P;

class ConfiguracoesTest : public GuestsTest {
 protected:
  ConfiguracoesTest() : GuestsTest("configuracoes") {}

  std::string Relacionamento() {
    command::Answer answer;
    ConfiguracoesRelacionamento(ctx(), answer);
    return answer.text();
  }
  std::string GuestCount() {
    command::Answer answer;
    Configuracoes(ctx(), answer);
    return answer.text();
  }
  void Store(int computer, const std::string& key, const char* text,
             const char* real = nullptr) {
    owner().Exec(
        "INSERT INTO \"Computadores_Configs\" (\"Computador\", \"Chave\", "
        "\"ValorString\", \"ValorReal\") VALUES ($1, $2, $3, $4)",
        {P(computer), P(key), text ? db::Param(text) : db::Param(std::nullopt),
         real ? db::Param(real) : db::Param(std::nullopt)});
  }
  // "computer|key|value|status|edited today" of the relationship keys.
  std::string Stored() {
    return Rows(
        "SELECT \"Computador\", \"Chave\", COALESCE(\"ValorString\", 'NULL'), "
        "\"Status\", \"DataDeEdição\"::date = CURRENT_DATE FROM "
        "\"Computadores_Configs\" WHERE \"Chave\" ILIKE '%MirtavoAndroid%' "
        "ORDER BY \"Chave\", \"Computador\"");
  }
};

constexpr std::string_view kDefaults =
    "{\"Unidade\":\"1\",\"ArquivoLogomarca\":\"logo.jpg\","
    "\"SentidoCarinhasSatisfacaoInverso\":\"True\","
    "\"SenhaDoGerenteParaQuestionario\":\"True\"}";

TEST_F(ConfiguracoesTest, MissingSettingsAreCreatedWithTheirDefaults) {
  EXPECT_EQ(Relacionamento(), kDefaults);
  EXPECT_EQ(Stored(),
            "0|\\MirtavoAndroid\\ArquivoLogomarca|logo.jpg|2|t\n"
            "0|\\MirtavoAndroid\\SenhaDoGerenteParaQuestionario|True|2|t\n"
            "0|\\MirtavoAndroid\\SentidoCarinhasSatisfacaoInverso|True|2|t\n"
            "0|\\MirtavoAndroid\\Unidade|1|2|t");
  // From then on the stored values are answered, and nothing is added.
  conn().Exec(
      "UPDATE \"Computadores_Configs\" SET \"ValorString\" = "
      "'marca_da_casa.png' WHERE \"Chave\" = "
      "E'\\\\MirtavoAndroid\\\\ArquivoLogomarca'");
  EXPECT_EQ(Relacionamento(),
            "{\"Unidade\":\"1\",\"ArquivoLogomarca\":\"marca_da_c\","
            "\"SentidoCarinhasSatisfacaoInverso\":\"True\","
            "\"SenhaDoGerenteParaQuestionario\":\"True\"}");
  EXPECT_EQ(Scalar("SELECT count(*) FROM \"Computadores_Configs\" WHERE "
                   "\"Chave\" ILIKE '%MirtavoAndroid%'"),
            "4");
}

TEST_F(ConfiguracoesTest, StoredValuesAreAnsweredAsTheyAre) {
  // Keys in another letter case, a value with a double quote (answered
  // unescaped), a NULL value (answered as ""), a key kept for another
  // computer too (computer 0 wins). The missing one is still created.
  Store(0, "\\MIRTAVOANDROID\\UNIDADE", "2");
  Store(5, "\\MirtavoAndroid\\Unidade", "9");
  Store(0, "\\MirtavoAndroid\\ArquivoLogomarca", "a\"b.jpg");
  Store(0, "\\MirtavoAndroid\\SentidoCarinhasSatisfacaoInverso", nullptr);
  EXPECT_EQ(Relacionamento(),
            "{\"Unidade\":\"2\",\"ArquivoLogomarca\":\"a\"b.jpg\","
            "\"SentidoCarinhasSatisfacaoInverso\":\"\","
            "\"SenhaDoGerenteParaQuestionario\":\"True\"}");
  EXPECT_EQ(Scalar("SELECT count(*) FROM \"Computadores_Configs\" WHERE "
                   "\"Chave\" ILIKE '%MirtavoAndroid%'"),
            "5");
}

TEST_F(ConfiguracoesTest, ADatabaseErrorLeavesTheFixedAnswer) {
  std::unique_ptr<db::Connection> closed = ClosedConnection("configuracoes");
  command::CommandContext broken;
  broken.conn = closed.get();
  command::Answer answer;
  EXPECT_THROW(ConfiguracoesRelacionamento(broken, answer), db::SqlError);
  EXPECT_EQ(answer.text(), kRelacionamentoPadrao);
  answer.SetText("DEFAULT");
  EXPECT_THROW(Configuracoes(broken, answer), db::SqlError);
  EXPECT_EQ(answer.text(), "");

  command::CommandContext none;
  answer.SetText("DEFAULT");
  EXPECT_THROW(ConfiguracoesRelacionamento(none, answer), std::runtime_error);
  EXPECT_THROW(Configuracoes(none, answer), std::runtime_error);
  EXPECT_EQ(answer.text(), "DEFAULT");
}

TEST_F(ConfiguracoesTest, GuestCountSetting) {
  const std::string off =
      "{\"informarPessoas\":false,\"naoDiferenciar\":false}";
  const std::string on = "{\"informarPessoas\":true,\"naoDiferenciar\":false}";
  const std::string all = "{\"informarPessoas\":true,\"naoDiferenciar\":true}";
  EXPECT_EQ(GuestCount(), off);  // no row
  struct Case {
    const char* real;
    std::string answer;
  } cases[] = {
      {nullptr, off}, {"0", off},  {"1", on},    {"3", all},    {"2", ""},
      {"-1", ""},     {"0.9", on}, {"2.6", all}, {"1e300", ""},
  };
  for (const Case& c : cases) {
    conn().Exec(
        "DELETE FROM \"Computadores_Configs\" WHERE \"Chave\" ILIKE "
        "'%ContarOsClientes%'");
    Store(0, "\\RESTAURANTE\\ContarOsClientes", "1", c.real);
    EXPECT_EQ(GuestCount(), c.answer) << (c.real ? c.real : "NULL");
  }
  // Letter case of the key does not matter; computer 0 comes first.
  conn().Exec(
      "DELETE FROM \"Computadores_Configs\" WHERE \"Chave\" ILIKE "
      "'%ContarOsClientes%'");
  Store(7, "\\RESTAURANTE\\ContarOsClientes", nullptr, "1");
  EXPECT_EQ(GuestCount(), on);
  Store(0, "\\restaurante\\contarosclientes", nullptr, "3");
  EXPECT_EQ(GuestCount(), all);
}

}  // namespace
}  // namespace varlo::guests::testing
