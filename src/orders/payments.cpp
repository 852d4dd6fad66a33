#include "orders/payments.h"

#include "catalog/client_lookup.h"
#include "command/pack_trace.h"
#include "database/result_value.h"
#include "encoding/answer_shapes.h"
#include "encoding/json_pack.h"
#include "orders/bills.h"
#include "orders/pack_integers.h"
#include "orders/service_checks.h"
#include "orders/sql_batch.h"

namespace varlo::orders {
namespace {

using encoding::JsonValue;
using encoding::Money;
using encoding::PackFilledText;

constexpr std::string_view kOk = "ok";
constexpr std::size_t kNsuLength = 6;

// The first `count` characters of a UTF-8 text.
std::string FirstCharacters(const std::string& text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t chars = 0; end < text.size(); ++end) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 &&
        chars++ == count) {
      break;
    }
  }
  return text.substr(0, end);
}

// The first column of the first row as an integer; 0 without a row or for
// NULL.
int FirstInt(const db::Result& r) { return db::OptionalInt(r).value_or(0); }

void AddPagamento(SqlBatch& batch, const Pagamento& p, int integradora) {
  using V = BatchValue;
  batch.Add(
      "INSERT INTO dbo.\"Remoto_Pagamentos\" (\"DataDaInclusão\", "
      "\"DataDeEdição\", \"Status\", \"Atendimento\", \"Bandeira\", "
      "\"CodFormaPagamento\", \"CodTipoFormaPagamento\", \"FormaPagamento\", "
      "\"IntegradoraId\", \"MaskNumCartao\", \"NumParcelas\", \"NumTerminal\", "
      "\"PagamentoTransId\", \"TipoFormaPagamento\", \"TipoIntegradora\", "
      "\"ValorPago\", \"Unidade\", \"CodAutorizacaoTrans\", \"NSU\") VALUES "
      "(LOCALTIMESTAMP, LOCALTIMESTAMP, 0, $1, $2, dbo.\"fn_PALM_Int\"($3), "
      "dbo.\"fn_PALM_Int\"($4), $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, "
      "$15, $16)",
      {V::Number(p.atendimento), V::Text(p.bandeira),
       V::Text(p.cod_forma_pagamento), V::Text(p.cod_tipo_forma_pagamento),
       V::Text(p.forma_pagamento), V::Text(p.integradora_id),
       V::Text(p.mask_num_cartao), V::Number(p.num_parcelas),
       V::Text(p.num_terminal), V::Text(p.pagamento_trans_id),
       V::Text(p.tipo_forma_pagamento), V::Number(integradora),
       V::Number(p.valor_pago.SqlText()), V::Number(p.unidade),
       V::Text(p.cod_autorizacao_trans), V::Text(p.nsu)});
}

}  // namespace

Pagamento ReadPagamento(db::Connection& conn, const JsonValue& record) {
  using W = IntegerMember::WhenAbsent;
  const IntegerMember integers[] = {{record, "Atendimento", W::kZero},
                                    {record, "NumParcelas", W::kZero},
                                    {record, "Unidade", W::kZero}};
  const std::vector<int> v = PackIntegers(conn, integers);
  Pagamento p;
  p.atendimento = v[0];
  p.bandeira = PackFilledText(record, "Bandeira");
  p.cod_autorizacao_trans = PackFilledText(record, "CodAutorizacaoTrans");
  p.cod_forma_pagamento = PackFilledText(record, "CodFormaPagamento");
  p.cod_tipo_forma_pagamento = PackFilledText(record, "CodTipoFormaPagamento");
  p.forma_pagamento = PackFilledText(record, "FormaPagamento");
  p.integradora_id = PackFilledText(record, "IntegradoraId");
  p.mask_num_cartao = PackFilledText(record, "MaskNumCartao");
  p.num_terminal = PackFilledText(record, "NumTerminal");
  p.pagamento_trans_id = PackFilledText(record, "PagamentoTransId");
  p.tipo_forma_pagamento = PackFilledText(record, "TipoFormaPagamento");
  p.tipo_integradora = PackFilledText(record, "TipoIntegradora");
  p.num_parcelas = v[1];
  if (std::optional<std::string> nsu = PackFilledText(record, "Nsu")) {
    p.nsu = FirstCharacters(*nsu, kNsuLength);
  }
  if (encoding::PackNonZero(record, "ValorPago")) {
    p.valor_pago = encoding::PackMoney(record, "ValorPago");
  }
  p.unidade = v[2];
  return p;
}

std::string ChecarPagamento(db::Connection& conn, int unidade,
                            int atendimento) {
  if (!AtendimentoExiste(conn, unidade, atendimento)) {
    return "Informe um atendimento existente";
  }
  if (!AtendimentoAberto(conn, unidade, atendimento)) {
    return "O atendimento ainda não foi aberto";
  }
  if (AtendimentoCheckStatus(conn, unidade, atendimento).find("bloqueado") !=
      std::string::npos) {
    return "Atendimento bloqueado.";
  }
  return std::string(kOk);
}

int IntegradoraPorNome(db::Connection& conn,
                       const std::optional<std::string>& nome) {
  return nome ? catalog::IntegratorIdByName(conn, *nome) : 0;
}

int FormaDePagamentoIntegradora(db::Connection& conn,
                                const std::optional<std::string>& codigo,
                                int integradora) {
  if (!codigo) return 0;
  return FirstInt(conn.Exec(
      "SELECT \"FormaDePagamentoID\" FROM \"Integracao\".\"IntegradoraItem\" "
      "WHERE \"IntegradoraID\" = $1::integer AND \"Codigo\" = $2::text "
      "AND \"ativo\" ORDER BY \"IntegradoraItemID\" LIMIT 1",
      {db::P(integradora), db::P(*codigo)}));
}

std::string ChecarParcelas(db::Connection& conn, int forma_de_pagamento,
                           int parcelas) {
  const int limite = FirstInt(conn.Exec(
      "SELECT \"Parcelas\" FROM dbo.\"vwFormasDePagamento\" "
      "WHERE \"FormaDePagamentoID\" = $1::integer AND \"ativo\" LIMIT 1",
      {db::P(forma_de_pagamento)}));
  if (limite < parcelas) {
    return "Por favor, informe um plano com ate " + std::to_string(limite) +
           " parcelas";
  }
  return std::string(kOk);
}

void RegistrarPagamento(command::CommandContext& ctx, const std::string& pack,
                        command::Answer& answer) {
  db::Connection& conn = ctx.Conn();
  command::WritePackTrace(pack);
  const JsonValue root = encoding::ReadJsonPack(pack);
  SqlBatch batch;
  for (const JsonValue& record : encoding::PackRecords(root)) {
    const Pagamento p = ReadPagamento(conn, record);
    std::string verdict = ChecarPagamento(conn, p.unidade, p.atendimento);
    int integradora = 0;
    if (verdict == kOk) {
      integradora = IntegradoraPorNome(conn, p.tipo_integradora);
      verdict =
          ChecarParcelas(conn,
                         FormaDePagamentoIntegradora(
                             conn, p.cod_tipo_forma_pagamento, integradora),
                         p.num_parcelas);
    }
    if (verdict != kOk) {
      answer.SetText(encoding::ResultAnswer(false, verdict));
      return;
    }
    AddPagamento(batch, p, integradora);
  }
  batch.WriteTrace(std::string(kPaymentBatchTraceFile));
  RunAndAnswer(conn, batch, "Pagamento", "Pagamento registrado com sucesso!",
               answer);
}

std::string ContaSaldo(std::string_view conta_json, Money valor) {
  command::WritePackTrace(conta_json);
  const JsonValue conta = encoding::ReadJsonPack(conta_json);
  const auto records = encoding::PackRecords(conta);
  if (records.empty()) {
    throw encoding::JsonError("the bill has no product lines");
  }
  const Money total = encoding::PackMoney(records[0], "TotalAPagar");
  std::string message;
  if (total <= Money()) {
    message = "Conta ja Totalizada.";
  } else if (total < valor) {
    message = "Valor maior que o Total: " + total.Text();
  } else {
    message = "Saldo a pagar: " + total.Text();
  }
  return encoding::BalanceAnswer(message, total);
}

void ValidaSaldoAtendimento(command::CommandContext& ctx,
                            const std::string& pack, command::Answer& answer) {
  command::WritePackTrace(pack);
  const JsonValue root = encoding::ReadJsonPack(pack);
  if (!encoding::IsStandardPack(root)) {
    answer.SetText(
        encoding::BalanceAnswer("Atendimento não encontrado.", Money()));
    return;
  }
  const auto records = encoding::PackRecords(root);
  if (records.empty()) {
    throw encoding::JsonError("the balance pack has no record");
  }
  const IntegerMember integers[] = {{records[0], "Unidade"},
                                    {records[0], "Atendimento"}};
  const std::vector<int> v = PackIntegers(ctx.Conn(), integers);
  const int unidade = v[0];
  const int atendimento = v[1];
  const Money valor = encoding::PackMoney(records[0], "ValorAPagar");
  answer.SetText(
      ContaSaldo(ContaJson(ctx.Conn(), unidade, atendimento), valor));
}

}  // namespace varlo::orders
