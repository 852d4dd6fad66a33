#include "catalog/client_lookup.h"

#include <string>

#include "catalog_fixture.h"
#include "command_table/table_test_support.h"

namespace varlo::catalog::testing {
namespace {

constexpr std::string_view kNone =
    "{\"DataSetName\":\"Cliente_DataSet\",\"DataSetCount\":0,\"DataFieldList\":"
    "[]}";

// The answer that names client `id` of the fixture.
std::string Client(int id) {
  const char* rows[] = {
      "",
      "{\"ClienteID\":\"1\",\"Nome\":\"JOAO DA SILVA\",\"CPF\":\"12345678901\","
      "\"Telefone\":\"11999998998\",\"Endereco\":\"Rua A 10 \\/ COMPL. AP 1 "
      "\\/ BAIRRO "
      "CENTRO \\/ PTO.REF. <N\\/I>\",\"Classe\":\"A\"}",
      "{\"ClienteID\":\"2\",\"Nome\":\"MARIA JOAO\",\"CPF\":\"00123456789\","
      "\"Telefone\":\"1133339981\",\"Endereco\":\"\",\"Classe\":\"B\"}",
      "{\"ClienteID\":\"3\",\"Nome\":\"JOSE SILVA\",\"CPF\":\"00000000000\","
      "\"Telefone\":\"99800000\",\"Endereco\":\"RUA BELA 0 \\/ COMPL. <N\\/I> "
      "\\/ BAIRRO "
      "<N\\/I> \\/ PTO.REF. PERTO DO BANCO\",\"Classe\":\"C\"}",
  };
  return "{\"DataSetName\":\"Cliente_DataSet\",\"DataSetCount\":1,"
         "\"DataFieldList\":[" +
         std::string(rows[id]) + "]}";
}

class ClientLookupTest : public CatalogTest {
 protected:
  ClientLookupTest() : CatalogTest("clients") {}
};

// The documents of the searches.
constexpr char kByText[] = "/getcliente.asp";
constexpr char kByName[] = "/getclientepornome.asp";
constexpr char kByAddress[] = "/getclienteporendereco.asp";
constexpr char kByCpf[] = "/getclienteporcpf.asp";
constexpr char kByPhone[] = "/getclienteportelefone.asp";

TEST_F(ClientLookupTest, SearchesAnswerTheFirstMatch) {
  struct Case {
    const char* what;
    const char* document;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"free text, phone", kByText, "fone 998", Client(1)},
      {"free text, address words in order", kByText, "end rua a", Client(1)},
      {"free text, tax number", kByText, "cep 00123456789", Client(2)},
      {"free text, name", kByText, "maria", Client(2)},
      {"free text, words of a name", kByText, "joao silva", Client(1)},
      // Two clients hold JOAO: the first one by code.
      {"first of several", kByText, "joao", Client(1)},
      // The prefix alone is no phone search: the name FONE is searched.
      {"prefix alone", kByText, "FONE ", std::string(kNone)},
      {"prefix needs the blank", kByText, "fone998", std::string(kNone)},
      {"by name", kByName, "silva", Client(1)},
      {"by name ignores case", kByName, "jose SILVA", Client(3)},
      {"by address", kByAddress, "bela banco", Client(3)},
      // The phone digits must end with the text.
      {"phone suffix", kByPhone, "9981", Client(2)},
      {"phone end", kByPhone, "998", Client(1)},
      {"phone start only", kByPhone, "99800", std::string(kNone)},
      {"tax number, all digits", kByCpf, "00123456789", Client(2)},
      {"tax number without its zeros", kByCpf, "123456789",
       std::string(kNone)},
      {"client without tax number", kByCpf, "00000000000", Client(3)},
      // Request texts are values, never SQL or patterns of their own.
      {"quote", kByName, "d'avila", std::string(kNone)},
      {"backslash", kByName, "jo\\ao", std::string(kNone)},
      {"injection", kByCpf, "x' OR '1'='1", std::string(kNone)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(command_table::testing::TableAnswer(ctx(), c.document,
                                                  {"t=" + c.text}),
              c.expected)
        << c.what;
  }
}

TEST_F(ClientLookupTest, ADatabaseErrorLeavesTheEmptyEnvelope) {
  Exec("DROP VIEW \"vw_PALM_Cg_Clientes\"");
  command::Answer answer;
  EXPECT_THROW(GetCliente(ctx(), "maria", answer), db::SqlError);
  EXPECT_EQ(answer.text(), kNone);
}

TEST_F(ClientLookupTest, JsonCheckEchoesTheValueAsAText) {
  command::Answer answer;
  const std::string value = "{\"Nome\":\"Jo\xC3\xA3o\",\"x\":\"a=b\"}";
  CadCliJsonCheck(ctx(), value, answer);
  EXPECT_EQ(answer.text(), value);
  // A text answer: it goes out in Windows-1252 like every other.
  EXPECT_FALSE(answer.is_bytes());
}

TEST_F(ClientLookupTest, IntegratorByName) {
  EXPECT_EQ(IntegratorIdByName(conn(), "CIELO"), 2);
  EXPECT_EQ(IntegratorIdByName(conn(), "Stone"), 1);
  EXPECT_EQ(IntegratorIdByName(conn(), "REDE"), 0);
  EXPECT_EQ(IntegratorIdByName(conn(), "'; DROP TABLE x; --"), 0);
}

}  // namespace
}  // namespace varlo::catalog::testing
