// The table checks a handheld makes about one service (a table or a tab
// card) before and while it sends orders: does it exist and is it open,
// since when, may orders be sent, what has been ordered and what are the
// totals. Each command is a thin layer over one table object of the schema
// and the shared checks of service_checks.h.
//
// Unless said otherwise a database error is thrown (db::SqlError) and the
// answer holds what the command had put there before (see each command).
// Not thread-safe: runs inside the request order.
#ifndef VARLO_ORDERS_TABLE_CHECKS_H_
#define VARLO_ORDERS_TABLE_CHECKS_H_

#include "command/answer.h"
#include "command/command_context.h"

namespace varlo::orders {

// "/atend_aberto.asp?u=<unit>&a=<service>": "2" when the service is not on
// the floor of the unit, otherwise "1" when it is open and "0" when not.
// The answer is "2" before any query, so a failure answers "2" too.
void AtendAberto(command::CommandContext& ctx, int unidade, int atendimento,
                 command::Answer& answer);

// "/atend_check_perm.asp?u=<unit>&a=<service>": the time-at-the-table line.
// A failure leaves the answer as it was (the status page).
void AtendCheckPerm(command::CommandContext& ctx, int unidade, int atendimento,
                    command::Answer& answer);

// "/atend_check_status.asp?u=<unit>&a=<service>[&json=<switch>]": the status
// line, or with `envelope` the status envelope "AtendCheckStatus_DataSet".
// The answer is emptied first: a failure leaves it empty.
void AtendCheckStatus(command::CommandContext& ctx, int unidade,
                      int atendimento, bool envelope, command::Answer& answer);

// "/atend_check_itens.asp?u=<unit>&a=<service>": the product lines of the
// bill as "AtendCheckItens_DataSet" (ProdutoID, ProdutoNome, ProdutoPreco
// "R$ 12,50", Qtd "2,00", UN, Total "R$ 25,00"); empty without lines or
// on failure.
void AtendCheckItens(command::CommandContext& ctx, int unidade, int atendimento,
                     command::Answer& answer);

// "/atend_check_total.asp?u=<unit>&a=<service>": one row
// "AtendCheckTotal_DataSet": TemItens ("True" when a product line has a
// quantity), SubTotal (the products), Comissao (the service charge, "-"
// without one) and Total (products plus charge), each as "R$ 41,50"; the
// sums are empty when the bill has no lines. Empty on failure.
void AtendCheckTotal(command::CommandContext& ctx, int unidade, int atendimento,
                     command::Answer& answer);

// "/conta_check_totais.asp?u=<unit>&a=<service>[&json=<switch>]": the bill
// lines ("Linha" of fn_PALM_Pedido_CheckStatus, each followed by "\n"), or
// with `envelope` the list envelope "ContaTotais_DataSet" (Tipo, Codigo,
// Descricao, Qde, Un, Total). The answer is emptied first.
void ContaCheckTotais(command::CommandContext& ctx, int unidade,
                      int atendimento, bool envelope, command::Answer& answer);

}  // namespace varlo::orders

#endif  // VARLO_ORDERS_TABLE_CHECKS_H_
