// Transfers and exclusions of order lines and the transfer of a whole
// service, on the small restaurant of orders_fixture.cpp (table 1 of unit 1
// never opened, 2 and 7 open, 4 blocked, 10 off the floor) and table 20, a
// counter sale that may not move to a table.
#include "orders/transfers.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "encoding/json_value.h"
#include "orders_fixture.h"
#include "support/test_util.h"

namespace varlo::orders::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Service 20 and its account 10020 are deleted before they are inserted again. This lets SetUp run
// the script before every test on committed data without a key clash.
constexpr std::string_view kCounterSale = R"sql(
DELETE FROM "Lançamentos" WHERE "Código" = 10020;
DELETE FROM "Atendimentos" WHERE "Unidade" = 1 AND "Atendimento" = 20;
INSERT INTO "Atendimentos" ("Unidade", "Atendimento", "Tipo", "Modalidade", "Ativo", "Status",
                            "CheckIn")
  VALUES (1, 20, 1, 17, true, 0, false);
INSERT INTO "Lançamentos" ("Código", "Tipo", "Unidade", "Atendimento", "Vendedor", "Status",
                           "DataDaInclusão", "DataDeEdição")
  VALUES (10020, 23, 1, 20, 11, 0, LOCALTIMESTAMP - interval '10 minutes', LOCALTIMESTAMP);
)sql";

// Two distinct UniqueIDs, so a pack can carry two records and the skip test can pre-register one
// of them.
constexpr std::string_view kGuid = "6f1c1a52-3c1e-4b8e-9a44-3f0d5b2a7c10";
constexpr std::string_view kOtherGuid = "0b9d2f4e-1a2b-4c3d-8e9f-a0b1c2d3e4f5";

// The exact success answer of the pack command, compared byte for byte.
constexpr std::string_view kDone =
    "{\"Result\":true,\"Message\":\"Concluido com sucesso.\"}";

// The message is placed between the quotes as it is.
std::string Refused(std::string_view message) {
  return "{\"Result\":false,\"Message\":\"" + std::string(message) + "\"}";
}

// Runs on the committed restaurant. SetUp adds the counter sale after the base fixture is in
// place.
class TransfersTest : public OrdersTest {
 protected:
  TransfersTest()
      : OrdersTest("transfers", FixtureMode::kRestaurantCommitted) {}

  void SetUp() override {
    OrdersTest::SetUp();
    Exec(kCounterSale);
  }

  // DataSetCount is written as 1 whatever the number of records in `records`.
  static std::string Pack(std::string_view records) {
    return "{\"DataSetName\":\"Transferir_DataSet\",\"DataSetCount\":1,"
           "\"DataFieldList\":[" +
           std::string(records) + "]}";
  }

  // The answer of the pack command of kind `tipo` for these records (JSON
  // objects joined with ","); "(failed)" when the command threw.
  std::string Send(int tipo, std::string_view records) {
    command::Answer answer;
    // Presetting the text shows whether the command wrote an answer when it returned normally.
    answer.SetText("DEFAULT");
    try {
      TransferirItens(ctx(), Pack(records), tipo, answer);
    } catch (const std::exception&) {
      return "(failed)";
    }
    return answer.text();
  }

  std::vector<std::string> Orders() {
    // Rows are read in Código order, so the expected lists follow the order of insertion.
    return Rows(
        "SELECT \"Remoto_PedidosID\", \"Status\", \"Tipo\", \"Atendimento\", "
        "\"AtendimentoDestino\", \"Unidade\", \"Vendedor\", \"Cliente\", "
        "\"Pedido\", \"ImprimirTransferencia\" FROM \"Remoto_Pedidos\" "
        "ORDER BY \"Código\"");
  }
  std::vector<std::string> Products() {
    return Rows(
        "SELECT \"Remoto_PedidosID\", \"Produto\", \"Tipo\", \"Qtd\", "
        "\"Observacao\" FROM \"Remoto_Pedidos_Itens\" "
        "ORDER BY \"Remoto_Pedidos_ItensID\"");
  }
  // Used after every refusal or failure to prove that neither queue table got a row.
  bool NothingWritten() { return Orders().empty() && Products().empty(); }
};

// A record moving (or cancelling) from table 2 of unit 1 for waiter 11,
// with `extra` members; "Imprimir" is false and "PedidosID" and
// "PedidoProdutosID" are empty unless `extra` has them.
std::string Record(std::string_view guid, std::string_view extra) {
  std::string r = "{\"UniqueID\":\"" + std::string(guid) +
                  "\",\"Unidade\":\"1\",\"Atendimento\":\"2\","
                  "\"Usuario\":\"11\"";
  // Defaults are added only when `extra` lacks the key, a substring check, so a test can override
  // any of them. `extra` must start with a comma when it is not empty.
  if (extra.find("\"Imprimir\"") == std::string_view::npos) {
    r += ",\"Imprimir\":false";
  }
  if (extra.find("\"PedidosID\"") == std::string_view::npos) {
    r += ",\"PedidosID\":[]";
  }
  if (extra.find("\"PedidoProdutosID\"") == std::string_view::npos) {
    r += ",\"PedidoProdutosID\":[]";
  }
  return r + std::string(extra) + "}";
}

// The order of the checks decides the verdict. For 4 → 99 the missing destination is reported
// before the blocked origin, and for 2 → 4 the blocked destination. Service 10, off the floor,
// counts as nonexistent, while service 1, never opened, may still transfer.
TEST_F(TransfersTest, ServiceChecksInTheirOrder) {
  constexpr int kT = kTransferirItens;
  constexpr int kE = kExcluirItens;
  struct Case {
    int origem, destino, tipo;
    std::string_view verdict;
  } cases[] = {
      {99, 7, kT, "Informe um atendimento existente"},
      {10, 7, kT, "Informe um atendimento existente"},
      {2, 99, kT, "Informe um atendimento destino existente"},
      {2, 4, kT, "Atendimento destino esta bloqueado."},
      {4, 99, kT, "Informe um atendimento destino existente"},
      {4, 2, kT, "Atendimento bloqueado."},
      {4, 0, kE, "Atendimento bloqueado."},
      {20, 2, kT, "Impossível transferir do atendimento:20 Para: 2"},
      {2, 7, kT, "ok"},
      {1, 7, kT, "ok"},
      // Exclusions name no destination: it is neither looked up nor
      // refused by the modalities.
      {2, 99, kE, "ok"},
      {20, 0, kE, "ok"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChecarTransferencia(conn(), 1, c.origem, c.destino, c.tipo),
              c.verdict)
        << c.origem << " -> " << c.destino << " (" << c.tipo << ")";
  }
  // The modalities check of a permitted move returns the same text the status check uses for a
  // free table.
  EXPECT_EQ(AtendimentoCheckModalidades(conn(), 1, 2, 7),
            "Atendimento disponivel!");
}

TEST_F(TransfersTest, ATransferQueuesOneRowPerOrderAndPerProduct) {
  // The rows show how a product's quantity is read. "Quantidade" is taken unless it is zero or
  // absent, and then "quantidade" is used: 102 gets 2.25 and 103 gets 0.5. Text quantities use a
  // decimal comma, "1,5" → 1.500. An empty "observacao" is stored as NULL.
  EXPECT_EQ(Send(kTransferirItens,
                 Record(kGuid,
                        ",\"AtendimentoDestino\":\"7\",\"Imprimir\":true,"
                        "\"PedidosID\":[{\"Id\":2021},{\"Id\":\"2022\"},{"
                        "\"Id\":2029}],\"PedidoProdutosID\":[{\"Id\":100,"
                        "\"Quantidade\":1.5},{\"Id\":101,\"quantidade\":"
                        "\"1,5\",\"observacao\":\"sem gelo\"},{\"Id\":102,"
                        "\"quantidade\":2.25,\"Quantidade\":0},{\"Id\":103,"
                        "\"quantidade\":\"3\",\"Quantidade\":\"0,5\"},{"
                        "\"Id\":200,\"observacao\":\"\"}]")),
            kDone);
  // All order and product rows of the record carry the record's UniqueID.
  const std::string id(kGuid);
  // The identifiers of the three rows are the GUID, the GUID and "1", the
  // GUID and "12": the column keeps the first 36 characters of each.
  EXPECT_EQ(Orders(), (std::vector<std::string>{
                          id + "|0|210|2|7|1|11|0|2021|t",
                          id + "|0|210|2|7|1|11|0|2022|t",
                          id + "|0|210|2|7|1|11|0|2029|t"}));
  EXPECT_EQ(Products(), (std::vector<std::string>{
                            id + "|100|210|1.500|<null>",
                            id + "|101|210|1.500|sem gelo",
                            id + "|102|210|2.250|<null>",
                            id + "|103|210|0.500|<null>",
                            id + "|200|210|<null>|<null>"}));
  // LOCALTIMESTAMP is the transaction's start time in PostgreSQL, so every row of one pack shares
  // one inclusion time.
  EXPECT_EQ(Scalar("SELECT count(DISTINCT \"DataDaInclusão\") FROM "
                   "\"Remoto_Pedidos\""),
            "1");
  // Every statement is traced to pedi_pack.txt in the test folder with "\r\n" line ends, wrapped
  // in BEGIN and COMMIT.
  const std::string trace = ReadFile(folder() / "pedi_pack.txt");
  EXPECT_THAT(trace, StartsWith("BEGIN;\r\nINSERT INTO dbo.\"Remoto_Pedidos\""));
  EXPECT_THAT(trace, HasSubstr("(dbo.\"fn_PALM_Guid\"('" + id + "'), "
                               "LOCALTIMESTAMP, 0, 210, 2, 7, 1, 11, 0, 2021, "
                               "true);\r\n"));
  // The suffixed identifiers go to fn_PALM_Guid, which reads only the first 36 characters, so all
  // three order rows store the same id.
  EXPECT_THAT(trace, HasSubstr("(dbo.\"fn_PALM_Guid\"('" + id + "1'),"));
  EXPECT_THAT(trace, HasSubstr("(dbo.\"fn_PALM_Guid\"('" + id + "12'),"));
  // A numeric quantity is written as a literal inside fn_PALM_Decimal. The product row takes the
  // UniqueID as plain text.
  EXPECT_THAT(trace, HasSubstr("VALUES ('" + id +
                               "', 101, 210, dbo.\"fn_PALM_Decimal\"(1.5), "
                               "'sem gelo');\r\n"));
  EXPECT_THAT(trace, HasSubstr("COMMIT;\r\n"));
}

TEST_F(TransfersTest, AnExclusionWithoutOrdersQueuesItsOrderNumber) {
  // An exclusion with an empty "PedidosID" list still queues one order row, carrying the single
  // "PedidoID" 2021. Its destination is 0 and Imprimir is false.
  EXPECT_EQ(Send(kExcluirItens,
                 Record(kGuid, ",\"PedidoID\":\"2021\",\"PedidoProdutosID\":"
                               "[{\"Id\":\"100\",\"Quantidade\":\"1\"}]")),
            kDone);
  const std::string id(kGuid);
  EXPECT_EQ(Orders(), (std::vector<std::string>{
                          id + "|0|211|2|0|1|11|0|2021|f"}));
  EXPECT_EQ(Products(),
            (std::vector<std::string>{id + "|100|211|1.000|<null>"}));
}

// A counter sale may not move to a table, but its lines may be cancelled:
// an exclusion names no destination, and destination 0 is no table.
TEST_F(TransfersTest, ACounterSaleMayCancelItsLines) {
  // Unit, service and user come as JSON numbers here, and Imprimir as 0. An empty "PedidoID"
  // becomes order 0, and an empty product list queues no product row.
  EXPECT_EQ(Send(kExcluirItens,
                 "{\"UniqueID\":\"" + std::string(kGuid) +
                     "\",\"Unidade\":1,\"Atendimento\":20,\"Usuario\":11,"
                     "\"PedidoID\":\"\",\"Imprimir\":0,\"PedidosID\":[],"
                     "\"PedidoProdutosID\":[]}"),
            kDone);
  EXPECT_EQ(Orders(), (std::vector<std::string>{std::string(kGuid) +
                                                "|0|211|20|0|1|11|0|0|f"}));
  EXPECT_TRUE(Products().empty());
}

// Integer members sent as texts are read as the point-of-sale engine reads
// them: blanks around a number ignored, a blank text 0; a GUID between
// braces or in capitals is the same GUID.
TEST_F(TransfersTest, BlankIntegerTextsAreZero) {
  // On the order rows the braced, capitalised GUID is stored in the same form as kGuid. A blank
  // user and an empty order Id become 0, and the quantity text " 2 " becomes 2.000.
  EXPECT_EQ(Send(kTransferirItens,
                 "{\"UniqueID\":\"{" + std::string("6F1C1A52-3C1E-4B8E-9A44-"
                                                   "3F0D5B2A7C10") +
                     "}\",\"Unidade\":\" 1 \",\"Atendimento\":\"+2\","
                     "\"AtendimentoDestino\":\" 7\",\"Usuario\":\"  \","
                     "\"PedidoID\":\" \",\"Imprimir\":false,\"PedidosID\":"
                     "[{\"Id\":\" 2021 \"},{\"Id\":\"\"}],\"PedidoProdutosID\":"
                     "[{\"Id\":\"100 \",\"quantidade\":\" 2 \"}]}"),
            kDone);
  const std::string id(kGuid);
  EXPECT_EQ(Orders(), (std::vector<std::string>{
                          id + "|0|210|2|7|1|0|0|2021|f",
                          id + "|0|210|2|7|1|0|0|0|f"}));
  // The product row keeps the UniqueID exactly as sent, braces and capitals included.
  EXPECT_EQ(Products(),
            (std::vector<std::string>{"{6F1C1A52-3C1E-4B8E-9A44-3F0D5B2A7C10}"
                                      "|100|210|2.000|<null>"}));
  // What is not an integer is refused, with nothing written.
  EXPECT_EQ(Send(kExcluirItens, Record(kGuid, ",\"PedidosID\":[{\"Id\":\"1.0\"}]")),
            "(failed)");
  // The Id "1.0" is not an integer, so the second Send fails. The count stays at the two rows from
  // the first Send, which shows it added nothing.
  EXPECT_EQ(Orders().size(), 2u);
}

// Packs without records queue nothing and answer true, as an empty order
// pack does.
TEST_F(TransfersTest, PacksWithoutRecordsAnswerTrue) {
  for (const char* pack :
       {"{\"DataSetName\":\"T\",\"DataSetCount\":0,\"DataFieldList\":[]}",
        "{\"DataFieldList\":[{\"UniqueID\":1}]}", "{}"}) {
    command::Answer answer;
    TransferirItens(ctx(), pack, kTransferirItens, answer);
    EXPECT_EQ(answer.text(), kDone) << pack;
  }
  EXPECT_TRUE(NothingWritten());
}

// In every case a valid record may come before the refused one, and the whole pack is still
// refused: no queue row and no trace file. The third case also shows the blocked-origin check
// needs only the unit and service.
TEST_F(TransfersTest, ARefusedRecordRefusesThePack) {
  struct Case {
    int tipo;
    std::string records;
    std::string answer;
  } cases[] = {
      {kTransferirItens, Record(kGuid, ",\"AtendimentoDestino\":\"99\""),
       Refused("Informe um atendimento destino existente")},
      {kTransferirItens,
       Record(kGuid, ",\"AtendimentoDestino\":\"7\"") + "," +
           Record(kOtherGuid, ",\"AtendimentoDestino\":\"4\""),
       Refused("Atendimento destino esta bloqueado.")},
      {kExcluirItens,
       Record(kGuid, "") + "," +
           "{\"UniqueID\":\"" + std::string(kOtherGuid) +
           "\",\"Unidade\":1,\"Atendimento\":4}",
       Refused("Atendimento bloqueado.")},
      {kTransferirItens,
       "{\"UniqueID\":\"x\",\"Unidade\":1,\"Atendimento\":20,"
       "\"AtendimentoDestino\":\"2\"}",
       Refused("Impossível transferir do atendimento:20 Para: 2")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Send(c.tipo, c.records), c.answer) << c.records;
    EXPECT_TRUE(NothingWritten()) << c.records;
    EXPECT_FALSE(std::filesystem::exists(folder() / "pedi_pack.txt"));
  }
}

TEST_F(TransfersTest, ARecordAlreadyReceivedIsSkipped) {
  // A UniqueID already in the history table is skipped silently. The other record of the same pack
  // is still queued, and the answer is success.
  Exec("INSERT INTO \"Remoto_Pedidos_Historico\" (\"Remoto_PedidosID\") "
       "VALUES ('" +
       std::string(kGuid) + "')");
  EXPECT_EQ(Send(kExcluirItens,
                 Record(kGuid, ",\"PedidoID\":\"2021\"") + "," +
                     Record(kOtherGuid, ",\"PedidoID\":\"2022\"")),
            kDone);
  EXPECT_EQ(Orders(), (std::vector<std::string>{std::string(kOtherGuid) +
                                                "|0|211|2|0|1|11|0|2022|f"}));
}

TEST_F(TransfersTest, UnreadableRecordsFailWithNothingWritten) {
  // Each bad record follows a valid one, so a failure must also drop the valid record. The bad
  // records lack "PedidosID", "PedidoProdutosID", "Imprimir" or "UniqueID", or carry an Id that is
  // not an integer, a quantity that is not a number, a text quantity with a decimal point, a
  // numeric "PedidoID", or a unit that is not an integer.
  const std::vector<std::string> bads = {
           "{\"UniqueID\":\"" + std::string(kOtherGuid) +
               "\",\"Unidade\":\"1\",\"Atendimento\":\"2\",\"Usuario\":1,"
               "\"Imprimir\":false,\"PedidoProdutosID\":[]}",
           "{\"UniqueID\":\"" + std::string(kOtherGuid) +
               "\",\"Unidade\":\"1\",\"Atendimento\":\"2\",\"Usuario\":1,"
               "\"Imprimir\":false,\"PedidosID\":[]}",
           Record(kOtherGuid, ",\"PedidosID\":\"2021\""),
           Record(kOtherGuid, ",\"PedidosID\":[{\"Id\":\"2021a\"}]"),
           Record(kOtherGuid, ",\"PedidoProdutosID\":[{\"Quantidade\":1}]"),
           Record(kOtherGuid,
                  ",\"PedidoProdutosID\":[{\"Id\":1,\"Quantidade\":\"x\"}]"),
           // A text quantity is written with a decimal comma.
           Record(kOtherGuid,
                  ",\"PedidoProdutosID\":[{\"Id\":1,\"quantidade\":\"1.5\"}]"),
           Record(kOtherGuid, ",\"PedidoID\":2021"),
           "{\"UniqueID\":\"" + std::string(kOtherGuid) +
               "\",\"Unidade\":\"1,5\",\"Atendimento\":\"2\"}",
           "{\"UniqueID\":\"" + std::string(kOtherGuid) +
               "\",\"Unidade\":\"um\",\"Atendimento\":\"2\"}",
           "{\"Unidade\":\"1\",\"Atendimento\":\"2\"}",
           "{\"UniqueID\":\"" + std::string(kOtherGuid) +
               "\",\"Unidade\":\"1\",\"Atendimento\":\"2\",\"Usuario\":1,"
               "\"PedidosID\":[],\"PedidoProdutosID\":[]}",
  };
  for (const std::string& bad : bads) {
    EXPECT_EQ(Send(kExcluirItens, Record(kGuid, "") + "," + bad), "(failed)")
        << bad;
    EXPECT_TRUE(NothingWritten()) << bad;
  }
  command::Answer answer;
  // The "p=" prefix makes the pack unreadable JSON. This call has no catch, so the JsonError type
  // itself can be asserted.
  EXPECT_THROW(TransferirItens(ctx(), "p=" + Pack(Record(kGuid, "")),
                               kExcluirItens, answer),
               encoding::JsonError);
  EXPECT_TRUE(NothingWritten());
}

// The database refuses the second record (a quantity its column cannot
// hold): the device is told, and the first record is not left behind for
// the resend to queue twice.
TEST_F(TransfersTest, ARefusedBatchWritesNothing) {
  // 123456789 does not fit the product quantity column. The database's own message is returned to
  // the device, the batch is rolled back so the connection leaves no open transaction, and exactly
  // one log line records the undo.
  varlo::testing::LogCapture log;
  const std::string answer = Send(
      kTransferirItens,
      Record(kGuid, ",\"AtendimentoDestino\":\"7\",\"PedidoProdutosID\":[{"
                    "\"Id\":100,\"Quantidade\":1}]") +
          "," +
          Record(kOtherGuid,
                 ",\"AtendimentoDestino\":\"7\",\"PedidoProdutosID\":[{\"Id\":"
                 "100,\"Quantidade\":123456789}]"));
  EXPECT_EQ(answer,
            "{\"Result\":false,\"Message\":\"numeric field overflow\"}");
  EXPECT_TRUE(NothingWritten());
  EXPECT_FALSE(conn().InTransaction());
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_THAT(log.Lines()[0], StartsWith("Transferência: lote desfeito: "));
}

TEST_F(TransfersTest, AWholeServiceMovesOnlyWhenOpen) {
  const auto send = [&](int unidade, int origem, int destino) {
    command::Answer answer;
    // The user 12 passed here becomes the row's Vendedor.
    TransferirAtendimento(ctx(), unidade, 12, origem, destino, answer);
    return answer.text();
  };
  // A service that was never opened and one that does not exist get the same status-1 answer, and
  // neither writes anything.
  EXPECT_EQ(send(1, 1, 7),
            "{\"status\":\"1\",\"msg\":\"O atendimento ainda não foi aberto\"}");
  EXPECT_EQ(send(1, 99, 7),
            "{\"status\":\"1\",\"msg\":\"O atendimento ainda não foi aberto\"}");
  EXPECT_TRUE(NothingWritten());
  EXPECT_EQ(send(1, 2, 7),
            "{\"status\":\"0\",\"msg\":\"Solicitação de tranferência "
            "efetuada\"}");
  // One request row is queued with Tipo 11, the origin in "Atendimento" and the destination 7 in
  // "Localização". Its inclusion and edit times are equal.
  EXPECT_EQ(Rows("SELECT \"Status\", \"Tipo\", \"Atendimento\", \"Produto\", "
                 "\"Qde\", \"Vendedor\", \"Observacoes\", \"Cliente\", "
                 "\"Unidade\", \"Localização\", \"Opcionais\", \"QdeHomens\", "
                 "\"QdeMulheres\", \"QdeCriancas\", "
                 "\"DataDaInclusão\" = \"DataDeEdição\" FROM "
                 "\"Remoto_Pedidos\""),
            (std::vector<std::string>{
                "0|11|2|0|0.0000|12||0|1|7||0|0|0|t"}));
}

// A database error (here a lock held by the point-of-sale side outlasting
// the statement's time-out) leaves the preset failure answer.
TEST_F(TransfersTest, AWholeServiceRequestTheDatabaseRefusesLeavesTheError) {
  // A second connection holds an exclusive lock on the queue table. The 100 ms lock_timeout makes
  // the insert fail with SqlError instead of waiting.
  db::Connection other(conninfo());
  other.Exec("BEGIN");
  other.Exec("LOCK TABLE \"Remoto_Pedidos\" IN EXCLUSIVE MODE");
  Exec("SET lock_timeout = '100ms'");
  command::Answer answer;
  EXPECT_THROW(TransferirAtendimento(ctx(), 1, 12, 2, 7, answer),
               db::SqlError);
  // The time-out is reset before the lock is released, so later statements on this connection wait
  // normally.
  Exec("SET lock_timeout = 0");
  other.Exec("ROLLBACK");
  // The status-2 answer set before the query is still there after the throw. The check that
  // nothing was written runs only once the other connection has rolled back.
  EXPECT_EQ(answer.text(),
            "{\"status\":\"2\",\"msg\":\"Erro na consulta\"}");
  EXPECT_TRUE(NothingWritten());
}

}  // namespace
}  // namespace varlo::orders::testing
