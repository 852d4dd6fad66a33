#include "catalog_fixture.h"

#include <fstream>
#include <iterator>
#include <map>

#include "base/process_flags.h"
#include "command_table/table_test_support.h"
#include "support/schema_db.h"

namespace varlo::catalog::testing {
namespace {

// The small restaurant every catalogue test starts from.
//   Units 1 MATRIZ (the local unit) and 2 FILIAL; price lists 1 VAREJO (the
//   handhelds' list) and 2 DELIVERY, which unit 1 sells by (its most used
//   modality, 17, has list 2).
//   Categories 10 BEBIDAS, 20 PIZZAS, 30 SOBREMESAS (only an unavailable
//   product), 40 OCULTA (not visible), 50 SEM PRODUTOS.
//   Products 100 and 101 (drinks), 200 an assembled pizza of the parts 201,
//   202 and 203 with the addition 500, 300 unavailable, 400 inactive, 600
//   sold in unit 2 only.
//   Persons 1 ADMIN, 5 GERENTE (rule 1 ADMINISTRADORES), 12 JOAO (rules 2
//   and 3), 13 MARIA (inactive), 14 D'ARTAGNAN, 20 a cashier who is no
//   seller. Passwords are stored scrambled; the plain ones are
//   admin, 9999, 1234, 4321, 1111 and 2222.
constexpr std::string_view kRestaurant = R"sql(
INSERT INTO "Unidades" ("Código", "Nome") VALUES (1, 'MATRIZ'), (2, 'FILIAL');
INSERT INTO "tb_PALM_Parametro" ("Nome", "Valor")
  VALUES ('Unidade', '1'), ('PrecoNome', 'VAREJO');
INSERT INTO "Precos" ("PrecoID", "PrecoNome") VALUES (1, 'VAREJO'), (2, 'DELIVERY');
INSERT INTO "Categorias" ("Código", "Descrição", "Apelido", "Cor", "Prioridade", "Visivel")
  VALUES (10, 'BEBIDAS', 'BEB', 255, 2, true), (20, 'PIZZAS', NULL, 0, 5, true),
         (30, 'SOBREMESAS', NULL, NULL, NULL, true), (40, 'OCULTA', NULL, NULL, 9, false),
         (50, 'SEM PRODUTOS', NULL, NULL, 1, true);
INSERT INTO "Observações" ("Código", "Descrição")
  VALUES (1, ' sem gelo '), (2, 'Borda recheada'), (3, '   ');
INSERT INTO "Produtos" ("Código", "Descrição", "Categoria", "PreçoDeVenda", "Comissionado",
                        "Fracionado", "Disponível", "Ativo", "Venda", "Tipo2", "Montagem",
                        "QDEItens", "UNE", "Observação1", "Observação2")
  VALUES (100, 'COCA-COLA LATA', 10, 6.5, true, false, true, true, true, 'P', false, 1, 'lt', 1, 3),
         (101, 'ÁGUA "SEM" GÁS', 10, NULL, false, NULL, true, true, true, 'P', false, 1, NULL, NULL, NULL),
         (200, 'PIZZA GRANDE', 20, 50, false, true, true, true, true, 'C', true, 2, 'UN', 2, NULL),
         (201, 'CALABRESA', 20, 0, false, true, true, true, true, 'P', false, 1, 'UN', NULL, NULL),
         (202, 'MUSSARELA', 20, 0, false, true, true, true, true, 'P', false, 1, 'UN', NULL, NULL),
         (203, 'PORTUGUESA', 20, 0, false, true, true, true, true, 'P', false, 1, 'UN', NULL, NULL),
         (300, 'PUDIM', 30, 8, false, false, false, true, true, 'P', false, 1, 'UN', NULL, NULL),
         (400, 'PRODUTO INATIVO', 10, 5, false, false, true, false, true, 'P', false, 1, 'UN', NULL, NULL),
         (500, 'BORDA CATUPIRY', 20, 9, false, false, true, true, true, 'P', false, 1, 'porção', NULL, NULL),
         (600, 'SO NA FILIAL', 10, 3, false, false, true, true, true, 'P', false, 1, 'UN', NULL, NULL);
INSERT INTO "Produtos_Unidades" ("Produto", "Unidade")
  VALUES (100, 1), (101, 1), (200, 1), (201, 1), (202, 1), (203, 1), (300, 1), (400, 1),
         (500, 1), (600, 2), (100, 2);
INSERT INTO "ProdutosPrecosDeVenda" ("ProdutoID", "PrecoID", "Preco")
  VALUES (100, 1, 7), (101, 1, 4.5), (200, 1, 55), (201, 1, 0), (202, 1, 0), (203, 1, 0),
         (500, 1, 8), (600, 1, 3), (100, 2, 9), (200, 2, 60);
INSERT INTO "Produtos_Composições" ("Produto", "Produto2", "QDE", "Tipo", "GrupoDeOpcionais",
                                    "Baixar", "PrecoZero", "Ativo")
  VALUES (200, 201, 1, 15, 20, false, true, true), (200, 202, 1, 15, 20, false, true, true),
         (200, 203, 1, 15, 20, false, true, true), (200, 500, 2, 10, 99, false, false, true),
         (100, 500, 0, 5, 20, false, false, true);
INSERT INTO "Unidades_Ambientes" ("Unidade", "Ambiente", "Descrição")
  VALUES (1, 1, 'SALÃO'), (1, 2, 'COZINHA');
INSERT INTO "Produtos_Ambientes" ("Produto", "Unidade", "Ambiente") VALUES (100, 1, 1), (200, 1, 2);
INSERT INTO "Modalidades" ("Código", "Descrição") VALUES (17, 'MESA'), (22, 'DELIVERY');
INSERT INTO "UnidadesModalidades" ("UnidadeID", "ModalidadeID", "PrecoID")
  VALUES (1, 17, 2), (1, 22, 1);
INSERT INTO "Atendimentos" ("Unidade", "Atendimento", "Modalidade", "Tipo", "CheckIn", "Ambiente", "Vendedor")
  VALUES (1, 1, 17, 1, false, 1, 12), (1, 2, 17, 1, true, 1, NULL), (1, 3, 17, 1, false, 2, NULL),
         (1, 50, 22, 5, false, NULL, NULL);
INSERT INTO "Fornecedores" ("Código", "Nome", "Senha", "Ativo", "Usuário", "Vendedor", "Garçon",
                            "AdministraRelacionamento")
  VALUES (1, 'ADMIN', "CriptoStr255"('admin', ''), false, true, false, false, NULL),
         (5, 'GERENTE', "CriptoStr255"('9999', ''), true, true, true, true, false),
         (12, 'JOAO', "CriptoStr255"('1234', ''), true, false, true, true, true),
         (13, 'MARIA', "CriptoStr255"('4321', ''), false, false, true, true, false),
         (14, 'D''ARTAGNAN', "CriptoStr255"('1111', ''), true, false, true, true, false),
         (20, 'CAIXA', "CriptoStr255"('2222', ''), true, false, false, false, false);
INSERT INTO "Regras" ("Código", "Descrição", "MobilePermissao003", "MobilePermissao001",
                      "MobilePermissao014")
  VALUES (1, 'ADMINISTRADORES', false, false, false), (2, 'GARCONS', true, false, false),
         (3, 'CAIXAS', false, true, true);
INSERT INTO "Fornecedores_Regras" ("Fornecedor", "Regra") VALUES (5, 1), (12, 2), (12, 3);
INSERT INTO "Regras_Direitos" ("Regra", "Direito", "Status")
  VALUES (3, 'CANCELAR_ITEM', 0), (2, 'TRANSFERIR', 1);
INSERT INTO "Clientes" ("Código", "Nome", "CPF", "Telefones", "Endereço", "Número",
                        "Complemento", "Bairro", "Referência", "ClasseAtual")
  VALUES (1, 'Joao da Silva', 12345678901, '(11) 99999-8998', 'Rua A', 10, 'AP 1', 'CENTRO', NULL, 'A'),
         (2, 'MARIA JOAO', 123456789, '11 3333-9981', NULL, NULL, NULL, NULL, NULL, 'B'),
         (3, 'JOSE SILVA', NULL, '99800000', 'RUA BELA', NULL, NULL, NULL, 'PERTO DO BANCO', 'C');
INSERT INTO "Integracao"."Integradora" ("IntegradoraID", "IntegradoraNome")
  VALUES (1, 'STONE'), (2, 'CIELO'), (3, 'stone');
)sql";

db::Connection& SuiteConnection(const std::string& name) {
  static std::map<std::string, std::unique_ptr<db::Connection>> connections;
  auto& conn = connections[name];
  if (!conn) {
    varlo::testing::CreateSchemaTestDatabase(name);
    // The tests write the point of sale's rows beside the code under test,
    // in one transaction: a session that acts as the server's role.
    conn =
        std::make_unique<db::Connection>(varlo::testing::ServerSession(name));
    conn->Exec("SET client_min_messages = warning");
    varlo::testing::AsPosOwner(*conn, kRestaurant);
  }
  return *conn;
}

}  // namespace

CatalogTest::CatalogTest(std::string_view suite)
    : suite_("t_catalog_" + std::string(suite)) {}

void CatalogTest::SetUp() {
  conn_ = &SuiteConnection(suite_);
  conn_->Exec("BEGIN");
  ctx_.conn = conn_;
  base::SetPriceFunctionAvailable(false);
  folder_ = std::make_unique<varlo::testing::TempDir>();
  previous_folder_ = std::filesystem::current_path();
  std::filesystem::current_path(folder_->path());
}

void CatalogTest::TearDown() {
  std::filesystem::current_path(previous_folder_);
  folder_.reset();
  // A test that broke the transaction leaves it aborted; ROLLBACK ends it
  // either way.
  conn_->Exec("ROLLBACK");
}

std::string CatalogTest::Scalar(std::string_view sql) {
  const db::Result r = conn_->Exec(sql);
  return r.Rows() > 0 ? std::string(r.Text(0, 0)) : std::string();
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
}

std::string CatalogTest::Request(const std::string& target) {
  return command_table::testing::TableAnswer(ctx_, target);
}

}  // namespace varlo::catalog::testing
