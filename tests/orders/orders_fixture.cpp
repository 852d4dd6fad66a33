#include "orders_fixture.h"

#include <fstream>
#include <iterator>
#include <map>

#include "support/schema_db.h"

namespace varlo::orders::testing {
namespace {

// The small restaurant of the rolled-back suites. Times count back from the
// transaction's clock. Unit 1 is the local unit.
//   Persons 1 ADMIN, 11 JOAO, 12 MARIA. Remarks 3 SEM GELO, 4 BEM PASSADO.
//   Products 100 CHOPP 300ML 12,50 (service charge), 101 AGUA SEM GAS 4,00,
//   102 PETISCO 4,60 (service charge), 103 BALDE 95,00, 200 PUDIM 9,00 (a
//   closing product), 300 PICANHA 1234,50 (kg).
//   Unit 1 services (tables unless said):
//     1  free, never opened
//     2  open 65 min (JOAO, charge): CHOPP x2 and AGUA (JOAO), CHOPP and a
//        cancelled AGUA (MARIA); a non-sale order; an earlier account of
//        the table, already emitted
//     3  bill printed, open 2 h 5 min (MARIA)
//     4  blocked at the cash desk (MARIA, charge)
//     5  check-in with a credit of 100,00; bill 95,00 (BALDE)
//     6  check-in needed, not opened
//     7  open without charge: AGUA x2 and PICANHA x1
//     8  an advance of 50,00 over a bill of 20,00
//     9  open 1 day 0 h 5 min, PUDIM (charge)
//     10 off the floor (inactive, status bit 1)
//     11 CHOPP x4 (charge 5,00), advance 5,00, discount 10,00
//     12 open 40 days 2 hours, nothing ordered
//     13 only a cancelled account (status bit 1) with CHOPP x10
//     101 a tab card (check-in), open 12 min, nothing ordered
//   Unit 2: service 1 open 15 min (JOAO, charge), CHOPP.
//   An open delivery of unit 1 (account 10031, kind 22, a fee).
//   Accounts are numbered from 10000, as codes below 10000 name services
//   where a function takes either; order items are numbered order x 10 +
//   item.
constexpr std::string_view kRestaurant = R"sql(
INSERT INTO "Unidades" ("Código", "Nome") VALUES (1, 'MATRIZ'), (2, 'FILIAL');
INSERT INTO "tb_PALM_Parametro" ("Nome", "Valor") VALUES ('Unidade', '1');
INSERT INTO "Fornecedores" ("Código", "Nome", "Ativo", "Usuário", "Vendedor", "Garçon")
  VALUES (1, 'ADMIN', true, true, false, false), (11, 'JOAO', true, false, true, true),
         (12, 'MARIA', true, false, true, true);
INSERT INTO "Observações" ("Código", "Descrição") VALUES (3, 'SEM GELO'), (4, 'BEM PASSADO');
INSERT INTO "Produtos" ("Código", "Descrição", "PreçoDeVenda", "Comissionado", "UNE",
                        "ProdutoEncerrandoAtendimento")
  VALUES (100, 'CHOPP 300ML', 12.50, true, 'UN', false),
         (101, 'AGUA SEM GAS', 4.00, false, 'UN', false),
         (102, 'PETISCO', 4.60, true, 'UN', false),
         (103, 'BALDE', 95.00, false, 'UN', false),
         (200, 'PUDIM', 9.00, true, 'UN', true),
         (300, 'PICANHA', 1234.50, false, 'kg', false);
INSERT INTO "Atendimentos" ("Unidade", "Atendimento", "Tipo", "Modalidade", "Ativo", "Status",
                            "CheckIn")
  VALUES (1, 1, 1, 17, true, 0, false), (1, 2, 1, 17, true, 0, false),
         (1, 3, 1, 17, true, 0, false), (1, 4, 1, 17, true, 0, false),
         (1, 5, 1, 17, true, 0, true), (1, 6, 1, 17, true, 0, true),
         (1, 7, 1, 17, true, 0, false), (1, 8, 1, 17, true, 0, false),
         (1, 9, 1, 17, true, 0, false), (1, 10, 1, 17, false, 1, false),
         (1, 11, 1, 17, true, 0, false), (1, 12, 1, 17, true, 0, false),
         (1, 13, 1, 17, true, 0, false), (1, 101, 5, 18, true, 0, true),
         (2, 1, 1, 17, true, 0, false);
INSERT INTO "CHECKINS" ("Código", "Unidade", "Atendimento", "Crédito") VALUES (1, 1, 5, 100);
INSERT INTO "Lançamentos" ("Código", "Tipo", "Unidade", "Atendimento", "Vendedor", "Status",
                           "DataDaInclusão", "DataDeEdição", "DataDeEmissão", "CHECKIN",
                           "Abatimento")
SELECT c.codigo, c.tipo, c.unidade, c.atendimento, c.vendedor, c.status,
       LOCALTIMESTAMP - c.aberto::interval, LOCALTIMESTAMP - interval '10 minutes',
       LOCALTIMESTAMP - c.emitido::interval, c.checkin, c.abatimento
FROM (VALUES
  (10002, 17, 1, 2,    11, 64, '65 minutes',      NULL,      NULL, 0),
  (10003, 17, 1, 3,    12, 96, '125 minutes',     NULL,      NULL, 0),
  (10004, 17, 1, 4,    12, 64, '30 minutes',      NULL,      NULL, 0),
  (10005, 17, 1, 5,    11, 0,  '50 minutes',      NULL,      1,    0),
  (10007, 17, 1, 7,    11, 0,  '20 minutes',      NULL,      NULL, 0),
  (10008, 17, 1, 8,    12, 0,  '40 minutes',      NULL,      NULL, 0),
  (10009, 17, 1, 9,    12, 64, '1 day 5 minutes', NULL,      NULL, 0),
  (10011, 17, 1, 11,   11, 64, '3 hours',         NULL,      NULL, 10),
  (10012, 17, 1, 12,   11, 0,  '40 days 2 hours', NULL,      NULL, 0),
  (10013, 18, 1, 101,  12, 64, '12 minutes',      NULL,      NULL, 0),
  (10021, 17, 2, 1,    11, 64, '15 minutes',      NULL,      NULL, 0),
  (10031, 22, 1, NULL, 11, 0,  '25 minutes',      NULL,      NULL, 0),
  (10090, 17, 1, 2,    11, 64, '5 hours',         '4 hours', NULL, 0),
  (10099, 17, 1, 13,   12, 65, '70 minutes',      NULL,      NULL, 0)
) c (codigo, tipo, unidade, atendimento, vendedor, status, aberto, emitido, checkin, abatimento);
INSERT INTO "Lançamentos_Vendas" ("LancamentoID", "Bloqueado")
SELECT l."Código", l."Código" = 10004 FROM "Lançamentos" l;
INSERT INTO "Pedidos" ("Código", "Lançamento", "Natureza", "Vendedor", "Comissão",
                       "VendedorComissaoValor", "Taxa")
  VALUES (2021, 10002, -1, 11, 10, 2.50, NULL), (2022, 10002, -1, 12, 10, 1.25, NULL),
         (2029, 10002, 1, 11, 0, 0, NULL), (2031, 10003, -1, 12, 10, 1.25, NULL),
         (2041, 10004, -1, 12, 10, 0.40, NULL), (2051, 10005, -1, 11, 0, 0, NULL),
         (2071, 10007, -1, 11, 0, 0, NULL), (2081, 10008, -1, 12, 0, 0, NULL),
         (2091, 10009, -1, 12, 10, 0.90, NULL), (2111, 10011, -1, 11, 10, 5.00, NULL),
         (2131, 10099, -1, 12, 0, 0, NULL), (2211, 10021, -1, 11, 10, 1.25, NULL),
         (2311, 10031, -1, 11, 0, 0, 8.00), (2901, 10090, -1, 11, 10, 3.75, NULL);
INSERT INTO "Pedidos_Produtos" ("Código", "Pedido", "Item", "Produto", "SubItem", "QDE",
                                "Fator", "Preço", "PreçoTotal", "Status")
SELECT i.pedido * 10 + i.item, i.* FROM (VALUES (2021, 1, 100, 0, 2, 1, 12.50, 25.00, 64), (2021, 2, 101, 0, 1, 1, 4.00, 4.00, 0),
         (2021, 3, 102, 1, 1, 1, 0, 0, 0),
         (2022, 1, 100, 0, 1, 1, 12.50, 12.50, 64), (2022, 2, 101, 0, 1, -1, 4.00, -4.00, 0),
         (2029, 1, 100, 0, 7, 1, 12.50, 87.50, 0),
         (2031, 1, 100, 0, 1, 1, 12.50, 12.50, 64),
         (2041, 1, 101, 0, 1, 1, 4.00, 4.00, 64),
         (2051, 1, 103, 0, 1, 1, 95.00, 95.00, 0),
         (2071, 1, 101, 0, 2, 1, 4.00, 8.00, 0), (2071, 2, 300, 0, 1, 1, 1234.50, 1234.50, 0),
         (2081, 1, 101, 0, 5, 1, 4.00, 20.00, 0),
         (2091, 1, 200, 0, 1, 1, 9.00, 9.00, 64),
         (2111, 1, 100, 0, 4, 1, 12.50, 50.00, 64),
         (2131, 1, 100, 0, 10, 1, 12.50, 125.00, 0),
         (2211, 1, 100, 0, 1, 1, 12.50, 12.50, 64),
         (2311, 1, 101, 0, 1, 1, 4.00, 4.00, 0),
         (2901, 1, 100, 0, 3, 1, 12.50, 37.50, 64)
) i (pedido, item, produto, subitem, qde, fator, preco, total, status);
INSERT INTO "Contas" ("Lançamento", "Natureza", "Valor")
  VALUES (10008, 1, 50.00), (10011, 1, 5.00), (10011, 0, 99.00);
)sql";

struct Suite {
  std::string conninfo;
  std::unique_ptr<db::Connection> conn;
};

Suite& SuiteDatabase(const std::string& name, FixtureMode mode) {
  static std::map<std::string, Suite> suites;
  Suite& suite = suites[name];
  if (!suite.conn) {
    suite.conninfo = varlo::testing::CreateSchemaTestDatabase(name);
    // The tests write the point of sale's rows beside the code under test,
    // in one transaction: a session that acts as the server's role.
    suite.conn =
        std::make_unique<db::Connection>(varlo::testing::ServerSession(name));
    suite.conn->Exec("SET client_min_messages = warning");
    if (mode == FixtureMode::kRestaurantCommitted) {
      varlo::testing::AsPosOwner(*suite.conn, kRestaurant);
    }
  }
  return suite;
}

}  // namespace

OrdersTest::OrdersTest(std::string_view suite, FixtureMode mode)
    : suite_("t_orders_" + std::string(suite)), mode_(mode) {}

const std::string& OrdersTest::conninfo() const {
  return SuiteDatabase(suite_, mode_).conninfo;
}

void OrdersTest::SetUp() {
  conn_ = SuiteDatabase(suite_, mode_).conn.get();
  ctx_.conn = conn_;
  if (mode_ == FixtureMode::kRestaurantRolledBack) {
    conn_->Exec("BEGIN");
    varlo::testing::AsPosOwner(*conn_, kRestaurant);
  } else if (mode_ == FixtureMode::kCommitted) {
    conn_->ExecScript(
        "TRUNCATE \"Remoto_Pedidos\", \"Remoto_Pedidos_Itens\", "
        "\"Remoto_Pedidos_Historico\" RESTART IDENTITY");
  } else {
    conn_->ExecScript(
        "TRUNCATE \"Remoto_Pedidos\", \"Remoto_Pedidos_Itens\", "
        "\"Remoto_Pedidos_Historico\", \"Remoto_Pagamentos\", "
        "\"RemotoAcompanhamentoProducao\" RESTART IDENTITY");
  }
  folder_ = std::make_unique<varlo::testing::TempDir>();
  previous_folder_ = std::filesystem::current_path();
  std::filesystem::current_path(folder_->path());
}

void OrdersTest::TearDown() {
  if (!folder_) return;  // SetUp failed before the test could run
  std::filesystem::current_path(previous_folder_);
  folder_.reset();
  // A test that broke the transaction leaves it aborted; ROLLBACK ends it
  // either way.
  if (mode_ == FixtureMode::kRestaurantRolledBack) conn_->Exec("ROLLBACK");
}

std::string OrdersTest::Run(const Op& op, command::CommandContext& context) {
  command::Answer answer;
  answer.SetText("DEFAULT");
  try {
    op(context, answer);
  } catch (const std::exception&) {
    return answer.text() + " (failed)";
  }
  return answer.text();
}

std::string OrdersTest::RunWithoutDatabase(const Op& op) {
  db::Connection gone(conninfo());
  gone.Close();
  command::CommandContext context;
  context.conn = &gone;
  return Run(op, context);
}

std::string OrdersTest::Scalar(std::string_view sql,
                               const std::vector<db::Param>& params) {
  const db::Result r = conn_->Exec(sql, params);
  return r.Rows() > 0 ? std::string(r.Text(0, 0)) : std::string();
}

std::vector<std::string> OrdersTest::Rows(
    std::string_view sql, const std::vector<db::Param>& params) {
  const db::Result r = conn_->Exec(sql, params);
  std::vector<std::string> rows;
  for (int i = 0; i < r.Rows(); ++i) {
    std::string row;
    for (int c = 0; c < r.Columns(); ++c) {
      if (c > 0) row += '|';
      row += r.IsNull(i, c) ? std::string("<null>") : std::string(r.Text(i, c));
    }
    rows.push_back(row);
  }
  return rows;
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
}

std::string StatusLine(char status, std::string_view message) {
  std::string field = std::string(message) + "#";
  // Characters, not bytes: the messages may hold accented letters.
  std::size_t chars = 0;
  for (unsigned char c : field)
    if ((c & 0xC0) != 0x80) ++chars;
  if (chars < 97) field.append(97 - chars, ' ');
  return std::string(1, status) + "#" + field + "$";
}

std::string ListEnvelope(std::string_view name, int count,
                         std::string_view rows) {
  return "{\"DataSetName\":\"" + std::string(name) +
         "\",\"DataSetCount\":" + std::to_string(count) +
         ",\"DataFieldList\":[" + std::string(rows) + "]}";
}

}  // namespace varlo::orders::testing
