// Payments taken at the table with a card terminal integrated into the
// handheld: the payment pack, checked against the service and the payment
// form's instalment limit and queued in Remoto_Pagamentos for the
// point-of-sale system; and the balance check a handheld makes before it
// charges an amount.
//
// Every lookup runs on the connection it is given and throws db::SqlError
// when its query fails. Not thread-safe: runs inside the request order (the
// trace files of the current folder are one per process).
#ifndef VARLO_ORDERS_PAYMENTS_H_
#define VARLO_ORDERS_PAYMENTS_H_

#include <optional>
#include <string>
#include <string_view>

#include "command/answer.h"
#include "command/command_context.h"
#include "database/pg.h"
#include "encoding/json_value.h"
#include "encoding/money.h"

namespace varlo::orders {

// One record of a payment pack. Texts are absent (written as NULL) and
// numbers 0 unless the record carries them.
struct Pagamento {
  int atendimento = 0;
  std::optional<std::string> integradora_id;
  encoding::Money valor_pago;
  std::optional<std::string> num_terminal;
  std::optional<std::string> cod_autorizacao_trans;
  std::optional<std::string> bandeira;
  std::optional<std::string> mask_num_cartao;
  std::optional<std::string> pagamento_trans_id;
  std::optional<std::string> cod_tipo_forma_pagamento;
  std::optional<std::string> tipo_forma_pagamento;
  std::optional<std::string> forma_pagamento;
  std::optional<std::string> cod_forma_pagamento;
  int num_parcelas = 0;
  std::optional<std::string> tipo_integradora;
  int unidade = 0;
  // The acquirer's sequence number, cut to its first 6 characters.
  std::optional<std::string> nsu;
};

// The payment of one pack record: "Atendimento", "NumParcelas", "Unidade"
// (integers, read as PackIntegers reads them: 0 when absent or blank) and
// "ValorPago" (money) when not zero; "Bandeira", "CodAutorizacaoTrans",
// "CodFormaPagamento", "CodTipoFormaPagamento", "FormaPagamento",
// "IntegradoraId", "MaskNumCartao", "NumTerminal", "PagamentoTransId",
// "TipoFormaPagamento", "TipoIntegradora" and "Nsu" (texts) when not "".
// Throws encoding::JsonError when a member holds what its reading does not
// take (a number where a text belongs, "abc" as "ValorPago"), db::SqlError
// when the database refuses an integer text ("abc" as "Unidade").
Pagamento ReadPagamento(db::Connection& conn,
                        const encoding::JsonValue& record);

// May a payment be taken on the service? "ok", or the message for the
// device: "Informe um atendimento existente", "O atendimento ainda não foi
// aberto" or "Atendimento bloqueado.".
std::string ChecarPagamento(db::Connection& conn, int unidade, int atendimento);

// The id of the payment integrator named `nome` (letter case ignored); 0
// when there is none or the name is absent.
int IntegradoraPorNome(db::Connection& conn,
                       const std::optional<std::string>& nome);

// The payment form that the active item `codigo` of the integrator stands
// for; 0 when there is none or the code is absent.
int FormaDePagamentoIntegradora(db::Connection& conn,
                                const std::optional<std::string>& codigo,
                                int integradora);

// "ok" when the active payment form allows `parcelas` instalments (a form
// that does not exist or is inactive allows 0); otherwise "Por favor,
// informe um plano com ate N parcelas" with the form's limit N.
std::string ChecarParcelas(db::Connection& conn, int forma_de_pagamento,
                           int parcelas);

// "/pagamento.asp?<pack>": each record is checked (service, then
// instalments) and queued in Remoto_Pagamentos, with the integrator's id
// found by the name in "TipoIntegradora". The first record that fails a
// check answers {"Result":false,"Message":"<the check's message>"} with
// nothing written. Otherwise the batch is written to "pagamento_pack.txt"
// and run in one transaction: {"Result":true,"Message":"Pagamento
// registrado com sucesso!"} when it committed (also for a pack without
// records), {"Result":false,"Message":"<the database's message>"} when it
// was rolled back (then also noted in the program log), with no row of the
// pack written. Throws, leaving the answer alone and nothing written, when
// the pack cannot be read (encoding::JsonError, or the trace file), or
// when a lookup fails (db::SqlError).
void RegistrarPagamento(command::CommandContext& ctx, const std::string& pack,
                        command::Answer& answer);

// The balance answer for the bill `conta_json` (the list envelope of
// ContaJson) and the amount the device means to charge, from "TotalAPagar"
// of the bill's first record: {"Message":"Conta ja Totalizada.","Saldo":T}
// when it is 0 or less, {"Message":"Valor maior que o Total: T","Saldo":T}
// when it is below the amount, otherwise {"Message":"Saldo a pagar:
// T","Saldo":T}; T is written "12,5" in the message and 12.5 in "Saldo".
// Writes the bill to the pack trace file "json_pack.txt" first. Throws
// encoding::JsonError when the bill has no record or no readable
// "TotalAPagar".
std::string ContaSaldo(std::string_view conta_json, encoding::Money valor);

// "/valida_saldo_atendimento.asp?<pack>": may the amount "ValorAPagar" be
// charged on the service ("Unidade", "Atendimento") of the pack's first
// record? ContaSaldo of the service's bill (ContaJson); after it the pack
// trace file holds the bill. A pack without the standard layout answers
// {"Message":"Atendimento não encontrado.","Saldo":0}. Throws
// encoding::JsonError, leaving the answer alone, when the pack cannot be
// read, has the standard layout but no record, lacks one of the three
// members, or when the service's bill has no product line (a service that
// does not exist included).
void ValidaSaldoAtendimento(command::CommandContext& ctx,
                            const std::string& pack, command::Answer& answer);

}  // namespace varlo::orders

#endif  // VARLO_ORDERS_PAYMENTS_H_
