// The views and functions the table checks and bills read, on the small
// restaurant of orders_fixture.cpp: states of a service, times at the
// table, bill lines and their fixed-width lines, charges, advances.
#include <string>
#include <vector>

#include "orders_fixture.h"

namespace varlo::orders::testing {
namespace {

// The fixture builds on the restaurant of OrdersTest under the name "table_objects" in its
// rolled-back mode, whereas the transfer tests use the committed mode. Every test here reads the
// fixture's data as it stands, apart from the rename and update that the charge test makes.
class TableObjectsTest : public OrdersTest {
 protected:
  TableObjectsTest()
      : OrdersTest("table_objects", FixtureMode::kRestaurantRolledBack) {}
};

// `text` followed by blanks up to `width` characters.
std::string Pad(std::string_view text, std::size_t width) {
  // Counts UTF-8 characters rather than bytes: continuation bytes (top bits 10) are skipped.
  // "COMISSÃO" is 9 bytes but 8 characters, so padding it to 100 adds 92 blanks, not 91.
  std::size_t chars = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++chars;
  // Text already at or past `width` comes back unchanged and is never cut. The conditional keeps
  // the unsigned subtraction from wrapping around.
  return std::string(text) +
         std::string(chars < width ? width - chars : 0, ' ');
}

// A line of fn_PALM_Pedido_CheckStatus.
std::string BillLine(char kind, std::string_view unit_service,
                     std::string_view code, std::string_view description,
                     std::string_view qty, std::string_view un,
                     std::string_view total) {
  // Fields are joined with '#' and the line ends with '$'. Only the description (100) and the unit
  // (3) are padded here, so the code, quantity and total must already arrive zero-filled, as in
  // "000100" and "00003.00".
  return std::string(1, kind) + "#" + std::string(unit_service) + "#" +
         std::string(code) + "#" + Pad(description, 100) + "#" +
         std::string(qty) + "#" + Pad(un, 3) + "#" + std::string(total) + "$";
}

// Each service is checked against the status rules in their order. The expected text holds the
// status digit, then '|', then the message.
TEST_F(TableObjectsTest, StatusCheckTakesTheFirstRuleThatHolds) {
  struct Case {
    int service;
    std::string expected;
  };
  const Case cases[] = {
      {1, "0|Atendimento disponivel!"},
      // Blocked wins even though the table is free.
      {4, "1|O atendimento 4 está bloqueado."},
      // Check-in with an open account whose bill is not printed: free.
      {5, "0|Atendimento disponivel!"},
      {3, "0|A conta do atendimento 3 foi impressa anteriormente."},
      {6, "2|Nao foi feito o checkin ainda."},
      {10, "3|Atendimento 10 inexistente."},
      {999, "3|Atendimento 999 inexistente."},
  };
  for (const Case& c : cases) {
    // Rows gives each row as its columns joined by '|', so this row reads Status|Mensagem|Linha.
    const std::vector<std::string> rows = Rows(
        "SELECT \"Status\", \"Mensagem\", \"Linha\" FROM "
        "\"fn_PALM_Atendimento_CheckStatus\"(1, $1)",
        {db::P(c.service)});
    ASSERT_EQ(rows.size(), 1u) << c.service;
    // Splitting at the last '|' separates Linha from Status|Mensagem. This only works while the
    // message and the line themselves contain no '|'.
    const std::string status_message = rows[0].substr(0, rows[0].rfind('|'));
    EXPECT_EQ(status_message, c.expected) << c.service;
    const std::string message = c.expected.substr(2);
    EXPECT_EQ(rows[0].substr(rows[0].rfind('|') + 1),
              StatusLine(c.expected[0], message))
        << c.service;
  }
  // The status line has a fixed width of 100 characters.
  EXPECT_EQ(StatusLine('0', "Atendimento disponivel!").size(), 100u);
}

TEST_F(TableObjectsTest, TimeAtTheTableLines) {
  // The opening of each service as the lines write it.
  const auto opening = [&](int service) {
    // The opening is the earliest DataDaInclusão among the service's entries that have not yet
    // been issued, in the line's own "DD/MM/YYYY#HH24:MI:SS" form. Reading it back from the data
    // keeps the expected lines free of the moment the fixture was loaded.
    return Scalar(
        "SELECT to_char(min(\"DataDaInclusão\"), 'DD/MM/YYYY#HH24:MI:SS') "
        "FROM \"Lançamentos\" WHERE \"Unidade\" = 1 AND \"Atendimento\" = $1 "
        "AND \"DataDeEmissão\" IS NULL",
        {db::P(service)});
  };
  struct Case {
    int service;
    std::string expected;
  };
  // Each line has the unit and service filled to five digits, the opening, one flag and four
  // five-digit counts. Service 1 has no open entry, so it gets the placeholder 01/01/1900 00:00:00
  // and all zeros.
  const Case cases[] = {
      {9, "00001#00009#" + opening(9) + "#0#00001#00000#00005#00000$"},
      {3, "00001#00003#" + opening(3) + "#1#00000#00002#00005#00000$"},
      // Whole days, not the day of a month.
      {12, "00001#00012#" + opening(12) + "#0#00040#00002#00000#00000$"},
      {1, "00001#00001#01/01/1900#00:00:00#0#00000#00000#00000#00000$"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        Rows("SELECT \"Linha\" FROM \"fn_PALM_Atendimento_CheckTempo\"(1, $1)",
             {db::P(c.service)}),
        std::vector<std::string>{c.expected})
        << c.service;
  }
  // The view writes the same stay of service 9 as text. Its line's counts 00001, 00000, 00005,
  // 00000 match "1 dias e 5min e 0s".
  EXPECT_EQ(Scalar("SELECT \"Tempo\" FROM \"vw_PALM_Atendimento_CheckTempo\" "
                   "WHERE \"Atendimento\" = 9"),
            "1 dias e 5min e 0s");
}

TEST_F(TableObjectsTest, OpenMeansSomeTimeHasPassed) {
  // The VALUES list makes six calls in one query. Each row comes back as service|result, and the
  // same service number gives different answers in unit 1 and unit 2.
  EXPECT_EQ(
      Rows("SELECT s, \"fn_PALM_AtendimentoAberto\"(u, s) FROM (VALUES "
           "(1, 1), (1, 2), (1, 6), (1, 12), (2, 1), (2, 2)) v (u, s)"),
      (std::vector<std::string>{"1|f", "2|t", "6|f", "12|t", "1|t", "2|f"}));
  // Service 2 is open in unit 1 only: unit 2 gets a row of NULLs.
  EXPECT_EQ(
      Rows("SELECT * FROM \"fn_PALM_TempoDePermanencia\"(2, 2)"),
      std::vector<std::string>{"<null>|<null>|<null>|<null>|<null>|<null>"});
  // Service 1 is open in unit 2 only; service 6 nowhere.
  EXPECT_EQ(Rows("SELECT \"Dias\" FROM \"fn_PALM_TempoDePermanencia\"(1, 1)"),
            std::vector<std::string>{"<null>"});
  // A service open in no unit gives an empty set. Contrast the calls above, which return one row
  // whose columns are NULL.
  EXPECT_EQ(Rows("SELECT * FROM \"fn_PALM_TempoDePermanencia\"(1, 6)"),
            std::vector<std::string>{});
}

TEST_F(TableObjectsTest, BillLinesOfAService) {
  // The unit and service as both filled fields of every line of this bill.
  const std::string s = "00001#00002";
  // Product lines come first, then the commission line C and the total line T. The total adds only
  // the products: 37.50 + 4.00 = 41.50, and quantities 3 + 1 = 4. The 3.75 commission is left out.
  EXPECT_EQ(
      Rows("SELECT \"Tipo\", \"Codigo\", \"Qde\", \"Total\", \"Linha\" FROM "
           "\"fn_PALM_Pedido_CheckStatus\"(1, 2, true, true)"),
      (std::vector<std::string>{
          "P|100|3.00|37.50|" + BillLine('P', s, "000100", "CHOPP 300ML",
                                         "00003.00", "UN", "00037.50"),
          "P|101|1.00|4.00|" + BillLine('P', s, "000101", "AGUA SEM GAS",
                                        "00001.00", "UN", "00004.00"),
          "C|0|2.00|3.75|" + BillLine('C', s, "000000", "COMISSÃO", "00002.00",
                                      "", "00003.75"),
          "T|0|4.00|41.50|" +
              BillLine('T', s, "000000", "TOTAL", "00004.00", "", "00041.50"),
      }));
  // The line expected when nothing counts: code 000000, zero quantity and zero total.
  const std::string zero = BillLine('T', "00001#00001", "000000", "TOTAL",
                                    "00000.00", "", "00000.00");
  // Nothing ordered, and a cancelled account: the single zero total.
  EXPECT_EQ(Rows("SELECT \"Linha\" FROM "
                 "\"fn_PALM_Pedido_CheckStatus\"(1, 1, false, false)"),
            std::vector<std::string>{zero});
  // Service 13 yields only its T row at 0.00, even with both flags true.
  EXPECT_EQ(Rows("SELECT \"Tipo\", \"Total\" FROM "
                 "\"fn_PALM_Pedido_CheckStatus\"(1, 13, true, true)"),
            std::vector<std::string>{"T|0.00"});
  // Service 0: every open service, each with its own total.
  EXPECT_EQ(Rows("SELECT \"Unidade\", \"Atendimento\", \"Total\" FROM "
                 "\"fn_PALM_Pedido_CheckStatus\"(1, 0, true, false) "
                 "WHERE \"Tipo\" = 'T'"),
            (std::vector<std::string>{"1|2|41.50", "1|3|12.50", "1|4|4.00",
                                      "1|5|95.00", "1|7|1242.50", "1|8|20.00",
                                      "1|9|9.00", "1|11|50.00", "2|1|12.50"}));
}

TEST_F(TableObjectsTest, OrderListOfAService) {
  // The listing shows every order line with its order and item numbers. The total adds the signed
  // values, 25.00 + 4.00 + 12.50 − 4.00 = 37.50, while the quantity counts the cancelled line
  // positively: 2 + 1 + 1 + 1 = 5.
  EXPECT_EQ(Rows("SELECT * FROM \"fn_PALM_Pedido_Listar\"(1, 2, true, true)"),
            (std::vector<std::string>{
                "P|2021|20211|1|100|CHOPP 300ML|2.00|UN|25.00",
                "P|2021|20212|2|101|AGUA SEM GAS|1.00|UN|4.00",
                "P|2022|20221|1|100|CHOPP 300ML|1.00|UN|12.50",
                // The cancelled line (negative factor) is listed.
                "P|2022|20222|2|101|AGUA SEM GAS|1.00|UN|-4.00",
                "C|<null>|<null>|<null>|0|COMISSÃO|2.00||3.75",
                "T|<null>|<null>|<null>|0|TOTAL|5.00||37.50",
            }));
  // For a service with no orders, the commission row carries zeros and the total row carries
  // NULLs.
  EXPECT_EQ(Rows("SELECT \"Tipo\", \"Qde\", \"Total\" FROM "
                 "\"fn_PALM_Pedido_Listar\"(1, 1, true, true)"),
            (std::vector<std::string>{"C|0.00|0.00", "T|<null>|<null>"}));
  // The sp_ form with both flags false returns four rows for service 2.
  EXPECT_EQ(
      Rows(
          "SELECT count(*) FROM \"sp_PALM_Pedido_Listar\"(1, 2, false, false)"),
      std::vector<std::string>{"4"});
}

TEST_F(TableObjectsTest, ChargeOfAnOrderWithAndWithoutTheFiscalEdition) {
  const std::string sql =
      "SELECT \"Pedido\", \"ValorDoPedido\", \"ValorDaComissão\" FROM "
      "\"vw_PALM_PedidosTotais\" WHERE \"Pedido\" IN (2021, 2022) ORDER BY 1";
  // fn_PALM_BancoPAF reports true while the "Conferencias" table exists and false once it is
  // renamed. The view gives the same charges either way.
  EXPECT_EQ(Scalar("SELECT \"fn_PALM_BancoPAF\"()"), "t");
  EXPECT_EQ(Rows(sql), (std::vector<std::string>{"2021|29.0000|2.5000",
                                                 "2022|8.5000|1.2500"}));
  Exec("ALTER TABLE \"Conferencias\" RENAME TO \"Conferencias_\"");
  EXPECT_EQ(Scalar("SELECT \"fn_PALM_BancoPAF\"()"), "f");
  EXPECT_EQ(Rows(sql), (std::vector<std::string>{"2021|29.0000|2.5000",
                                                 "2022|8.5000|1.2500"}));
  // With the table renamed, the commission follows the order's "Comissão": 15 percent of order
  // 2021's 25.00 CHOPP line gives 3.7500.
  Exec("UPDATE \"Pedidos\" SET \"Comissão\" = 15 WHERE \"Código\" = 2021");
  EXPECT_EQ(Rows(sql), (std::vector<std::string>{"2021|29.0000|3.7500",
                                                 "2022|8.5000|1.2500"}));
}

// Each query must return exactly one row. A service with nothing to report gives zero values
// rather than no row.
TEST_F(TableObjectsTest, AccountValuesOfAService) {
  struct Case {
    std::string sql;
    std::string expected;
  };
  const Case cases[] = {
      {"SELECT * FROM \"fn_PALM_Adiantamentos\"(1, 8)", "10008|50.0000"},
      {"SELECT * FROM \"fn_PALM_Adiantamentos\"(1, 11)", "10011|5.0000"},
      {"SELECT * FROM \"fn_PALM_Adiantamentos\"(1, 1)", "0|0.0000"},
      {"SELECT * FROM \"fn_PALM_Desconto\"(1, 11)", "10011|10.0000"},
      {"SELECT * FROM \"fn_PALM_Desconto\"(1, 12)", "0|0.0000"},
      // A service number of the local unit, its account, or the account
      // given directly with a status.
      {"SELECT \"fn_GetLancamentoComissaoVendedor\"(2, 0::smallint)", "3.7500"},
      {"SELECT \"fn_GetLancamentoComissaoVendedor\"(7, 0::smallint)", "0.0000"},
      {"SELECT \"fn_GetLancamentoComissaoVendedor\"(1, 0::smallint)", "0.0000"},
      {"SELECT \"fn_GetLancamentoComissaoVendedor\"(10002, 0::smallint)",
       "0.0000"},
      {"SELECT \"fn_GetLancamentoComissaoVendedor\"(10002, 64::smallint)",
       "3.7500"},
      {"SELECT \"fn_GetLancamentoAtendentes\"(2)", "JOAO, MARIA"},
      {"SELECT \"fn_GetLancamentoAtendentes\"(10011)", "JOAO"},
      {"SELECT \"fn_GetLancamentoAtendentes\"(1)", ""},
      {"SELECT \"fn_PALM_Atendimento_Credito\"(1, 5)", "100.0000"},
      {"SELECT \"fn_PALM_Atendimento_Credito\"(1, 2)", "0.0000"},
      {"SELECT \"fn_PALM_AtendimentoEncerrando\"(1, 9)", "t"},
      {"SELECT \"fn_PALM_AtendimentoEncerrando\"(1, 2)", "f"},
      {"SELECT * FROM \"fn_PALM_Atendimento_CheckModalidades\"(1, 10031, 2)",
       "1|1|Impossível transferir do atendimento:10031 Para: 2"},
      {"SELECT * FROM \"fn_PALM_Atendimento_CheckModalidades\"(1, 2, 3)",
       "0|0|Atendimento disponivel!"},
      {"SELECT * FROM \"fn_ANDROID_AtendimentosAbertos\"(11, 1)",
       "11|4|1416.5000|354.1250"},
      {"SELECT * FROM \"fn_ANDROID_AtendimentosAbertos\"(12, 1)",
       "12|6|179.0000|29.8333"},
      {"SELECT * FROM \"fn_ANDROID_AtendimentosAbertos\"(99, 1)", "0|0|0|0"},
  };
  // The SQL text is streamed on failure to name the case that broke.
  for (const Case& c : cases)
    EXPECT_EQ(Rows(c.sql), std::vector<std::string>{c.expected}) << c.sql;
}

TEST_F(TableObjectsTest, FloorViews) {
  // Service 10 is asked for but is absent from the result, so the view lists only services on the
  // floor of unit 1.
  EXPECT_EQ(Rows("SELECT \"Atendimento\", \"CheckIN\", \"Aberto\", "
                 "\"Conta_Impressa\", "
                 "\"Abertura\" IS NOT NULL, \"Disponivel\" FROM "
                 "\"vw_PALM_Atendimentos\" "
                 "WHERE \"Unidade\" = 1 AND \"Atendimento\" IN (1, 3, 5, 6, "
                 "10) ORDER BY 1"),
            (std::vector<std::string>{"1|f|0|0|f|1", "3|f|1|1|t|0",
                                      "5|t|1|0|t|1", "6|t|0|0|f|0"}));
  // Only service 9 of the fixture is in the closing state, and its bill is unprinted.
  EXPECT_EQ(Rows("SELECT \"UnidadeID\", \"AtendimentoID\", \"ContaImpressa\" "
                 "FROM \"vw_PALM_AtendimentosEncerrando\""),
            std::vector<std::string>{"1|9|0"});
  // HoraConta is set only for service 3, whose bill was printed.
  EXPECT_EQ(Rows("SELECT \"Atendimento\", \"HoraConta\" IS NOT NULL FROM "
                 "\"vw_PALM_AtendimentosAbertos2\" WHERE \"Unidade\" = 1 "
                 "AND \"Atendimento\" IN (2, 3) ORDER BY 1"),
            (std::vector<std::string>{"2|f", "3|t"}));
}

TEST_F(TableObjectsTest, BillInOneTable) {
  // The web bill is one row. Total 55.00 is the subtotal 50.00 plus the 5.00 charge. TotalAPagar
  // 40.00 subtracts the 5.00 advance and the 10.00 discount that fn_PALM_Adiantamentos and
  // fn_PALM_Desconto report for service 11.
  EXPECT_EQ(
      Rows("SELECT \"ProdutoID\", \"ProdutoNome\", \"Qtd\", \"Preco\", \"Un\", "
           "\"TotalUn\", \"Subtotal\", \"Taxa\", \"Total\", \"Aberto\", "
           "\"Status\", \"Mensagem\", \"Atendentes\", \"Adiantamento\", "
           "\"Desconto\", \"TotalAPagar\" FROM \"fn_PALM_ConsultaContaWEB\"(1, "
           "11)"),
      std::vector<std::string>{"100|CHOPP 300ML|4.00|12|UN|50.00|50.00|5.00|"
                               "55.00|t|0|Atendimento em andamento|JOAO|5.00|"
                               "10.00|40.00"});
  // A service with no open account returns no row at all.
  EXPECT_EQ(Rows("SELECT * FROM \"fn_PALM_ConsultaContaWEB\"(1, 1)"),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace varlo::orders::testing
