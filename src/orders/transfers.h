// Moving and cancelling what was ordered on a service: transfers of order
// lines (or products of them) to another service and exclusions, both from
// a pack, and the transfer of a whole service. The server only queues the
// requests in Remoto_Pedidos and Remoto_Pedidos_Itens; the point-of-sale
// system carries them out.
//
// Every check runs on the connection it is given and throws db::SqlError
// when its query fails. Not thread-safe: runs inside the request order (the
// trace files of the current folder are one per process).
#ifndef VARLO_ORDERS_TRANSFERS_H_
#define VARLO_ORDERS_TRANSFERS_H_

#include <string>

#include "command/answer.h"
#include "command/command_context.h"
#include "database/pg.h"

namespace varlo::orders {

// Request kinds ("Tipo" of Remoto_Pedidos) of the packs.
inline constexpr int kTransferirItens = 210;
inline constexpr int kExcluirItens = 211;

// The message of fn_PALM_Atendimento_CheckModalidades for moving the
// service `origem` into `destino` of the unit (it holds "transferir" when
// the move is refused); "" when the function gives no row.
std::string AtendimentoCheckModalidades(db::Connection& conn, int unidade,
                                        int origem, int destino);

// May the lines of `origem` be moved (`tipo` kTransferirItens) or cancelled
// (kExcluirItens)? "ok", or the first failing check's message: "Informe um
// atendimento existente"; for a transfer "Informe um atendimento destino
// existente" and "Atendimento destino esta bloqueado."; "Atendimento
// bloqueado."; the modality message of AtendimentoCheckModalidades.
std::string ChecarTransferencia(db::Connection& conn, int unidade, int origem,
                                int destino, int tipo);

// "/transferir.asp?<pack>" (`tipo` kTransferirItens) and
// "/exclusao.asp?<pack>" (`tipo` kExcluirItens). Each record ("UniqueID",
// "Unidade", "Atendimento", "AtendimentoDestino", "Usuario", "PedidoID",
// "Imprimir", and the arrays "PedidosID" and "PedidoProdutosID") is checked
// with ChecarTransferencia and queued as one Remoto_Pedidos row per order
// of "PedidosID" (one row for "PedidoID" when it is empty) and one
// Remoto_Pedidos_Itens row per product of "PedidoProdutosID"; a record
// whose "UniqueID" is an order line already received is skipped.
//
// The first record that fails its check answers
// {"Result":false,"Message":"<the check's message>"} with nothing written.
// Otherwise the batch is written to "pedi_pack.txt" and run in one
// transaction: {"Result":true,"Message":"Concluido com sucesso."} when it
// committed, {"Result":false,"Message":"<the database's message>"} when it
// was rolled back (then also noted in the program log), with no row of the
// pack written. Integer members sent as texts are read as PackIntegers
// reads them (a blank text is 0). Throws, leaving the answer alone and
// nothing written, when the pack cannot be read (encoding::JsonError: not
// JSON, a required member or array missing, a member of the wrong kind; or
// the trace file), when the database refuses an integer text, or when a
// check fails in the database (db::SqlError).
void TransferirItens(command::CommandContext& ctx, const std::string& pack,
                     int tipo, command::Answer& answer);

// "/transferiratendimento.asp?<unit>&<waiter>&<origin>&<destination>":
// asks the point-of-sale system to move the whole service `origem` into
// `destino`: {"status":"0","msg":"Solicitação de tranferência efetuada"},
// or {"status":"1","msg":"O atendimento ainda não foi aberto"} with nothing
// written. The answer is {"status":"2","msg":"Erro na consulta"} before any
// query, so a database error (thrown as db::SqlError) leaves it.
void TransferirAtendimento(command::CommandContext& ctx, int unidade,
                           int garcon, int origem, int destino,
                           command::Answer& answer);

}  // namespace varlo::orders

#endif  // VARLO_ORDERS_TRANSFERS_H_
