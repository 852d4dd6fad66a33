// The utility and authentication routines of the schema script, called
// through SQL on a database at the program's schema level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/scramble.h"
#include "database/pg.h"
#include "schema/sql_value.h"
#include "support/schema_db.h"
#include "support/test_db.h"

namespace varlo::db {
namespace {

using varlo::testing::SqlValue;

struct Case {
  const char* expression;
  const char* expected;
};

class UtilityTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    conninfo_ = new std::string(
        varlo::testing::CreateSchemaTestDatabase("t_schema_utility"));
    Connection conn(*conninfo_);
    conn.ExecScript(R"SQL(
INSERT INTO "Regras" ("Código", "Descrição") VALUES (1, 'Administradores'), (2, 'GARCONS');
INSERT INTO "Fornecedores_Regras" ("Fornecedor", "Regra") VALUES (6, 1), (5, 2))SQL");
    struct Person {
      int code;
      const char* name;
      const char* password;
      bool active, waiter, seller;
    } people[] = {
        {1, "ADMIN", "admin123", false, false, false},
        {5, "Joao", "joao", true, true, true},
        {6, "Maria", "maria", true, true, true},
        {7, "Pedro", "pedro", false, true, true},
        {8, "Ana", "ana", true, false, true},
    };
    for (const Person& p : people) {
      conn.Exec(
          "INSERT INTO \"Fornecedores\" (\"Código\", \"Nome\", \"Senha\", "
          "\"Ativo\", "
          "\"Garçon\", \"Vendedor\", \"Usuário\") VALUES ($1, $2, $3, $4, $5, "
          "$6, true)",
          {P(p.code), P(p.name), P(base::ScrambleTwice(p.password, "")), P(p.active),
           P(p.waiter), P(p.seller)});
    }
  }
  static void TearDownTestSuite() { delete conninfo_; }

  // Each expression, read as text, against its expected text.
  template <size_t N>
  void ExpectValues(const Case (&cases)[N]) {
    for (const Case& c : cases) {
      EXPECT_EQ(
          SqlValue(conn_, std::string("SELECT (") + c.expression + ")::text"),
          c.expected)
          << c.expression;
    }
  }

  Connection conn_{*conninfo_};
  // The point of sale's owner: its rows and its tables' columns.
  Connection owner_{varlo::testing::AdminConninfo("t_schema_utility")};
  static std::string* conninfo_;
};
std::string* UtilityTest::conninfo_ = nullptr;

TEST_F(UtilityTest, TextNumberAndDateFunctions) {
  const Case cases[] = {
      {"\"fn_ZerosEsq\"('42', 5)", "00042"},
      {"\"fn_ZerosEsq\"('123456', 5)", "123456"},
      {"\"fn_ZerosEsq\"(42, 5)", "00042"},
      {"\"fn_ZerosEsq\"('1', 40)", "000000000000000000000000000001"},
      {"\"PADR\"('abc', '-', 5)", "abc--"},
      {"\"PADR\"('abc', ' ', 5) || '|'", "abc  |"},
      {"\"PADR\"('abc de', ' ', 4) || '|'", "abc |"},
      {"\"PADR\"('abc', '-', -3)", ""},
      {"\"PADL\"('abcdef', '-', 3)", "def"},
      {"\"PADL\"('ab', '0', 5)", "000ab"},
      {"\"PADL\"('abcdef', '-', 1)", "abcdef"},
      {"\"ClearAlpha\"('(11) 98765-4321')", "11987654321"},
      {"\"SemMask\"('12.345-6')", "123456"},
      {"\"fn_FormatCPF\"(12345678909)", "123.456.789-09"},
      {"\"fn_FormatCPF\"(9)", "000.000.000-09"},
      {"\"KbdGetSeqAlfa\"('12')", "%[ABC][DEF]%"},
      {"\"KbdGetSeqAlfa\"('a0')", "%%[   ]%%"},
      {"\"KbdGetSeqAlfa\"('1#')", "NULL"},
      {"'JOAO' SIMILAR TO \"KbdGetSeqAlfa\"('45')", "true"},
      {"\"fn_StrParamValue\"('a=1;b=\"x;y\";c=', 'B', ';')", "x;y"},
      {"\"fn_StrParamValue\"('a=1;b=\"x;y\";c=', 'a', ';')", "1"},
      {"\"fn_StrParamValue\"('a=1;b=\"x;y\";c=', 'c', ';')", ""},
      {"\"fn_StrParamValue\"('a=1;b=\"x;y\";c=', 'd', ';')", ""},
      {"\"fn_StrParamValue\"('ab=1;b=2', 'b', ';')", "2"},
      {"\"fn_StrToIntDef\"(' 42 ', 0)", "42"},
      {"\"fn_StrToIntDef\"('4x', 7)", "7"},
      {"\"fn_StrToIntDef\"('99999999999', 7)", "7"},
      {"\"BinToDec\"('1011')", "11"},
      {"\"DecToBin\"(11)", "1011"},
      {"\"DecToBin\"(0)", ""},
      {"\"DecToHex\"(255)", "FF"},
      {"\"DecToHex\"(0)", "0"},
      {"\"HexToDec\"('ff')", "255"},
      {"\"HexToDec\"('1G')", "0"},
      {"\"fn_MaxFloat\"(1.5, 2)", "2"},
      {"\"fn_MinFloat\"(1.5, 2)", "1.5"},
      {"\"fn_Produtos_Codigo\"('0123')", "1123"},
      {"\"fn_Produtos_Codigo\"('0123456')", "124456"},
      {"\"fn_Produtos_Codigo\"('01234567')", "0"},
      {"\"fn_Produtos_Codigo\"('123')", "0"},
      {"\"fn_GetDateAbs\"('2018-12-25 19:05:00')", "2018-12-25 00:00:00"},
      {"\"EndOfDay\"('2018-12-25 19:05:00')", "2018-12-25 23:59:59.998"},
      {"\"EndOfDay\"(NULL) = date_trunc('day', LOCALTIMESTAMP) + interval '1 "
       "day' - "
       "interval '2 ms'",
       "true"},
      {"\"fn_MonthExt\"('2018-03-01', true)", "Mar"},
      {"\"fn_MonthExt\"('2018-03-01', false)", "Março"},
      {"\"fn_GetNumDays\"(1, '2018-12-01', '2018-12-31')", "5"},
      {"\"fn_GetNumDays\"(2, '2018-12-03', '2018-12-03')", "0"},
      {"\"PlainText\"('Ação é Ü', false)", "ACao E U"},
      {"\"PlainText\"('Ána°1-b', true)", "anao  b"},
      {"\"PlainText\"('x\ty', true)", "x\ty"},
  };
  ExpectValues(cases);
}

TEST_F(UtilityTest, TableFunctions) {
  const Case cases[] = {
      {"SELECT string_agg(ordem || '=' || valor, ',' ORDER BY ordem::int) "
       "FROM \"fn_TxtToTable\"('a||b')",
       "1=a,2=,3=b"},
      {"SELECT string_agg(ordem || '=' || valor, ',') FROM "
       "\"fn_TxtToTable\"('a|b|')",
       "1=a,2=b"},
      {"SELECT count(*) FROM \"fn_TxtToTable\"('')", "0"},
      {"SELECT count(*) FROM \"fn_TxtToTable\"()", "0"},
      {"SELECT string_agg(valor, ',') FROM \"fn_TxtToTable\"('x;y', ';')",
       "x,y"},
      {"SELECT \"nA\" || ',' || \"nB\" FROM \"fn_NumRealParts\"(12.345)",
       "12,35"},
      {"SELECT \"nA\" || ',' || \"nB\" FROM \"fn_NumRealParts\"(5)", "5,0"},
      {"SELECT \"nA\" || ',' || \"nB\" FROM \"fn_NumRealParts\"(-1)", "0,0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SqlValue(conn_, c.expression), c.expected) << c.expression;
}

TEST_F(UtilityTest, ScrambleIsTheProgramsTwin) {
  for (const char* text : {"senha123", "ADMIN", "Açúcar!", ""}) {
    EXPECT_EQ(SqlValue(conn_, "SELECT \"CriptoStr255\"($1, '')", {P(text)}),
              base::ScrambleTwice(text, ""))
        << text;
    EXPECT_EQ(SqlValue(conn_, "SELECT \"EncodeStr255\"($1, 'K9Z')", {P(text)}),
              base::ScrambleText(text, "K9Z"))
        << text;
    EXPECT_EQ(
        SqlValue(conn_,
                 "SELECT \"CriptoStr255\"(\"CriptoStr255\"($1, '7A'), '7A')",
                 {P(text)}),
        text);
  }
  // A character that would become code 0 is left out: chr(1) meets the key
  // value 1.
  EXPECT_EQ(
      SqlValue(conn_, "SELECT length(\"EncodeStr255\"(chr(1) || 'a', '11'))"),
      "1");
  EXPECT_EQ(SqlValue(conn_, "SELECT \"EncodeStr255\"(NULL, '')"), "NULL");
}

TEST_F(UtilityTest, AuthenticationWithStoredPassword) {
  struct AuthCase {
    const char* user;
    std::string password;
    const char* expected;
  } cases[] = {
      {"ADMIN", base::ScrambleTwice("admin123", ""), "9000001"},
      {"admin", base::ScrambleTwice("admin123", ""), "9000001"},
      {"ADMIN", base::ScrambleTwice("outra", ""), "0"},
      {"ADMIN", "", "0"},
      {"Joao", base::ScrambleTwice("joao", ""), "5"},
      {"JOAO", base::ScrambleTwice("joao", ""), "5"},
      {"Joao", "", "0"},
      {"Maria", base::ScrambleTwice("maria", ""), "9000006"},
      {"Pedro", base::ScrambleTwice("pedro", ""), "0"},  // inactive
      {"Ana", base::ScrambleTwice("ana", ""), "0"},      // not a waiter
      {"Ninguem", base::ScrambleTwice("x", ""), "0"},
  };
  for (const AuthCase& c : cases) {
    EXPECT_EQ(SqlValue(conn_, "SELECT \"fn_Autenticar\"($1, $2)",
                       {P(c.user), P(c.password)}),
              c.expected)
        << c.user;
  }
}

TEST_F(UtilityTest, AuthenticationWithPlainOrScrambledPassword) {
  struct AuthCase {
    const char* function;
    const char* user;
    std::string password;
    const char* expected;
  } cases[] = {
      {"fn_Autenticar2", "Joao", "joao", "f,t"},
      {"fn_Autenticar2", "Maria", "maria", "t,t"},
      {"fn_Autenticar2", "ADMIN", "admin123", "t,t"},
      {"fn_Autenticar2", "Joao", "x", "f,f"},
      {"fn_Autenticar3", "Joao", "joao", "f,t,5"},
      {"fn_Autenticar3", "joao", base::ScrambleTwice("joao", ""), "f,t,5"},
      {"fn_Autenticar3", "Joao", "JOAO", "f,f,0"},
      {"fn_Autenticar3", "Joao", "", "f,f,0"},
      {"fn_Autenticar3", "ADMIN", "admin123",
       "t,t,1"},  // inactive, still admin
      {"fn_Autenticar3", "Maria", "maria", "t,t,6"},
      {"fn_Autenticar3", "Pedro", "pedro", "f,f,0"},
      {"fn_Autenticar3", "Ana", "ana", "f,t,8"},
  };
  for (const AuthCase& c : cases) {
    const std::string columns =
        std::string(c.function) == "fn_Autenticar2"
            ? "\"Administrador\"::text || ',' || \"Autenticado\"::text"
            : "\"Administrador\"::text || ',' || \"Autenticado\"::text"
              " || ',' || \"UsuarioId\"";
    const std::string sql = "SELECT replace(replace(" + columns +
                            ", 'true', 't'), 'false', 'f') FROM \"" +
                            c.function + "\"($1, $2)";
    EXPECT_EQ(SqlValue(conn_, sql, {P(c.user), P(c.password)}), c.expected)
        << c.function << " " << c.user << " " << c.password;
  }
}

// Only a table's owner may add a column to it: the procedure runs as the
// point of sale's owner.
TEST_F(UtilityTest, CreateColumnAddsOnlyMissingColumns) {
  const std::string call = "CALL \"sp_CreateColumn\"($1, $2, $3, NULL)";
  const std::string has =
      "SELECT count(*) FROM information_schema.columns "
      "WHERE table_name = $1 AND column_name = $2";
  EXPECT_EQ(
      SqlValue(owner_, call,
               {P("Clientes"), P("Apelido2"), P("varchar(10) DEFAULT 'X'")}),
      "");
  EXPECT_EQ(SqlValue(owner_, has, {P("Clientes"), P("Apelido2")}), "1");
  EXPECT_EQ(
      SqlValue(owner_, call, {P("Clientes"), P("Apelido2"), P("integer")}), "");
  EXPECT_EQ(
      SqlValue(owner_,
               "SELECT data_type FROM information_schema.columns "
               "WHERE table_name = 'Clientes' AND column_name = 'Apelido2'"),
      "character varying");
  EXPECT_NE(SqlValue(owner_, call, {P("Clientes"), P("Ruim"), P("nao_e_tipo")}),
            "");
  EXPECT_EQ(SqlValue(owner_, has, {P("Clientes"), P("Ruim")}), "0");
  EXPECT_NE(SqlValue(owner_, call, {P("NaoExiste"), P("x"), P("integer")}), "");
}

TEST_F(UtilityTest, ConfigurationValues) {
  conn_.ExecScript(R"SQL(
INSERT INTO "Computadores_Configs" ("Computador", "Chave", "ValorString") VALUES
  (3, '\Caixa\Impressora', 'LPT1'), (3, '\Caixa\Vazio', NULL), (0, '\Geral\Nome', 'Casa'))SQL");
  const Case cases[] = {
      {"\"fn_GetConfig\"(3, '\\Caixa\\Impressora', 'x')", "LPT1"},
      {"\"fn_GetConfig\"(3, '\\CAIXA\\impressora', 'x')", "LPT1"},
      {"\"fn_GetConfig\"(3, '\\Caixa\\Vazio', 'x')", "NULL"},
      {"\"fn_GetConfig\"(4, '\\Caixa\\Impressora', 'x')", "x"},
      {"\"fn_GetParamValue\"('\\caixa\\imp%', 3, 'x')", "LPT1"},
      {"\"fn_GetParamValue\"('\\Caixa\\Vazio', 3, 'x')", "x"},
      {"\"fn_GetParamValue\"('\\Nada%', 3, 'x')", "x"},
      {"\"fn_GetParamValue\"('%Nome', 0, 'x')", "Casa"},
  };
  ExpectValues(cases);
}

TEST_F(UtilityTest, FindValueInAllTablesPrintsCounts) {
  owner_.ExecScript(R"SQL(
INSERT INTO "Clientes" ("Nome", "Email") VALUES ('xQQzzx', 'a'), ('b', 'qqZZ@x'), ('qqzz', NULL);
INSERT INTO "Observações" ("Descrição") VALUES ('com QQZZ'))SQL");
  std::vector<std::string> lines;
  conn_.SetNoticeHandler([&](std::string_view m) { lines.emplace_back(m); });
  conn_.Exec("CALL \"sp_FindValueInAllTables\"($1)", {P("qqzz")});
  conn_.SetNoticeHandler({});
  EXPECT_EQ(lines,
            (std::vector<std::string>{"Clientes.Nome: 2", "Clientes.Email: 1",
                                      "Observações.Descrição: 1"}));
}

TEST_F(UtilityTest, DebtsListOverdueUnpaidAccounts) {
  owner_.ExecScript(R"SQL(
INSERT INTO "Clientes" ("Código", "Nome", "Código_Auxiliar") VALUES (10, 'Cliente', 77);
INSERT INTO "Históricos" ("Código", "Descrição") VALUES (1, 'VENDA A PRAZO');
INSERT INTO "FormasDePagamento" ("Código", "Descrição", "Sigla") VALUES (1, 'Dinheiro', 'DIN');
INSERT INTO "ContasCorrentes" ("Código", "Descrição") VALUES (1, 'Banco');
INSERT INTO "Conexões" ("Código", "Usuário") VALUES (300, 5);
INSERT INTO "Lançamentos" ("Código", "Cliente", "DataDeEmissão", "NF") VALUES
  (100, 10, '2018-01-05', 123), (101, 10, '2018-02-05', 124), (102, 11, '2018-02-05', 1);
INSERT INTO "Contas" ("Código", "Lançamento", "Natureza", "Valor", "DataDeVencimento",
                      "DataDePagamento", "Histórico", "FormaDePagamento", "ContaCorrente",
                      "ConexãoDaInclusão", "Acréscimo") VALUES
  (200, 100, 1, 50, '2018-01-10', NULL, 1, 1, 1, 300, 2.5),
  (201, 101, -1, 20, '2018-02-10', NULL, 1, 1, NULL, NULL, 0),
  (202, 100, 1, 30, '2018-01-10', '2018-01-11', 1, 1, NULL, NULL, 0),
  (203, 100, 0, 30, '2018-01-10', NULL, 1, 1, NULL, NULL, 0),
  (204, 100, 1, 30, LOCALTIMESTAMP + interval '5 days', NULL, 1, 1, NULL, NULL, 0),
  (205, 102, 1, 30, '2018-01-10', NULL, 1, 1, NULL, NULL, 0))SQL");
  const Result r = conn_.Exec(
      "SELECT \"Conta\", \"ValorDaConta\", \"Acrescimos\", "
      "\"FormaDePagamento\", "
      "\"Historico\", \"ContaCorrente\", \"Inclusao\", \"ChaveId\", \"NF\" "
      "FROM \"fn_Debitos\"(10)");
  ASSERT_EQ(r.Rows(), 2);
  // Newest document first; a payable carries its negative sign.
  EXPECT_EQ(r.Text(0, 0), "201");
  EXPECT_EQ(r.Text(0, 1), "-20.0000");
  EXPECT_TRUE(r.IsNull(0, 5));
  EXPECT_TRUE(r.IsNull(0, 6));
  EXPECT_EQ(r.Text(1, 0), "200");
  EXPECT_EQ(r.Text(1, 1), "50.0000");
  EXPECT_EQ(r.Text(1, 2), "2.5000");
  EXPECT_EQ(r.Text(1, 3), "DIN");
  EXPECT_EQ(r.Text(1, 4), "VENDA A PRAZO");
  EXPECT_EQ(r.Text(1, 5), "Banco");
  EXPECT_EQ(r.Text(1, 6), "Joao");
  EXPECT_EQ(r.Text(1, 7), "77");
  EXPECT_EQ(r.Text(1, 8), "123");
}

}  // namespace
}  // namespace varlo::db
