// The stand-in point-of-sale database (db/pos) and the demo restaurant
// (db/demo): they apply to fresh databases, the views the server reads
// select, the demo holds what the commands need to answer something
// meaningful and is consistent with itself, and rows can be inserted naming
// only the columns the server knows.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "database/pg.h"
#include "support/test_db.h"

namespace varlo::db {
namespace {

class PosDatabaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    demo_ = new std::string(
        varlo::testing::CreateTestDatabase("t_db_pos_demo", true));
    bare_ = new std::string(
        varlo::testing::CreateTestDatabase("t_db_pos_bare", false));
  }
  static std::string Scalar(Connection& c, std::string_view sql,
                            const std::vector<Param>& params = {}) {
    const Result r = c.Exec(sql, params);
    if (r.Rows() != 1) return "<" + std::to_string(r.Rows()) + " rows>";
    return std::string(r.Text(0, 0));
  }
  static std::string* demo_;
  static std::string* bare_;
};
std::string* PosDatabaseTest::demo_ = nullptr;
std::string* PosDatabaseTest::bare_ = nullptr;

// Every view of the point-of-sale database that the server reads.
const char* const kViews[] = {
    "vwLancamentos",
    "vwPedidos",
    "vwPedidosProdutos",
    "vwContas",
    "vwAtendimentos",
    "vwProdutos",
    "vwProdutosUnidades",
    "vwProdutosComposicoes",
    "vwProdutosPrecosDeVenda",
    "vwCategorias",
    "vwPessoas",
    "vwUsuariosRegras",
    "vwPessoasRegras",
    "vwRegras",
    "vwRegrasDireitos",
    "vwFormasDePagamento",
    "vwQuestionarios",
    "vw_PALM_Cg_BalancosAbertos",
    "vw_PALM_Cg_BalancosProdutos",
    "vw_PALM_Cg_BalancosLancamentos",
    "vw_Pedidos_Valores",
    "Usuários",
    "Usuários_Regras",
};

TEST_F(PosDatabaseTest, NewSessionsFindTheObjectsWithoutQualifying) {
  Connection c(*bare_);
  EXPECT_EQ(Scalar(c, "SHOW search_path"), "dbo, public");
  EXPECT_EQ(Scalar(c, "SELECT count(*) FROM \"Fornecedores\""), "0");
  EXPECT_EQ(Scalar(c, "SELECT count(*) FROM \"Integracao\".\"Integradora\""),
            "0");
}

TEST_F(PosDatabaseTest, EveryViewSelectsOnAnEmptyDatabaseAndHasRowsInTheDemo) {
  Connection bare(*bare_);
  Connection demo(*demo_);
  for (const char* view : kViews) {
    SCOPED_TRACE(view);
    const std::string sql =
        std::string("SELECT count(*) FROM \"") + view + "\"";
    EXPECT_EQ(Scalar(bare, sql), "0");
    EXPECT_NE(Scalar(demo, sql), "0");
  }
}

// Each query answers true when the demo has the shape described.
struct DemoShape {
  const char* what;
  const char* query;
};

const DemoShape kDemoShapes[] = {
    {"two units", "SELECT count(*) = 2 FROM \"Unidades\""},
    {"thirty active tables, four of them need a check-in",
     "SELECT count(*) = 30 AND count(*) FILTER (WHERE \"CheckIn\") = 4 "
     "FROM \"Atendimentos\" WHERE \"Tipo\" = 1 AND \"Ativo\""},
    {"an inactive table and tab cards",
     "SELECT bool_or(\"Tipo\" = 1 AND NOT \"Ativo\") AND bool_or(\"Tipo\" = 5) "
     "FROM \"Atendimentos\""},
    {"about 120 sellable products in at least ten categories",
     "SELECT count(*) >= 110 AND count(DISTINCT \"Categoria\") >= 10 "
     "FROM \"Produtos\" WHERE \"Venda\" AND \"Ativo\""},
    {"at least 100 products priced in both lists",
     "SELECT count(*) >= 100 FROM (SELECT \"ProdutoID\" FROM "
     "\"ProdutosPrecosDeVenda\" "
     "GROUP BY 1 HAVING count(DISTINCT \"PrecoID\") = 2) x"},
    {"an assembled product with several flavours",
     "SELECT bool_or(n >= 2) FROM (SELECT count(*) AS n FROM \"Produtos\" p "
     "JOIN \"Produtos_Composições\" c ON c.\"Produto\" = p.\"Código\" AND "
     "c.\"Tipo\" = 15 "
     "WHERE p.\"Montagem\" AND p.\"Tipo2\" = 'C' GROUP BY p.\"Código\") x"},
    {"options offered under an option group",
     "SELECT count(*) > 0 FROM \"Produtos_Composições\" "
     "WHERE \"Tipo\" = 5 AND \"GrupoDeOpcionais\" IS NOT NULL"},
    {"closing products (desserts, coffees)",
     "SELECT count(*) > 0 FROM \"Produtos\" WHERE "
     "\"ProdutoEncerrandoAtendimento\""},
    {"the service-charge product",
     "SELECT count(*) = 1 FROM \"Produtos\" WHERE \"Tipo\" = 'X'"},
    {"six active waiters and the administrator in rule 1",
     "SELECT (SELECT count(*) FROM \"Fornecedores\" WHERE \"Garçon\" AND "
     "\"Vendedor\" "
     "AND \"Ativo\" AND \"Código\" BETWEEN 11 AND 16) = 6 AND EXISTS (SELECT 1 "
     "FROM "
     "\"Fornecedores\" f JOIN \"Fornecedores_Regras\" fr ON fr.\"Fornecedor\" "
     "= f.\"Código\" "
     "JOIN \"Regras\" r ON r.\"Código\" = fr.\"Regra\" WHERE f.\"Nome\" = "
     "'ADMIN' "
     "AND r.\"Código\" = 1 AND r.\"Descrição\" = 'ADMINISTRADORES')"},
    {"rules granting handheld permissions and named rights",
     "SELECT (SELECT count(*) FROM \"Regras\" WHERE \"MobilePermissao003\") > "
     "0 "
     "AND (SELECT count(*) FROM \"vwRegrasDireitos\" WHERE \"Status\" & 1 = 0) "
     "> 0"},
    {"a goal of today for every active waiter",
     "SELECT count(DISTINCT \"Fornecedor\") = 6 FROM \"Metas\" "
     "WHERE LOCALTIMESTAMP BETWEEN \"Início\" AND \"Conclusão\" + interval '1 "
     "day'"},
    {"the open table 3 of unit 1 has orders with service charge",
     "SELECT count(*) > 0 AND bool_and(p.\"VendedorComissaoValor\" > 0) "
     "FROM \"vwLancamentos\" l JOIN \"vwPedidos\" p ON p.\"LancamentoID\" = "
     "l.\"LancamentoID\" "
     "WHERE l.\"Emissao\" IS NULL AND l.\"Unidade\" = 1 AND l.\"Atendimento\" "
     "= 3 "
     "AND l.\"Status\" & 64 <> 0"},
    {"one open table has its bill printed",
     "SELECT count(*) = 1 FROM \"Lançamentos\" WHERE \"DataDeEmissão\" IS NULL "
     "AND \"Status\" & 32 <> 0"},
    {"table 8 of unit 1 is blocked",
     "SELECT bool_and(\"Bloqueado\") FROM \"vwLancamentos\" "
     "WHERE \"Emissao\" IS NULL AND \"Unidade\" = 1 AND \"Atendimento\" = 8"},
    {"an open table has an advance payment",
     "SELECT count(*) > 0 FROM \"vwContas\" c JOIN \"vwLancamentos\" l "
     "ON l.\"LancamentoID\" = c.\"LancamentoID\" WHERE l.\"Emissao\" IS NULL "
     "AND c.\"Natureza\" <> 0 AND c.\"Valor\" > 0"},
    {"a table with a spending limit",
     "SELECT count(*) > 0 FROM \"Lançamentos\" l JOIN \"CHECKINS\" k "
     "ON k.\"Código\" = l.\"CHECKIN\" WHERE l.\"DataDeEmissão\" IS NULL AND "
     "k.\"Crédito\" > 0"},
    {"no table has two open accounts",
     "SELECT count(*) = 0 FROM (SELECT 1 FROM \"Lançamentos\" WHERE "
     "\"DataDeEmissão\" IS NULL "
     "AND \"Atendimento\" IS NOT NULL GROUP BY \"Unidade\", \"Atendimento\" "
     "HAVING count(*) > 1) x"},
    {"sales already closed today",
     "SELECT count(*) > 0 FROM \"Lançamentos\" WHERE \"DataDeEmissão\" "
     "BETWEEN date_trunc('day', LOCALTIMESTAMP) AND LOCALTIMESTAMP AND "
     "\"Tipo\" BETWEEN 16 AND 64"},
    {"an overdue unpaid receivable of a client",
     "SELECT count(*) > 0 FROM \"Contas\" c JOIN \"Lançamentos\" l ON "
     "l.\"Código\" = c.\"Lançamento\" "
     "WHERE l.\"Cliente\" IS NOT NULL AND c.\"DataDePagamento\" IS NULL "
     "AND c.\"DataDeVencimento\" < LOCALTIMESTAMP - interval '1 day'"},
    {"clients with addresses, phones and tax numbers",
     "SELECT count(*) >= 10 FROM \"Clientes\" WHERE \"Telefones\" IS NOT NULL "
     "AND (\"CPF\" IS NOT NULL OR \"Endereço\" IS NOT NULL)"},
    {"an active questionnaire for every unit",
     "SELECT count(*) > 0 FROM \"vwQuestionarios\" WHERE \"QuestionarioAtivo\" "
     "= 'Sim' "
     "AND \"QuestionarioUnidadeID\" = 0"},
    {"an active integrator mapping a code to a form with instalments",
     "SELECT count(*) > 0 FROM \"Integracao\".\"Integradora\" i JOIN "
     "\"Integracao\".\"IntegradoraItem\" it ON it.\"IntegradoraID\" = "
     "i.\"IntegradoraID\" "
     "JOIN \"vwFormasDePagamento\" f ON f.\"FormaDePagamentoID\" = "
     "it.\"FormaDePagamentoID\" "
     "WHERE it.ativo AND f.ativo AND f.\"Parcelas\" > 1"},
    {"every order's service charge is the one its items carry",
     "SELECT count(*) = 0 FROM \"Pedidos\" p JOIN \"vw_Pedidos_Valores\" v "
     "ON v.\"Pedido\" = p.\"Código\" WHERE p.\"VendedorComissaoValor\" <> "
     "v.\"ValorDaComissão\""},
    {"every item's total is its quantity times its price",
     "SELECT count(*) = 0 FROM \"Pedidos_Produtos\" WHERE \"PreçoTotal\" <> "
     "\"QDE\" * \"Preço\""},
    {"every paid account was paid its total with service charge",
     "SELECT count(*) = 0 FROM \"Contas\" c JOIN (SELECT p.\"Lançamento\", "
     "sum(v.\"ValorDoPedido\" + p.\"VendedorComissaoValor\") AS total FROM "
     "\"Pedidos\" p "
     "JOIN \"vw_Pedidos_Valores\" v ON v.\"Pedido\" = p.\"Código\" GROUP BY 1) "
     "t "
     "ON t.\"Lançamento\" = c.\"Lançamento\" WHERE c.\"DataDePagamento\" IS "
     "NOT NULL "
     "AND c.\"Histórico\" = 1 AND c.\"Valor\" <> t.total"},
};

TEST_F(PosDatabaseTest, DemoHasTheShapesTheCommandsNeed) {
  Connection c(*demo_);
  for (const DemoShape& shape : kDemoShapes) {
    SCOPED_TRACE(shape.what);
    EXPECT_EQ(Scalar(c, shape.query), "t");
  }
}

// The scramble the passwords are stored with, written from its definition
// (each character XOR the value of the key character that follows its
// position round the key; then reversed and scrambled again).
std::string Scramble(std::string_view text, std::string_view key) {
  std::string out(text);
  for (size_t i = 0; i < text.size(); ++i) {
    const char k = key[(i + 1) % key.size()];
    const int v = (k >= '0' && k <= '9')   ? k - '0'
                  : (k >= 'A' && k <= 'Z') ? k - 'A' + 10
                                           : 0;
    out[i] = static_cast<char>(text[i] ^ v);
  }
  return out;
}

std::string ScrambleTwice(std::string_view text, std::string_view key) {
  std::string once = Scramble(text, key);
  return Scramble(std::string(once.rbegin(), once.rend()), key);
}

TEST_F(PosDatabaseTest, DemoPasswordsAreStoredScrambledWithTheDefaultKey) {
  struct User {
    const char* name;
    const char* password;
  };
  const User kUsers[] = {{"ADMIN", "admin"}, {"GERENTE", "gerente"},
                         {"CAIXA", "caixa"}, {"JOAO", "1111"},
                         {"MARIA", "2222"},  {"JULIANA", "6666"},
                         {"ROBERTO", "7777"}};
  Connection c(*demo_);
  for (const User& u : kUsers) {
    SCOPED_TRACE(u.name);
    const std::string stored =
        Scalar(c, "SELECT \"Senha\" FROM \"Fornecedores\" WHERE \"Nome\" = $1",
               {P(u.name)});
    EXPECT_EQ(stored, ScrambleTwice(u.password, "73926184052"));
    EXPECT_NE(stored, u.password);
  }
}

// A row named only by the columns the server reads or writes.
struct InsertCase {
  const char* table;
  const char* columns;
  std::vector<const char*> values;
};

const InsertCase kInserts[] = {
    {"\"Fornecedores\"",
     "\"Código\", \"Nome\", \"Senha\", \"Ativo\", \"Usuário\"",
     {"900", "NOVO", "x", "true", "true"}},
    {"\"Fornecedores_Regras\"", "\"Fornecedor\", \"Regra\"", {"900", "1"}},
    {"\"Regras\"", "\"Código\", \"Descrição\"", {"900", "NOVA REGRA"}},
    {"\"Usuários_Regras\"", "\"Usuário\", \"Regra\"", {"12", "3"}},
    {"\"Computadores\"",
     "\"Código\", \"Descrição\", \"Computador\", \"Unidade\", \"Ativo\", "
     "\"Status\", "
     "\"DataDaInclusão\", \"DataDeEdição\"",
     {"900", "01_CAIXA", "caixa-01.restaurante.local", "1", "true", "0",
      "2024-01-02 10:00:00", "2024-01-02 10:00:00"}},
    {"\"Conexões\"",
     "\"Código\", \"DataDaInclusão\", \"Status\", \"Aplicativo\", \"Usuário\", "
     "\"Computador\", "
     "\"S_Computador\", \"S_Programa\", \"S_Usuário\", \"SPID\", \"DBID\"",
     {"900", "2024-01-02 10:00:00", "0", "1", "1", "900", "caixa-01",
      "varlo-webserver", "postgres", "4242", "16384"}},
    {"\"Seqüências\"",
     "\"Tabela\", \"Tipo\", \"ID\", \"DataHora\"",
     {"Computadores", "S", "900", "2024-01-02 10:00:00"}},
    {"\"Computadores_Configs\"",
     "\"Computador\", \"Chave\", \"DataDeEdição\", \"Status\", \"ValorString\"",
     {"0", "\\WebServerAndroid\\Versao", "2024-01-02 10:00:00", "0", "-"}},
    {"\"Atendimentos\"",
     "\"Unidade\", \"Atendimento\", \"CheckIn\"",
     {"1", "400", "true"}},
    {"\"Lançamentos\"",
     "\"Unidade\", \"Atendimento\", \"Tipo\", \"Status\", \"DataDaInclusão\"",
     {"1", "400", "17", "64", "2024-01-02 10:00:00"}},
    {"\"Lançamentos_Vendas\"",
     "\"LancamentoID\", \"Bloqueado\"",
     {"999999", "true"}},
    {"\"Pedidos\"",
     "\"Lançamento\", \"Natureza\", \"Vendedor\", \"VendedorComissaoValor\"",
     {"1001", "-1", "11", "1.50"}},
    {"\"Pedidos_Produtos\"",
     "\"Pedido\", \"Produto\", \"SubItem\", \"QDE\", \"Fator\", \"Preço\", "
     "\"PreçoTotal\", \"Status\"",
     {"10011", "101", "0", "2", "1", "32.90", "65.80", "64"}},
    {"\"Produtos\"",
     "\"Código\", \"Descrição\", \"PreçoDeVenda\", \"Categoria\"",
     {"9000", "PRATO NOVO", "10.00", "3"}},
    {"\"Produtos_Unidades\"", "\"Produto\", \"Unidade\"", {"9000", "1"}},
    {"\"ProdutosPrecosDeVenda\"",
     "\"ProdutoID\", \"PrecoID\", \"Preco\"",
     {"9000", "1", "10.00"}},
    {"\"Produtos_Composições\"",
     "\"Produto\", \"Produto2\", \"QDE\", \"GrupoDeOpcionais\"",
     {"9000", "1201", "1", "12"}},
    {"\"Categorias\"", "\"Descrição\"", {"NOVA CATEGORIA"}},
    {"\"Observações\"", "\"Descrição\"", {"SEM TOMATE"}},
    {"\"CHECKINS\"", "\"Crédito\"", {"100"}},
    {"\"Clientes\"",
     "\"Nome\", \"CPF\", \"Telefones\"",
     {"CLIENTE NOVO", "191", "(11) 5555-0000"}},
    {"\"Contas\"",
     "\"Lançamento\", \"Natureza\", \"Valor\"",
     {"1001", "1", "20.00"}},
    {"\"Metas\"",
     "\"Fornecedor\", \"Unidade\", \"Início\", \"Conclusão\", \"Valor_1\"",
     {"11", "1", "2024-01-01", "2024-12-31", "500"}},
    {"\"QuestionarioCliente\"",
     "\"ClienteId\", \"ClienteIdTipo\", \"Nome\", \"AceitaContato\", \"Mesa\"",
     {"123", "1", "HÓSPEDE", "true", "12"}},
    {"\"Integracao\".\"Integradora\"", "\"IntegradoraNome\"", {"REDE"}},
    {"\"Integracao\".\"IntegradoraItem\"",
     "\"IntegradoraID\", \"Codigo\", \"FormaDePagamentoID\", ativo",
     {"1", "99", "3", "true"}},
};

TEST_F(PosDatabaseTest, RowsNamingOnlyKnownColumnsInsertIntoTheDemo) {
  // The rows the point of sale writes: as its owner.
  Connection c(varlo::testing::AdminConninfo("t_db_pos_demo"));
  for (const InsertCase& ins : kInserts) {
    SCOPED_TRACE(ins.table);
    std::string placeholders;
    std::vector<Param> params;
    for (size_t i = 0; i < ins.values.size(); ++i) {
      placeholders += (i == 0 ? "$" : ", $") + std::to_string(i + 1);
      params.push_back(P(ins.values[i]));
    }
    Transaction t(c);  // rolled back: the demo stays as loaded
    EXPECT_NO_THROW(c.Exec(std::string("INSERT INTO ") + ins.table + " (" +
                               ins.columns + ") VALUES (" + placeholders + ")",
                           params));
  }
}

TEST_F(PosDatabaseTest, NewProductIsSellableAndNewGuestGetsAnId) {
  // The point of sale adds products: as its owner.
  Connection c(varlo::testing::AdminConninfo("t_db_pos_bare"));
  Transaction t(c);
  const Result p = c.Exec(
      "INSERT INTO \"Produtos\" (\"Código\", \"Descrição\") VALUES (1, 'X') "
      "RETURNING \"Ativo\", \"Disponível\", \"Venda\", \"UNE\", \"Une\"");
  EXPECT_EQ(p.Text(0, 0), "t");
  EXPECT_EQ(p.Text(0, 1), "t");
  EXPECT_EQ(p.Text(0, 2), "t");
  EXPECT_EQ(p.Text(0, 3), "UN");
  EXPECT_EQ(p.Text(0, 4), "UN");
  EXPECT_EQ(
      Scalar(c,
             "INSERT INTO \"QuestionarioCliente\" (\"Nome\") VALUES ('A') "
             "RETURNING length(\"Id\"::text)"),
      "36");
}

TEST_F(PosDatabaseTest, SecondReservationOfTheSameCodeFails) {
  Connection c(*bare_);
  Transaction t(c);
  const std::string sql =
      "INSERT INTO \"Seqüências\" (\"Tabela\", \"Tipo\", \"ID\") VALUES "
      "('Conexões', 'S', 7)";
  c.Exec(sql);
  try {
    c.Exec(sql);
    FAIL() << "the code was reserved twice";
  } catch (const SqlError& e) {
    EXPECT_EQ(e.sqlstate(), "23505");
  }
}

TEST_F(PosDatabaseTest, AnswerNamesItsAlternativeAndMayComeWithoutGuest) {
  Connection c(*demo_);
  Transaction t(c);
  c.Exec("CALL \"QuestionarioSalvarResposta\"($1, $2, $3)",
         {P("1"), P("ótimo"), P("")});
  c.Exec("CALL \"QuestionarioSalvarResposta\"($1, $2, $3)",
         {P("5"), P("Voltaremos!"), P("6f1c2a3e-5b7d-4c1e-9a2f-0d3b4c5e6f70")});
  const Result r = c.Exec(
      "SELECT r.\"Questao\", a.\"Texto\", r.\"Resposta\", "
      "r.\"QuestionarioCliente\" IS NULL "
      "FROM \"QuestionariosRespostas\" r "
      "LEFT JOIN \"QuestionariosAlternativas\" a ON a.\"Código\" = "
      "r.\"Alternativa\" "
      "ORDER BY r.\"Código\" DESC LIMIT 2");
  ASSERT_EQ(r.Rows(), 2);
  EXPECT_EQ(r.Text(1, 0), "1");
  EXPECT_EQ(r.Text(1, 1), "ÓTIMO");
  EXPECT_EQ(r.Text(1, 3), "t");
  EXPECT_EQ(r.Text(0, 0), "5");
  EXPECT_TRUE(r.IsNull(0, 1));
  EXPECT_EQ(r.Text(0, 2), "Voltaremos!");
  EXPECT_EQ(r.Text(0, 3), "f");
}

TEST_F(PosDatabaseTest, AnswerToAnUnknownQuestionFails) {
  Connection c(*demo_);
  Transaction t(c);
  EXPECT_THROW(c.Exec("CALL \"QuestionarioSalvarResposta\"($1, $2, $3)",
                      {P("9999"), P("BOM"), P("")}),
               SqlError);
}

TEST_F(PosDatabaseTest, LateChargesAccrueOnlyAfterTheDueDate) {
  Connection c(*demo_);
  const std::string conta = Scalar(
      c, "SELECT \"Código\" FROM \"Contas\" WHERE \"Lançamento\" = 1901");
  // 127,80 overdue: 2% fine plus 1% a month pro rata.
  EXPECT_EQ(Scalar(c,
                   "SELECT \"fn_Contas_Acrescimos\"($1, c.\"DataDeVencimento\" "
                   "+ interval '30 days') "
                   "FROM \"Contas\" c WHERE c.\"Código\" = $1::int",
                   {P(conta)}),
            "3.8300");
  EXPECT_EQ(
      Scalar(c,
             "SELECT \"fn_Contas_Acrescimos\"($1, c.\"DataDeVencimento\") "
             "FROM \"Contas\" c WHERE c.\"Código\" = $1::int",
             {P(conta)}),
      "0.0000");
  EXPECT_EQ(Scalar(c, "SELECT \"fn_Contas_Acrescimos\"(-1, LOCALTIMESTAMP)"),
            "0.0000");
  EXPECT_EQ(Scalar(c, "SELECT \"fn_Contas_Descontos\"(-1, LOCALTIMESTAMP)"),
            "0.0000");
}

}  // namespace
}  // namespace varlo::db
