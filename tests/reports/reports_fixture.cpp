#include "reports_fixture.h"

#include <map>

#include "base/text.h"
#include "command/request.h"
#include "command_table/table_test_support.h"
#include "support/row_texts.h"
#include "support/schema_db.h"

namespace varlo::reports::testing {
namespace {

// The small restaurant. Times count back from the transaction's clock; M is
// today at midnight.
//   Persons 0 (GERAL), 11 JOAO, 12 MARIA, 13 PEDRO, 14 ANA.
//   Products 100 CHOPP 300ML 12,50, 101 AGUA SEM GAS 4,00, 102 PETISCO 25,00,
//   103 BALDE 30,00, 200 PUDIM 9,00 (a closing product), 300 PICANHA
//   100,00 (kg), 900 TAXA DE SERVIÇO (the service-charge product, kind X).
//   Units 1 and 2, and unit 3 without tables.
//   Unit 1 tables (none needs a check-in):
//     1  free (its account of today, 10101, is closed)
//     2  open 65 min (JOAO, charge): CHOPP x4, AGUA x5, BALDE: 100,00 with a
//        service charge of 10,00
//     3  open 125 min, bill printed 5 min ago (MARIA): PUDIM x2, charge 1,80
//     4  open 30 min (JOAO, no charge): AGUA
//     5  open 1 day 2 h (ANA, charge): CHOPP
//     6  free; its accounts are JOAO's past sales below
//     7  off the floor
//   Unit 2: table 1 open 15 min (MARIA): AGUA.
//   JOAO's closed accounts: 10101 emitted at M + 1 min (charge): CHOPP x2
//   25,00 and PETISCO 25,00 in two orders of 2,50 charge each, and an order
//   of the service-charge product at 5,00 (a fee item); 10102 emitted at
//   M - 1 min (yesterday, charge 10,005 on 100,00); 10103 cancelled, emitted
//   at M + 2 min (CHOPP x4); 10104 emitted 30 days ago at 20:00 without
//   charge, a party of 6: AGUA x5 and 0,35 kg of PICANHA; 10105 emitted 31
//   days ago (CHOPP).
//   Goals, 100 on Sunday to 700 on Saturday, from M - 10 days to M + 10 days:
//   JOAO and PEDRO in unit 1; JOAO also in unit 2 at 9999; MARIA's goal
//   ended 20 days ago.
constexpr std::string_view kRestaurant = R"sql(
INSERT INTO "Unidades" ("Código", "Nome")
  VALUES (1, 'MATRIZ'), (2, 'FILIAL'), (3, 'QUIOSQUE');
INSERT INTO "Fornecedores" ("Código", "Nome", "Ativo", "Usuário", "Vendedor", "Garçon",
                            "Comissão", "Comissão1", "Comissão2", "Comissão3", "Comissão4",
                            "Comissão5")
  VALUES (0, '(GERAL)', true, false, false, false, NULL, NULL, NULL, NULL, NULL, NULL),
         (11, 'JOAO', true, false, true, true, 10, 1.5, 2, 2.5, 3, 3.5),
         (12, 'MARIA', true, false, true, true, 10, NULL, NULL, NULL, NULL, NULL),
         (13, 'PEDRO', true, false, true, true, 10, NULL, NULL, NULL, NULL, NULL),
         (14, 'ANA', true, false, true, true, 10, NULL, NULL, NULL, NULL, NULL);
INSERT INTO "Produtos" ("Código", "Descrição", "PreçoDeVenda", "Comissionado", "UNE", "Tipo",
                        "ProdutoEncerrandoAtendimento")
  VALUES (100, 'CHOPP 300ML', 12.50, true, 'UN', 'P', false),
         (101, 'AGUA SEM GAS', 4.00, true, 'UN', 'P', false),
         (102, 'PETISCO', 25.00, true, 'UN', 'P', false),
         (103, 'BALDE', 30.00, true, 'UN', 'P', false),
         (200, 'PUDIM', 9.00, true, 'UN', 'P', true),
         (300, 'PICANHA', 100.00, false, 'kg', 'P', false),
         (900, 'TAXA DE SERVIÇO', 0, false, 'UN', 'X', false);
INSERT INTO "Atendimentos" ("Unidade", "Atendimento", "Tipo", "Modalidade", "Ativo", "Status",
                            "CheckIn")
  VALUES (1, 1, 1, 17, true, 0, false), (1, 2, 1, 17, true, 0, false),
         (1, 3, 1, 17, true, 0, false), (1, 4, 1, 17, true, 0, false),
         (1, 5, 1, 17, true, 0, false), (1, 6, 1, 17, true, 0, false),
         (1, 7, 1, 17, false, 1, false), (2, 1, 1, 17, true, 0, false);
INSERT INTO "Lançamentos" ("Código", "Tipo", "Unidade", "Atendimento", "Vendedor", "Status",
                           "DataDaInclusão", "DataDeEdição", "DataDeEmissão", "QdeHomens",
                           "QdeMulheres", "QdeCriancas")
SELECT c.codigo, 17, c.unidade, c.atendimento, c.vendedor, c.status,
       LOCALTIMESTAMP - c.aberto::interval, LOCALTIMESTAMP - c.editado::interval,
       date_trunc('day', LOCALTIMESTAMP) + c.emitido::interval, c.homens, c.mulheres,
       c.criancas
FROM (VALUES
  (10002, 1, 2, 11, 64, '65 minutes',       '10 minutes', NULL,                 1, 1, 0),
  (10003, 1, 3, 12, 96, '125 minutes',      '5 minutes',  NULL,                 2, 0, 0),
  (10004, 1, 4, 11, 0,  '30 minutes',       '30 minutes', NULL,                 1, 0, 0),
  (10005, 1, 5, 14, 64, '1 day 2 hours',    '1 day',      NULL,                 2, 2, 0),
  (10021, 2, 1, 12, 64, '15 minutes',       '15 minutes', NULL,                 1, 0, 0),
  (10101, 1, 1, 11, 64, '2 days',           '2 days',     '1 minute',           2, 1, 0),
  (10102, 1, 6, 11, 64, '2 days',           '2 days',     '-1 minute',          0, 0, 0),
  (10103, 1, 6, 11, 65, '2 days',           '2 days',     '2 minutes',          4, 0, 0),
  (10104, 1, 6, 11, 0,  '40 days',          '40 days',    '-30 days 20 hours',  3, 2, 1),
  (10105, 1, 6, 11, 64, '40 days',          '40 days',    '-31 days 20 hours',  1, 0, 0)
) c (codigo, unidade, atendimento, vendedor, status, aberto, editado, emitido,
     homens, mulheres, criancas);
INSERT INTO "Pedidos" ("Código", "Lançamento", "Natureza", "Vendedor", "Comissão",
                       "VendedorComissaoValor")
  VALUES (2021, 10002, -1, 11, 10, 10.00), (2031, 10003, -1, 12, 10, 1.80),
         (2041, 10004, -1, 11, 10, 0.40), (2051, 10005, -1, 14, 10, 1.25),
         (2211, 10021, -1, 12, 10, 0.40), (2101, 10101, -1, 11, 10, 2.50),
         (2102, 10101, -1, 11, 10, 2.50), (2103, 10101, -1, 11, 0, 0),
         (2104, 10102, -1, 11, 10, 10.005), (2105, 10103, -1, 11, 10, 5.00),
         (2106, 10104, -1, 11, 0, 0), (2107, 10105, -1, 11, 10, 1.25);
INSERT INTO "Pedidos_Produtos" ("Código", "Pedido", "Item", "Produto", "SubItem", "QDE",
                                "Fator", "Preço", "PreçoTotal", "Status", "Taxa")
SELECT i.pedido * 10 + i.item, i.* FROM (VALUES
  (2021, 1, 100, 0, 4, 1, 12.50, 50.00, 64, NULL), (2021, 2, 101, 0, 5, 1, 4.00, 20.00, 64, NULL),
  (2021, 3, 103, 0, 1, 1, 30.00, 30.00, 64, NULL),
  (2031, 1, 200, 0, 2, 1, 9.00, 18.00, 64, NULL),
  (2041, 1, 101, 0, 1, 1, 4.00, 4.00, 64, NULL),
  (2051, 1, 100, 0, 1, 1, 12.50, 12.50, 64, NULL),
  (2211, 1, 101, 0, 1, 1, 4.00, 4.00, 64, NULL),
  (2101, 1, 100, 0, 2, 1, 12.50, 25.00, 64, NULL),
  (2102, 1, 102, 0, 1, 1, 25.00, 25.00, 64, NULL),
  (2103, 1, 900, 0, 1, 1, 5.00, 5.00, 0, 5.00),
  (2104, 1, 100, 0, 8, 1, 12.50, 100.00, 64, NULL),
  (2105, 1, 100, 0, 4, 1, 12.50, 50.00, 64, NULL),
  (2106, 1, 101, 0, 5, 1, 4.00, 20.00, 0, NULL), (2106, 2, 300, 0, 0.35, 1, 100.00, 35.00, 0, NULL),
  (2107, 1, 100, 0, 1, 1, 12.50, 12.50, 64, NULL)
) i (pedido, item, produto, subitem, qde, fator, preco, total, status, taxa);
INSERT INTO "Metas" ("Fornecedor", "Unidade", "Início", "Conclusão", "Valor_1", "Valor_2",
                     "Valor_3", "Valor_4", "Valor_5", "Valor_6", "Valor_7")
SELECT m.fornecedor, m.unidade, date_trunc('day', LOCALTIMESTAMP) + m.inicio::interval,
       date_trunc('day', LOCALTIMESTAMP) + m.fim::interval,
       m.v, 2 * m.v, 3 * m.v, 4 * m.v, 5 * m.v, 6 * m.v, 7 * m.v
FROM (VALUES (11, 1, '-10 days', '10 days', 100), (13, 1, '-10 days', '10 days', 100),
             (11, 2, '-10 days', '10 days', 9999), (12, 1, '-40 days', '-20 days', 100)
) m (fornecedor, unidade, inicio, fim, v);
)sql";

db::Connection& SuiteConnection(const std::string& name) {
  static std::map<std::string, std::unique_ptr<db::Connection>> suites;
  std::unique_ptr<db::Connection>& conn = suites[name];
  if (!conn) {
    varlo::testing::CreateSchemaTestDatabase(name);
    // The tests write the point of sale's rows beside the code under test,
    // in one transaction: a session that acts as the server's role.
    conn =
        std::make_unique<db::Connection>(varlo::testing::ServerSession(name));
    conn->Exec("SET client_min_messages = warning");
  }
  return *conn;
}

}  // namespace

std::string_view RestaurantSql() { return kRestaurant; }

ReportsTest::ReportsTest(std::string_view suite)
    : suite_("t_reports_" + std::string(suite)) {}

void ReportsTest::SetUp() {
  conn_ = &SuiteConnection(suite_);
  ctx_.conn = conn_;
  conn_->Exec("BEGIN");
  varlo::testing::AsPosOwner(*conn_, kRestaurant);
  folder_ = std::make_unique<varlo::testing::TempDir>();
  previous_folder_ = std::filesystem::current_path();
  std::filesystem::current_path(folder_->path());
}

void ReportsTest::TearDown() {
  if (!folder_) return;  // SetUp failed before the test could run
  std::filesystem::current_path(previous_folder_);
  folder_.reset();
  // A test that broke the transaction leaves it aborted; ROLLBACK ends it
  // either way.
  conn_->Exec("ROLLBACK");
}

std::string ReportsTest::Scalar(std::string_view sql,
                                const std::vector<db::Param>& params) {
  const db::Result r = conn_->Exec(sql, params);
  return r.Rows() > 0 ? std::string(r.Text(0, 0)) : std::string();
}

std::vector<std::string> ReportsTest::Rows(
    std::string_view sql, const std::vector<db::Param>& params) {
  return varlo::testing::RowTexts(conn_->Exec(sql, params));
}

void ReportsTest::SellAndTakeBackWater() {
  Exec(
      "INSERT INTO \"Pedidos\" (\"Código\", \"Lançamento\", \"Natureza\", "
      "\"Vendedor\") VALUES (2108, 10101, -1, 11);"
      "INSERT INTO \"Pedidos_Produtos\" (\"Código\", \"Pedido\", \"Item\", "
      "\"Produto\", \"SubItem\", \"QDE\", \"Fator\", \"Preço\", "
      "\"PreçoTotal\") VALUES (21081, 2108, 1, 101, 0, 3, 1, 4.00, 12.00), "
      "(21082, 2108, 2, 101, 0, -3, 1, 4.00, -12.00)");
}

std::string ReportsTest::Request(const std::string& target) {
  return command_table::testing::TableAnswer(ctx_, target);
}

int TodaysGoal(db::Connection& conn) {
  const db::Result r =
      conn.Exec("SELECT (extract(dow FROM LOCALTIMESTAMP)::integer + 1) * 100");
  return std::stoi(std::string(r.Text(0, 0)));
}

}  // namespace varlo::reports::testing
