// Order entry from packs against the real database: what a pack writes,
// the order number and the batch time it shares, packs sent twice, short
// rows, the trace files, and bad packs, none of which writes anything.
#include "orders/order_entry.h"

#include <string>
#include <vector>

#include "base/counters.h"
#include "encoding/json_value.h"
#include "orders/order_history.h"
#include "orders_fixture.h"
#include "support/test_util.h"

namespace varlo::orders::testing {
namespace {

constexpr char kId1[] = "5d2b7a1e-0c1f-4a8e-9a41-000000000001";
constexpr char kId2[] = "5D2B7A1E-0C1F-4A8E-9A41-000000000002";
constexpr char kId3[] = "5d2b7a1e-0c1f-4a8e-9a41-000000000003";

// A record with the required members; `extra` is added inside the object
// (",\"Dinheiro\":\"50\"").
std::string Record(std::string_view id, std::string_view extra = "",
                   std::string_view itens = "[]",
                   std::string_view quantidade = "2.5") {
  return "{\"UniqueID\":\"" + std::string(id) +
         "\",\"Unidade\":\"1\",\"Atendimento\":\"12\",\"Garcon\":\"11\","
         "\"Produto\":\"101\",\"Quantidade\":\"" +
         std::string(quantidade) +
         "\",\"Observacoes\":\"\",\"Localizacao\":\"2\",\"Cliente\":\"0\","
         "\"Itens\":" +
         std::string(itens) + std::string(extra) + "}";
}

std::string Pack(const std::vector<std::string>& records) {
  std::string list;
  for (const std::string& r : records) list += (list.empty() ? "" : ",") + r;
  return "{\"DataSetName\":\"Pedidos_DataSet\",\"DataSetCount\":" +
         std::to_string(records.size()) + ",\"DataFieldList\":[" + list + "]}";
}

class OrderEntryTest : public OrdersTest {
 protected:
  OrderEntryTest() : OrdersTest("order_entry", FixtureMode::kCommitted) {}

  // The answer of "/pedi_json.asp" for `pack`; "<status page>" when the
  // command failed before answering.
  std::string Send(const std::string& pack) {
    command::Answer answer;
    answer.SetText("<status page>");
    try {
      PediJson(ctx(), pack, answer);
    } catch (const std::exception&) {
      EXPECT_EQ(answer.text(), "<status page>");
    }
    EXPECT_FALSE(conn().InTransaction());
    return answer.text();
  }
  int Count(std::string_view table) {
    return std::stoi(
        Scalar("SELECT count(*) FROM \"" + std::string(table) + "\""));
  }
  // Rows in the three tables, "lines/items/history".
  std::string Written() {
    return std::to_string(Count("Remoto_Pedidos")) + "/" +
           std::to_string(Count("Remoto_Pedidos_Itens")) + "/" +
           std::to_string(Count("Remoto_Pedidos_Historico"));
  }
};

TEST_F(OrderEntryTest, APackIsWrittenWholeWithOneNumberAndOneTime) {
  const std::string pack = Pack(
      {Record(kId1,
              ",\"Entrega_Nome\":\"Ana\",\"Entrega_Numero\":\"12\","
              "\"Dinheiro\":\"50.5\",\"CartaoNumero\":\"4111111111111111\","
              "\"ClienteNome\":\"\",\"DeviceID\":\"TAB-07\"",
              "[{\"ProdutoID\":\"201\",\"Quantidade\":\"0.5\",\"Tipo\":\"S\"},"
              "{\"ProdutoID\":\"202\",\"Quantidade\":\"0.5\",\"Tipo\":\"S\"}]"),
       "{\"UniqueID\":\"" + std::string(kId2) +
           "\",\"Unidade\":\"1\",\"Atendimento\":\"12\",\"Garcon\":\"11\","
           "\"Produto\":\"100\",\"Quantidade\":\"1\",\"Observacoes\":\"D'Ávila "
           "sem gelo\",\"Localizacao\":\"0\",\"Cliente\":\"7\",\"Itens\":[]}"});
  EXPECT_EQ(Send(pack), "ok");
  EXPECT_EQ(
      Rows("SELECT \"Remoto_PedidosID\", \"Status\", \"Tipo\", \"Unidade\", "
           "\"Atendimento\", \"Vendedor\", \"Produto\", \"Qde\", "
           "\"Observacoes\", "
           "\"Localização\", \"Cliente\", \"Pedido\", \"Entrega_Nome\", "
           "\"Entrega_Numero\", \"Dinheiro\", \"CartaoNumero\", "
           "\"ClienteNome\", "
           "\"DeviceID\" FROM \"Remoto_Pedidos\" ORDER BY \"Código\""),
      (std::vector<std::string>{
          std::string(kId1) + "|0|0|1|12|11|101|2.5000||2|0|1|Ana|12|50.5000|"
                              "4111111111111111|<null>|TAB-07",
          "5d2b7a1e-0c1f-4a8e-9a41-000000000002|0|0|1|12|11|100|1.0000|D'Ávila "
          "sem gelo|0|7|1|<null>|<null>|<null>|<null>|<null>|<null>"}));
  // One batch time for every row of the pack.
  EXPECT_EQ(
      Scalar("SELECT count(DISTINCT \"DataDaInclusão\") || '/' || "
             "count(*) FILTER (WHERE \"DataDaInclusão\" = \"DataDeEdição\") "
             "FROM \"Remoto_Pedidos\""),
      "1/2");
  EXPECT_EQ(Rows("SELECT \"Remoto_PedidosID\", \"Produto\", \"Qtd\", \"Tipo\" "
                 "FROM \"Remoto_Pedidos_Itens\" ORDER BY 1, 2"),
            (std::vector<std::string>{std::string(kId1) + "|201|0.500|S",
                                      std::string(kId1) + "|202|0.500|S"}));
  EXPECT_EQ(
      Rows("SELECT \"Remoto_PedidosID\", \"Opcional\" FROM "
           "\"Remoto_Pedidos_Historico\" ORDER BY \"Id\""),
      (std::vector<std::string>{std::string(kId1) + "|f",
                                "5d2b7a1e-0c1f-4a8e-9a41-000000000002|f"}));
  // The next pack gets the next number.
  EXPECT_EQ(Send(Pack({Record(kId3)})), "ok");
  EXPECT_EQ(Scalar("SELECT \"Pedido\" FROM \"Remoto_Pedidos\" WHERE "
                   "\"Remoto_PedidosID\" = $1::uuid",
                   {db::P(kId3)}),
            "2");
}

TEST_F(OrderEntryTest, APackSentAgainIsWrittenOnce) {
  const std::uint64_t counted = base::OrdersWritten().value();
  const std::string pack = Pack({Record(kId1), Record(kId2)});
  EXPECT_EQ(Send(pack), "ok");
  EXPECT_EQ(Send(pack), "ok");
  EXPECT_EQ(Written(), "2/0/2");
  // The operator's metrics count the order once.
  EXPECT_EQ(base::OrdersWritten().value() - counted, 1u);
  // A line already received is skipped, the new one of the pack written.
  EXPECT_EQ(Send(Pack({Record(kId2), Record(kId3)})), "ok");
  EXPECT_EQ(Written(), "3/0/3");
  // The trace shows what this batch wrote.
  const std::string trace = ReadFile(folder() / kOrderTraceFile);
  EXPECT_EQ(trace.find(kId2), std::string::npos) << trace;
  EXPECT_NE(trace.find(std::string(kId3) + "', false);"), std::string::npos)
      << trace;
  EXPECT_EQ(base::OrdersWritten().value() - counted, 2u);
  // Within one pack the history holds only what was committed before.
  EXPECT_EQ(Send(Pack({Record("9d2b7a1e-0c1f-4a8e-9a41-000000000009"),
                       Record("9d2b7a1e-0c1f-4a8e-9a41-000000000009")})),
            "ok");
  EXPECT_EQ(Written(), "5/0/5");
}

TEST_F(OrderEntryTest, AnOptionalMemberThatIsNotATextMakesAShortRow) {
  EXPECT_EQ(Send(Pack({Record(kId1,
                              ",\"Entrega_Nome\":\"Ana\",\"Dinheiro\":50,"
                              "\"DeviceID\":\"TAB-07\"")})),
            "ok");
  EXPECT_EQ(Rows("SELECT \"Entrega_Nome\", \"Dinheiro\", \"DeviceID\", \"Qde\" "
                 "FROM \"Remoto_Pedidos\""),
            std::vector<std::string>{"<null>|<null>|<null>|2.5000"});
  EXPECT_NE(ReadFile(folder() / kOrderTraceFile)
                .find("\"Localização\", \"DeviceID\", \"Pedido\") VALUES"),
            std::string::npos);
}

TEST_F(OrderEntryTest, TracesShowTheBatchWithoutCardData) {
  const std::string pack = Pack({Record(
      kId1,
      ",\"CartaoNumero\":\"4111111111111111\",\"CartaoValidade\":\"1229\","
      "\"CartaoCS\":\"123\",\"ClienteNome\":\"O'Neil\"",
      "[{\"ProdutoID\":\"201\",\"Quantidade\":\"1\",\"Tipo\":\"S\"}]")});
  EXPECT_EQ(Send(pack), "ok");
  const std::string trace = ReadFile(folder() / kOrderTraceFile);
  const std::string json_trace = ReadFile(folder() / "json_pack.txt");
  for (const std::string& text : {trace, json_trace}) {
    EXPECT_EQ(text.find("4111111111111111"), std::string::npos);
    EXPECT_EQ(text.find("1229"), std::string::npos);
    EXPECT_EQ(text.find("\"123\""), std::string::npos);
  }
  const auto nulls = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "NULL, ";
    return text;
  };
  EXPECT_EQ(
      trace,
      "BEGIN;\r\n"
      "INSERT INTO \"Remoto_Pedidos\" (\"Remoto_PedidosID\", "
      "\"DataDaInclusão\", \"Status\", \"Tipo\", \"Atendimento\", \"Produto\", "
      "\"Qde\", \"Vendedor\", \"Observacoes\", \"Cliente\", \"DataDeEdição\", "
      "\"Unidade\", \"Localização\", \"Entrega_Nome\", \"Entrega_Endereco\", "
      "\"Entrega_Numero\", \"Entrega_Complemento\", \"Entrega_CEP\", "
      "\"Entrega_Bairro\", \"Entrega_Cidade\", \"Entrega_UF\", "
      "\"Entrega_Referencia\", \"Entrega_Telefones\", \"Dinheiro\", "
      "\"Cheque\", "
      "\"CartaoID\", \"CartaoNumero\", \"CartaoValidade\", \"CartaoCS\", "
      "\"ClienteUID\", \"ClienteNome\", \"ClienteCEP\", \"ClienteEndereco\", "
      "\"ClienteNumero\", \"ClienteComplemento\", \"ClienteBairro\", "
      "\"ClienteCidade\", \"ClienteUF\", \"ClienteReferencia\", "
      "\"ClienteTelefones\", \"DeviceID\", \"Pedido\") VALUES ('" +
          std::string(kId1) +
          "', LOCALTIMESTAMP, 0, 0, '12', '101', '2.5', '11', '', '0', "
          "LOCALTIMESTAMP, '1', '2', " +
          nulls(13) + "'***', '***', '***', NULL, 'O''Neil', " + nulls(10) +
          "1);\r\n"
          "INSERT INTO \"Remoto_Pedidos_Itens\" (\"Remoto_PedidosID\", "
          "\"Produto\", \"Qtd\", \"Tipo\") VALUES ('" +
          kId1 +
          "', '201', '1', 'S');\r\n"
          "INSERT INTO \"Remoto_Pedidos_Historico\" (\"Remoto_PedidosID\", "
          "\"Opcional\") VALUES ('" +
          kId1 +
          "', false);\r\n"
          "COMMIT;\r\n");
  // The database holds the real values.
  EXPECT_EQ(Scalar("SELECT \"CartaoNumero\" || '/' || \"CartaoValidade\" || "
                   "'/' || \"CartaoCS\" FROM \"Remoto_Pedidos\""),
            "4111111111111111/1229/123");
}

TEST_F(OrderEntryTest, PacksWithoutLinesAnswerOk) {
  EXPECT_EQ(Send(Pack({})), "ok");
  // A fourth member: not the standard layout, no records.
  EXPECT_EQ(Send("{\"DataSetName\":\"x\",\"DataSetCount\":1,\"Extra\":1,"
                 "\"DataFieldList\":[" +
                 Record(kId1) + "]}"),
            "ok");
  EXPECT_EQ(Send("{\"Pedidos\":[]}"), "ok");
  EXPECT_EQ(Written(), "0/0/0");
}

TEST_F(OrderEntryTest, BadPacksWriteNothing) {
  struct Case {
    const char* what;
    std::string pack;
    std::string answer;
  };
  const std::string ok_line = Record(kId1);
  const Case cases[] = {
      {"not JSON", "pedido=1", "<status page>"},
      {"a list", "[" + ok_line + "]", "<status page>"},
      {"named pack", "p=" + Pack({ok_line}), "<status page>"},
      {"record missing a member",
       Pack({ok_line,
             "{\"UniqueID\":\"" + std::string(kId2) + "\",\"Itens\":[]}"}),
       "<status page>"},
      {"a number where a text is required",
       Pack({ok_line, Record(kId2, "", "[]", "2")
                          .replace(Record(kId2).find("\"Unidade\":\"1\""), 13,
                                   "\"Unidade\":1")}),
       "<status page>"},
      {"Itens missing",
       Pack({"{\"UniqueID\":\"" + std::string(kId2) +
             "\",\"Unidade\":\"1\",\"Atendimento\":\"12\",\"Garcon\":\"11\","
             "\"Produto\":\"101\",\"Quantidade\":\"1\",\"Observacoes\":\"\","
             "\"Localizacao\":\"2\",\"Cliente\":\"0\"}"}),
       "<status page>"},
      {"Itens not an array", Pack({ok_line, Record(kId2, "", "\"1,2\"")}),
       "<status page>"},
      {"a sub-item not an object", Pack({Record(kId2, "", "[1]")}),
       "<status page>"},
      {"a sub-item without Tipo",
       Pack({Record(kId2, "", "[{\"ProdutoID\":\"1\",\"Quantidade\":\"1\"}]")}),
       "<status page>"},
      {"a record not an object", Pack({ok_line, "\"x\""}), "<status page>"},
      {"quantity not a number", Pack({ok_line, Record(kId2, "", "[]", "abc")}),
       "erro: invalid input syntax for type numeric: \"abc\""},
      {"quantity with a comma", Pack({ok_line, Record(kId2, "", "[]", "2,5")}),
       "erro: invalid input syntax for type numeric: \"2,5\""},
      {"quantity too large", Pack({ok_line, Record(kId2, "", "[]", "1234567")}),
       "erro: numeric field overflow"},
      {"quantity with an exponent",
       Pack({ok_line, Record(kId2, "", "[]", "1e3")}),
       "erro: invalid input syntax for type numeric: \"1e3\""},
      {"quantity left blank", Pack({ok_line, Record(kId2, "", "[]", "")}),
       "erro: invalid input syntax for type numeric: \"\""},
      {"quantity NaN", Pack({ok_line, Record(kId2, "", "[]", "NaN")}),
       "erro: invalid input syntax for type numeric: \"NaN\""},
      {"sub-item quantity",
       Pack({ok_line, Record(kId2, "",
                             "[{\"ProdutoID\":\"1\",\"Quantidade\":\"x\","
                             "\"Tipo\":\"S\"}]")}),
       "erro: invalid input syntax for type numeric: \"x\""},
      {"identifier not a GUID", Pack({ok_line, Record("pedido-7")}),
       "erro: invalid input syntax for type uuid: \"pedido-7\""},
      {"text too long",
       Pack({ok_line, Record(kId2, ",\"Entrega_UF\":\"SPX\"")}),
       "erro: value too long for type character varying(2)"},
      {"card data in the message",
       Pack({ok_line, Record(kId2, ",\"CartaoValidade\":\"12/29\"")}),
       "erro: invalid input syntax for type integer: \"***\""},
  };
  for (const Case& c : cases) {
    varlo::testing::LogCapture log;
    EXPECT_EQ(Send(c.pack), c.answer) << c.what;
    EXPECT_EQ(Written(), "0/0/0") << c.what;
    // A refusal by the database is noted in the program's log.
    EXPECT_EQ(log.Lines().size(), c.answer.rfind("erro: ", 0) == 0 ? 1u : 0u)
        << c.what;
    if (!log.Lines().empty()) {
      EXPECT_EQ(log.Lines()[0].find("12/29"), std::string::npos);
    }
  }
}

// The pack trace holds each request's pack, also one that cannot be read;
// a trace that cannot be written stops the command before the pack is read.
TEST_F(OrderEntryTest, ThePackTraceIsWrittenBeforeThePackIsRead) {
  const std::filesystem::path trace = folder() / "json_pack.txt";
  EXPECT_EQ(Send(Pack({Record(kId1, ",\"CartaoCS\":\"123\"")})), "ok");
  EXPECT_EQ(ReadFile(trace),
            Pack({Record(kId1, ",\"CartaoCS\":\"***\"")}) + "\r\n");
  EXPECT_EQ(Send("pedido=1\n{"), "<status page>");
  EXPECT_EQ(ReadFile(trace), "pedido=1\r\n{\r\n");
  std::filesystem::remove(trace);
  std::filesystem::create_directory(trace);
  EXPECT_EQ(Send(Pack({Record(kId2)})), "<status page>");
  EXPECT_EQ(Written(), "1/0/1");
}

// Members are read as the point-of-sale engine reads a text for its
// column: a number left blank is 0, blanks around a number do not count, a
// GUID may come in capitals or between braces, and money may carry a
// currency symbol and digit groups.
TEST_F(OrderEntryTest, BlankNumbersAreZero) {
  const std::string record =
      "{\"UniqueID\":\"{5D2B7A1E-0C1F-4A8E-9A41-000000000001}\",\"Unidade\":"
      "\" 1 \",\"Atendimento\":\"12 \",\"Garcon\":\"+11\",\"Produto\":"
      "\"101\",\"Quantidade\":\" 2.5\",\"Observacoes\":\"\","
      "\"Localizacao\":\"\",\"Cliente\":\"  \",\"Entrega_Numero\":\" \","
      "\"Dinheiro\":\"$1,050.5\",\"Cheque\":\" \",\"Itens\":[{\"ProdutoID\":"
      "\" 201\",\"Quantidade\":\"0.5\",\"Tipo\":\"S\"}]}";
  EXPECT_EQ(Send(Pack({record})), "ok");
  EXPECT_EQ(Rows("SELECT \"Remoto_PedidosID\", \"Unidade\", \"Atendimento\", "
                 "\"Vendedor\", \"Qde\", \"Localização\", \"Cliente\", "
                 "\"Entrega_Numero\", \"Dinheiro\", \"Cheque\" "
                 "FROM \"Remoto_Pedidos\""),
            std::vector<std::string>{std::string(kId1) +
                                     "|1|12|11|2.5000|0|0|0|1050.5000|0.0000"});
  EXPECT_EQ(Rows("SELECT \"Produto\", \"Qtd\" FROM \"Remoto_Pedidos_Itens\""),
            std::vector<std::string>{"201|0.500"});
  // The same line sent again in small letters is recognised.
  EXPECT_EQ(Send(Pack({Record(kId1)})), "ok");
  EXPECT_EQ(Written(), "1/1/1");
}

// A pack the database refuses leaves a trace with the number it would have
// had, so that the operator can match it.
TEST_F(OrderEntryTest, ARefusedPackTracesItsNumber) {
  EXPECT_EQ(Send(Pack({Record(kId1)})), "ok");
  EXPECT_EQ(Send(Pack({Record(kId2, ",\"Entrega_CEP\":\"01310-100\"")})),
            "erro: invalid input syntax for type integer: \"01310-100\"");
  const std::string trace = ReadFile(folder() / kOrderTraceFile);
  EXPECT_NE(trace.find("'01310-100'"), std::string::npos) << trace;
  EXPECT_NE(trace.find(", 2);\r\n"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("NULL);"), std::string::npos) << trace;
  // The next pack takes that number.
  EXPECT_EQ(Send(Pack({Record(kId3)})), "ok");
  EXPECT_EQ(Scalar("SELECT max(\"Pedido\") FROM \"Remoto_Pedidos\""), "2");
}

// The database committed the pack but its answer lacks the pack's number
// (a row missing, a NULL): the pack is written, so the device is told "ok"
// and must not send it again; the operator reads the anomaly in the log.
TEST_F(OrderEntryTest, ACommittedPackWithoutItsNumberIsAnsweredOk) {
  struct Case {
    const char* what;
    const char* answer_rows;  // the stand-in's answer after the real work
  };
  const Case cases[] = {
      {"no row", "PERFORM * FROM dbo.\"fn_PALM_GravarPedidos_real\"($1);"},
      {"a NULL number",
       "RETURN QUERY SELECT NULL::integer, r.\"Recebidas\" FROM "
       "dbo.\"fn_PALM_GravarPedidos_real\"($1) r;"},
  };
  // Stand-ins for a database whose order function answers badly: the real
  // function renamed and called by them. Only the superuser may replace a
  // function of the point of sale's schema; the real one is put back after.
  constexpr char kDatabase[] = "t_orders_order_entry";
  struct Restore {
    ~Restore() {
      varlo::testing::AdminExec(
          "t_orders_order_entry",
          "DROP FUNCTION IF EXISTS dbo.\"fn_PALM_GravarPedidos\"(json); "
          "ALTER FUNCTION dbo.\"fn_PALM_GravarPedidos_real\"(json) "
          "RENAME TO \"fn_PALM_GravarPedidos\"");
    }
  };
  varlo::testing::AdminExec(
      kDatabase,
      "ALTER FUNCTION dbo.\"fn_PALM_GravarPedidos\"(json) "
      "RENAME TO \"fn_PALM_GravarPedidos_real\"");
  const Restore restore;
  int n = 0;
  for (const Case& c : cases) {
    varlo::testing::AdminExec(
        kDatabase,
        std::string("CREATE OR REPLACE FUNCTION dbo.\"fn_PALM_GravarPedidos\"("
                    "\"Linhas\" json) RETURNS TABLE (\"Pedido\" integer, "
                    "\"Recebidas\" text) LANGUAGE plpgsql AS $$ BEGIN ") +
            c.answer_rows + " END $$");
    char id[48];
    std::snprintf(id, sizeof id, "6d2b7a1e-0c1f-4a8e-9a41-%012d", ++n);
    const std::uint64_t counted = base::OrdersWritten().value();
    varlo::testing::LogCapture log;
    EXPECT_EQ(Send(Pack({Record(id)})), "ok") << c.what;
    EXPECT_EQ(Written(), std::to_string(n) + "/0/" + std::to_string(n))
        << c.what;
    EXPECT_EQ(base::OrdersWritten().value() - counted, 1u) << c.what;
    ASSERT_EQ(log.Lines().size(), 1u) << c.what;
    EXPECT_EQ(log.Lines()[0].find('\n'), std::string::npos) << c.what;
    EXPECT_EQ(log.Lines()[0].rfind("Pedido /pedi_json.asp: ", 0), 0u)
        << log.Lines()[0];
    // The trace shows the line written, its number unknown.
    const std::string trace = ReadFile(folder() / kOrderTraceFile);
    EXPECT_NE(trace.find(std::string(id) + "', false);"), std::string::npos)
        << trace;
    EXPECT_NE(trace.find("NULL, NULL);\r\n"), std::string::npos) << trace;
  }
}

TEST_F(OrderEntryTest, TenThousandLinesInOnePack) {
  std::vector<std::string> records;
  char id[64];
  for (int i = 0; i < 10000; ++i) {
    std::snprintf(id, sizeof id, "7d2b7a1e-0c1f-4a8e-9a41-%012d", i);
    records.push_back(Record(id));
  }
  EXPECT_EQ(Send(Pack(records)), "ok");
  EXPECT_EQ(Written(), "10000/0/10000");
  EXPECT_EQ(Scalar("SELECT count(DISTINCT \"Pedido\") FROM \"Remoto_Pedidos\""),
            "1");
  // One line with ten thousand sub-items.
  std::string itens = "[";
  for (int i = 0; i < 10000; ++i)
    itens += std::string(i ? "," : "") + "{\"ProdutoID\":\"" +
             std::to_string(i) + "\",\"Quantidade\":\"1\",\"Tipo\":\"S\"}";
  itens += "]";
  EXPECT_EQ(Send(Pack({Record(kId1, "", itens)})), "ok");
  EXPECT_EQ(Written(), "10001/10000/10001");
  // And ten thousand lines of which the last cannot be written: none is.
  records.clear();
  for (int i = 0; i < 10000; ++i) {
    std::snprintf(id, sizeof id, "8d2b7a1e-0c1f-4a8e-9a41-%012d", i);
    records.push_back(Record(id, "", "[]", i == 9999 ? "x" : "1"));
  }
  EXPECT_EQ(Send(Pack(records)),
            "erro: invalid input syntax for type numeric: \"x\"");
  EXPECT_EQ(Written(), "10001/10000/10001");
}

TEST_F(OrderEntryTest, OrderHistory) {
  EXPECT_EQ(NextOrderNumber(conn()), 1);
  Exec(
      "INSERT INTO \"Remoto_Pedidos\" (\"DataDaInclusão\", \"Status\", "
      "\"Tipo\", "
      "\"Atendimento\", \"Unidade\", \"Pedido\") VALUES (LOCALTIMESTAMP, 0, 0, "
      "1, "
      "1, 41), (LOCALTIMESTAMP, 0, 1, 1, 1, 99), (LOCALTIMESTAMP, 0, 0, 1, 1, "
      "NULL)");
  // Lines of other kinds, and lines without a number, do not count.
  EXPECT_EQ(NextOrderNumber(conn()), 42);

  Exec(
      "INSERT INTO \"Remoto_Pedidos_Historico\" (\"Remoto_PedidosID\", "
      "\"DataHora\") VALUES ('" +
      std::string(kId1) + "', LOCALTIMESTAMP - interval '3 days'), ('" + kId2 +
      "', LOCALTIMESTAMP - interval '1 day')");
  EXPECT_TRUE(OrderAlreadyReceived(conn(), kId1));
  EXPECT_TRUE(
      OrderAlreadyReceived(conn(), "5d2b7a1e-0c1f-4a8e-9a41-000000000002"));
  EXPECT_FALSE(OrderAlreadyReceived(conn(), kId3));
  {
    // A line that cannot be checked counts as received, and is noted.
    varlo::testing::LogCapture log;
    EXPECT_TRUE(OrderAlreadyReceived(conn(), "not-a-guid"));
    EXPECT_EQ(log.Lines().size(), 1u);
  }
  PurgeOrderHistory(conn());
  EXPECT_FALSE(OrderAlreadyReceived(conn(), kId1));
  EXPECT_TRUE(OrderAlreadyReceived(conn(), kId2));
}

}  // namespace
}  // namespace varlo::orders::testing
