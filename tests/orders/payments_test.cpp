// Payments: the service and instalment checks, the integrator and payment
// form lookups, the payment pack written whole or not at all, and the
// balance answer, on the small restaurant of orders_fixture.cpp (table 1
// never opened, 2 open, 4 blocked) with the payment forms and integrators
// below.
#include "orders/payments.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "encoding/json_value.h"
#include "orders/sql_batch.h"
#include "orders_fixture.h"
#include "support/test_util.h"

namespace varlo::orders::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Payment forms: 3 credit up to 3 instalments, 4 instalments up to 6, 7 an
// inactive cheque. STONE's code "2" is form 3, "3" is form 4, "9" the
// inactive form 7, "8" an inactive item; CIELO's "20" is form 3.
constexpr std::string_view kPaymentForms = R"sql(
DELETE FROM "Integracao"."IntegradoraItem";
DELETE FROM "Integracao"."Integradora";
DELETE FROM "FormasDePagamento";
INSERT INTO "FormasDePagamento" ("Código", "Descrição", "Parcelas", "Ativo")
  VALUES (3, 'CREDITO', 3, true), (4, 'PARCELADO', 6, true), (7, 'CHEQUE', 1, false);
INSERT INTO "Integracao"."Integradora" ("IntegradoraID", "IntegradoraNome", "ativo")
  VALUES (1, 'STONE', true), (2, 'CIELO', true);
INSERT INTO "Integracao"."IntegradoraItem" ("IntegradoraID", "Codigo", "FormaDePagamentoID", "ativo")
  VALUES (1, '2', 3, true), (1, '3', 4, true), (1, '9', 7, true), (1, '8', 4, false),
         (2, '20', 3, true);
)sql";

class PaymentsTest : public OrdersTest {
 protected:
  PaymentsTest() : OrdersTest("payments", FixtureMode::kRestaurantCommitted) {}

  void SetUp() override {
    OrdersTest::SetUp();
    Exec(kPaymentForms);
  }

  // The answer of "/pagamento.asp" for a pack of these records (JSON
  // objects joined with ","); "(failed)" when the command threw.
  std::string Pay(std::string_view records) {
    command::Answer answer;
    answer.SetText("DEFAULT");
    try {
      RegistrarPagamento(ctx(), Pack(records), answer);
    } catch (const std::exception&) {
      return "(failed)";
    }
    return answer.text();
  }

  static std::string Pack(std::string_view records) {
    return "{\"DataSetName\":\"Pagamento_DataSet\",\"DataSetCount\":1,"
           "\"DataFieldList\":[" +
           std::string(records) + "]}";
  }

  std::vector<std::string> Payments() {
    return Rows(
        "SELECT \"Status\", \"Atendimento\", \"Bandeira\", "
        "\"CodFormaPagamento\", \"CodTipoFormaPagamento\", "
        "\"FormaPagamento\", \"IntegradoraId\", \"MaskNumCartao\", "
        "\"NumParcelas\", \"NumTerminal\", \"PagamentoTransId\", "
        "\"TipoFormaPagamento\", \"TipoIntegradora\", \"ValorPago\", "
        "\"Unidade\", \"CodAutorizacaoTrans\", \"NSU\", "
        "\"DataDaInclusão\" = \"DataDeEdição\" FROM \"Remoto_Pagamentos\" "
        "ORDER BY \"Código\"");
  }

  std::string PaymentCount() {
    return Scalar("SELECT count(*) FROM \"Remoto_Pagamentos\"");
  }
};

constexpr std::string_view kPaid =
    "{\"Result\":true,\"Message\":\"Pagamento registrado com sucesso!\"}";

std::string Refused(std::string_view message) {
  return "{\"Result\":false,\"Message\":\"" + std::string(message) + "\"}";
}

// A card payment on open table 2 of unit 1 with STONE, payment kind "2"
// (credit, up to 3 instalments) and `extra` members.
std::string Card(std::string_view extra = "") {
  return "{\"Unidade\":\"1\",\"Atendimento\":\"2\",\"TipoIntegradora\":"
         "\"stone\",\"CodTipoFormaPagamento\":\"2\",\"ValorPago\":12.5" +
         std::string(extra) + "}";
}

TEST_F(PaymentsTest, ServiceCheck) {
  struct Case {
    int unidade, atendimento;
    std::string_view verdict;
  } cases[] = {
      {1, 2, "ok"},
      {1, 3, "ok"},  // a printed bill may still be paid
      {1, 99, "Informe um atendimento existente"},
      {2, 2, "Informe um atendimento existente"},
      {1, 1, "O atendimento ainda não foi aberto"},
      {1, 4, "Atendimento bloqueado."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChecarPagamento(conn(), c.unidade, c.atendimento), c.verdict)
        << c.unidade << "/" << c.atendimento;
  }
}

TEST_F(PaymentsTest, PaymentFormOfAnIntegratorAndItsInstalmentLimit) {
  EXPECT_EQ(IntegradoraPorNome(conn(), "Cielo"), 2);
  EXPECT_EQ(IntegradoraPorNome(conn(), "REDE"), 0);
  EXPECT_EQ(IntegradoraPorNome(conn(), std::nullopt), 0);
  struct Form {
    std::optional<std::string> codigo;
    int integradora, forma;
  } forms[] = {
      {"2", 1, 3},          {"3", 1, 4}, {"20", 2, 3},
      {"2", 2, 0},          {"8", 1, 0},  // inactive item
      {std::nullopt, 1, 0}, {"2", 0, 0},
  };
  for (const Form& f : forms) {
    EXPECT_EQ(FormaDePagamentoIntegradora(conn(), f.codigo, f.integradora),
              f.forma)
        << f.codigo.value_or("(absent)") << " of " << f.integradora;
  }
  struct Limit {
    int forma, parcelas;
    std::string_view verdict;
  } limits[] = {
      {3, 3, "ok"},
      {3, 1, "ok"},
      {3, 4, "Por favor, informe um plano com ate 3 parcelas"},
      {4, 6, "ok"},
      {7, 1, "Por favor, informe um plano com ate 0 parcelas"},  // inactive
      {0, 0, "ok"},
      {0, 1, "Por favor, informe um plano com ate 0 parcelas"},
  };
  for (const Limit& l : limits) {
    EXPECT_EQ(ChecarParcelas(conn(), l.forma, l.parcelas), l.verdict)
        << l.forma << " x" << l.parcelas;
  }
}

TEST_F(PaymentsTest, APaymentIsQueuedWithTheIntegratorsIdAndItsTrace) {
  EXPECT_EQ(Pay(Card(",\"NumParcelas\":3,\"Bandeira\":\"VISA\","
                     "\"CodAutorizacaoTrans\":\"A1\",\"CodFormaPagamento\":"
                     "\"12\",\"FormaPagamento\":\"CREDITO\","
                     "\"IntegradoraId\":\"STN\",\"MaskNumCartao\":"
                     "\"4111****1111\",\"NumTerminal\":\"T9\","
                     "\"PagamentoTransId\":\"P7\",\"TipoFormaPagamento\":"
                     "\"CRÉDITO\",\"Nsu\":\"123456789012\"")),
            kPaid);
  EXPECT_EQ(Payments(),
            (std::vector<std::string>{
                "0|2|VISA|12|2|CREDITO|STN|4111****1111|3|T9|P7|CRÉDITO|1|"
                "12.5000|1|A1|123456|t"}));
  const std::string trace = ReadFile(folder() / "pagamento_pack.txt");
  EXPECT_THAT(trace, StartsWith("BEGIN;\r\nINSERT INTO "
                                "dbo.\"Remoto_Pagamentos\""));
  EXPECT_THAT(trace, HasSubstr("VALUES (LOCALTIMESTAMP, LOCALTIMESTAMP, 0, 2, "
                               "'VISA', dbo.\"fn_PALM_Int\"('12'), "
                               "dbo.\"fn_PALM_Int\"('2'), 'CREDITO', 'STN', "
                               "'4111****1111', 3, 'T9', 'P7', 'CRÉDITO', 1, "
                               "12.5, 1, 'A1', '123456');\r\nCOMMIT;\r\n"));
}

// Integer members sent as texts are read as the point-of-sale engine reads
// them: blanks around a number ignored, a blank text 0.
TEST_F(PaymentsTest, BlankIntegerTextsAreZero) {
  EXPECT_EQ(Pay("{\"Unidade\":\" 1\",\"Atendimento\":\" 2 \","
                "\"TipoIntegradora\":\"stone\",\"CodTipoFormaPagamento\":"
                "\" 2 \",\"CodFormaPagamento\":\"  \",\"NumParcelas\":\" \","
                "\"ValorPago\":12.5}"),
            kPaid);
  EXPECT_EQ(Scalar("SELECT concat_ws('|', \"Unidade\", \"Atendimento\", "
                   "\"CodTipoFormaPagamento\", \"CodFormaPagamento\", "
                   "\"NumParcelas\") FROM \"Remoto_Pagamentos\""),
            "1|2|2|0|0");
  // What is not an integer is refused, with nothing written.
  EXPECT_EQ(Pay(Card(",\"CodFormaPagamento\":\"1,5\"")),
            Refused("invalid input syntax for type integer: \\\"1,5\\\""));
  EXPECT_EQ(Pay("{\"Unidade\":\"um\",\"Atendimento\":\"2\"}"), "(failed)");
  EXPECT_EQ(PaymentCount(), "1");
}

TEST_F(PaymentsTest, EachRecordStartsEmpty) {
  EXPECT_EQ(Pay(Card(",\"Bandeira\":\"VISA\",\"Nsu\":\"ABC\"") + "," +
                Card(",\"Bandeira\":\"\"")),
            kPaid);
  EXPECT_EQ(Scalar("SELECT string_agg(COALESCE(\"Bandeira\", 'NULL') || '/' "
                   "|| COALESCE(\"NSU\", 'NULL'), ',' ORDER BY \"Código\") "
                   "FROM \"Remoto_Pagamentos\""),
            "VISA/ABC,NULL/NULL");
}

TEST_F(PaymentsTest, ChecksRefuseThePackWithNothingWritten) {
  struct Case {
    std::string records;
    std::string answer;
  } cases[] = {
      {"{\"Unidade\":1,\"Atendimento\":1,\"ValorPago\":10}",
       Refused("O atendimento ainda não foi aberto")},
      {"{\"Unidade\":1,\"Atendimento\":4,\"ValorPago\":10}",
       Refused("Atendimento bloqueado.")},
      {"{}", Refused("Informe um atendimento existente")},
      {Card(",\"NumParcelas\":6"),
       Refused("Por favor, informe um plano com ate 3 parcelas")},
      // An integrator that is not found leads to no payment form, which
      // allows no instalment.
      {"{\"Unidade\":1,\"Atendimento\":2,\"TipoIntegradora\":\"REDE\","
       "\"CodTipoFormaPagamento\":\"2\",\"NumParcelas\":2}",
       Refused("Por favor, informe um plano com ate 0 parcelas")},
      // The second record fails: the first is not written either.
      {Card() + ",{\"Unidade\":1,\"Atendimento\":1}",
       Refused("O atendimento ainda não foi aberto")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Pay(c.records), c.answer) << c.records;
    EXPECT_EQ(PaymentCount(), "0") << c.records;
    EXPECT_FALSE(std::filesystem::exists(folder() / "pagamento_pack.txt"))
        << c.records;
  }
}

TEST_F(PaymentsTest, InstalmentLimitsAndTheIntegratorNotFound) {
  EXPECT_EQ(Pay(Card(",\"NumParcelas\":3")), kPaid);
  EXPECT_EQ(Pay("{\"Unidade\":1,\"Atendimento\":2,\"TipoIntegradora\":"
                "\"REDE\",\"NumParcelas\":0,\"ValorPago\":5}"),
            kPaid);
  EXPECT_EQ(Scalar("SELECT string_agg(\"NumParcelas\" || '/' || "
                   "\"TipoIntegradora\", ',' ORDER BY \"Código\") FROM "
                   "\"Remoto_Pagamentos\""),
            "3/1,0/0");
}

TEST_F(PaymentsTest, PacksWithoutRecordsAnswerTrue) {
  for (const char* pack :
       {"{\"DataSetName\":\"P\",\"DataSetCount\":0,\"DataFieldList\":[]}",
        "{\"DataFieldList\":[{\"Unidade\":1}]}", "{}"}) {
    command::Answer answer;
    RegistrarPagamento(ctx(), pack, answer);
    EXPECT_EQ(answer.text(), kPaid) << pack;
  }
  EXPECT_EQ(PaymentCount(), "0");
}

TEST_F(PaymentsTest, UnreadablePacksFailWithNothingWritten) {
  for (const char* records : {
           "{\"Unidade\":\"1\",\"Atendimento\":\"dois\"}",
           "{\"Unidade\":\"1,5\",\"Atendimento\":\"2\"}",
           "{\"Unidade\":1,\"Atendimento\":2,\"Bandeira\":5}",
           "{\"Unidade\":1,\"Atendimento\":2,\"ValorPago\":\"12.5\"}",
           "{\"Unidade\":1,\"Atendimento\":2,\"Nsu\":123456}",
       }) {
    EXPECT_EQ(Pay(std::string(Card()) + "," + records), "(failed)") << records;
  }
  command::Answer answer;
  EXPECT_THROW(RegistrarPagamento(ctx(), "Pagamento={}", answer),
               encoding::JsonError);
  EXPECT_EQ(PaymentCount(), "0");
}

// The database refuses the second record (a brand longer than its column):
// the device is told, and the first record is not left behind for its
// resend to write twice.
TEST_F(PaymentsTest, ARefusedBatchWritesNothing) {
  varlo::testing::LogCapture log;
  const std::string answer =
      Pay(Card() + "," + Card(",\"Bandeira\":\"MASTERCARD INTERNACIONAL\""));
  EXPECT_THAT(answer, StartsWith("{\"Result\":false,\"Message\":\""));
  EXPECT_THAT(answer, HasSubstr("value too long"));
  EXPECT_EQ(PaymentCount(), "0");
  EXPECT_FALSE(conn().InTransaction());
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_THAT(log.Lines()[0], StartsWith("Pagamento: lote desfeito: "));
  EXPECT_EQ(Pay(Card()), kPaid);
  EXPECT_EQ(PaymentCount(), "1");
}

TEST_F(PaymentsTest, BalanceOfABill) {
  const auto bill = [](std::string_view total) {
    return "{\"DataSetName\":\"AtendimentosPosicao_DataSet\","
           "\"DataSetCount\":1,\"DataFieldList\":[{\"Atendimento\":\"2\","
           "\"TotalAPagar\":\"" +
           std::string(total) + "\"}]}";
  };
  const encoding::Money sixty = encoding::Money::FromUnits(600000);
  const encoding::Money fifty = encoding::Money::FromUnits(500000);
  struct Case {
    std::string total;
    encoding::Money valor;
    std::string_view answer;
  } cases[] = {
      {"50", sixty,
       "{\"Message\":\"Valor maior que o Total: 50\",\"Saldo\":50}"},
      {"50", fifty, "{\"Message\":\"Saldo a pagar: 50\",\"Saldo\":50}"},
      {"12,5", encoding::Money(),
       "{\"Message\":\"Saldo a pagar: 12,5\",\"Saldo\":12.5}"},
      {"0", fifty, "{\"Message\":\"Conta ja Totalizada.\",\"Saldo\":0}"},
      {"-30", fifty, "{\"Message\":\"Conta ja Totalizada.\",\"Saldo\":-30}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ContaSaldo(bill(c.total), c.valor), c.answer) << c.total;
  }
  // The pack trace holds the bill afterwards.
  EXPECT_EQ(ReadFile(folder() / "json_pack.txt"), bill("-30") + "\r\n");
  EXPECT_THROW(ContaSaldo("{\"DataSetName\":\"ContaJSON_DataSet\","
                          "\"DataSetCount\":0,\"DataFieldList\":[]}",
                          fifty),
               encoding::JsonError);
}

// The balance check reads the service's bill: table 11 owes 40 (50 of
// chopp and 5 of charge, less an advance of 5 and a discount of 10), table
// 8 has paid 50 in advance over a bill of 20, table 1 has no line.
TEST_F(PaymentsTest, BalanceCheckOfAService) {
  const auto ask = [&](const std::string& pack) -> std::string {
    command::Answer answer;
    answer.SetText("DEFAULT");
    try {
      ValidaSaldoAtendimento(ctx(), pack, answer);
    } catch (const std::exception&) {
      return "(failed)";
    }
    return answer.text();
  };
  struct Case {
    std::string record;
    std::string_view answer;
  } cases[] = {
      {"{\"Unidade\":1,\"Atendimento\":11,\"ValorAPagar\":60}",
       "{\"Message\":\"Valor maior que o Total: 40\",\"Saldo\":40}"},
      {"{\"Unidade\":\"1\",\"Atendimento\":\"11\",\"ValorAPagar\":"
       "\"40,00\"}",
       "{\"Message\":\"Saldo a pagar: 40\",\"Saldo\":40}"},
      {"{\"Unidade\":1,\"Atendimento\":11,\"ValorAPagar\":39.99}",
       "{\"Message\":\"Saldo a pagar: 40\",\"Saldo\":40}"},
      {"{\"Unidade\":1,\"Atendimento\":8,\"ValorAPagar\":10}",
       "{\"Message\":\"Conta ja Totalizada.\",\"Saldo\":-30}"},
      // No bill line: no first record to read.
      {"{\"Unidade\":1,\"Atendimento\":1,\"ValorAPagar\":10}", "(failed)"},
      {"{\"Unidade\":1,\"Atendimento\":99,\"ValorAPagar\":10}", "(failed)"},
      {"{\"Unidade\":1,\"Atendimento\":11}", "(failed)"},
      {"{\"Unidade\":1,\"Atendimento\":11,\"ValorAPagar\":\"40.00\"}",
       "(failed)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ask(Pack(c.record)), c.answer) << c.record;
  }
  // After the check the pack trace holds the bill, not the request.
  EXPECT_EQ(ask(Pack(cases[0].record)), cases[0].answer);
  EXPECT_THAT(ReadFile(folder() / "json_pack.txt"),
              StartsWith("{\"DataSetName\":\"AtendimentosPosicao_DataSet\""));
  EXPECT_EQ(ask("{\"Unidade\":1,\"Atendimento\":11,\"ValorAPagar\":60}"),
            "{\"Message\":\"Atendimento não encontrado.\",\"Saldo\":0}");
  EXPECT_EQ(ask("{\"DataSetName\":\"S\",\"DataSetCount\":0,"
                "\"DataFieldList\":[]}"),
            "(failed)");
  EXPECT_EQ(ask("Saldo={}"), "(failed)");
}

}  // namespace
}  // namespace varlo::orders::testing
