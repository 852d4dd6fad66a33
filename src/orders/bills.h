// The bills of a service: the bill print request ("/conta_env.asp",
// "/conta_env2.asp"), which queues a request for the point-of-sale system
// through the schema's bill procedures, the bill's data as JSON
// ("/conta_json.html", ContaJson, also read by the payments), and the
// order list ("/pedidos.asp"). The HTML bill is in bill_page.h.
//
// Not thread-safe: runs inside the request order.
#ifndef VARLO_ORDERS_BILLS_H_
#define VARLO_ORDERS_BILLS_H_

#include <string>

#include "command/answer.h"
#include "command/command_context.h"
#include "database/pg.h"

namespace varlo::orders {

// Which columns the bill data carries.
enum class BillColumns {
  kPage,  // up to "TotalAPagar", for the HTML bill
  kJson,  // the same and "Atendimento"
};

// The bill data of a service: one row per product line of its open
// accounts with DataHora (the database's time), ProdutoID, ProdutoNome (in
// capitals), Qtd, Preco (line total over quantity), Un (in capitals),
// TotalUn, and on every row the totals Subtotal, Taxa (the service
// charge), Total, the time at the table Aberto, Dias, Horas, Minutos,
// Segundos, the status check's Status and Mensagem ("Atendimento em
// andamento" for an open service that takes orders), Atendentes,
// Adiantamento, Desconto and TotalAPagar (Total less advance and
// discount); with kJson also Atendimento. No rows when the service has no
// product line. Throws db::SqlError on failure.
db::Result BillData(db::Connection& conn, int unidade, int atendimento,
                    BillColumns columns);

// The answer of "/conta_json.html": the list envelope
// "AtendimentosPosicao_DataSet" of the bill data, or
// {"DataSetName":"ContaJSON_DataSet","DataSetCount":0,"DataFieldList":[]}
// when the service has no product line or the query fails (the failure is
// logged). Bytes for Answer::SetBytes. Never throws for a database error.
std::string ContaJson(db::Connection& conn, int unidade, int atendimento);

// "/conta_json.html?u=<unit>&a=<service>": ContaJson. The unit and the
// service come as decimal integer texts.
void ContaJsonCommand(command::CommandContext& ctx, const std::string& unidade,
                      const std::string& atendimento, command::Answer& answer);

// "/pedidos.asp?u=<unit>&a=<service>": the order lines of the service's open
// accounts (fn_PALM_Pedido_Listar without charge and total) as
// "ListaPedidos_DataSet"; the empty envelope "ContaJSON_DataSet" without
// lines or on failure (logged).
void Pedidos(command::CommandContext& ctx, int unidade, int atendimento,
             command::Answer& answer);

// "/conta_env.asp?u=<unit>&a=<service>[&json=<switch>&x&y&z]": asks the
// point-of-sale system to print the bill (sp_PALM_Conta_Imprimir) when the
// service is open. Answers the procedure's status line, or with `envelope`
// the status envelope "PedidoDaConta_DataSet" of its status and message.
// A service not open answers "1#O atendimento ainda não foi aberto#" and
// blanks to 100 characters, or the envelope with that status and message.
// The answer is emptied first: a database error leaves it empty.
void ContaEnv(command::CommandContext& ctx, int unidade, int atendimento,
              bool envelope, command::Answer& answer);

// "/conta_env2.asp?u=<unit>&a=<service>&g=<waiter>&h=<men>&m=<women>
//  &c=<children>[&json=<switch>]": the same through sp_PALM_Conta_Imprimir2,
// which also queues the number of guests.
void ContaEnv2(command::CommandContext& ctx, int unidade, int atendimento,
               int garcon, int homens, int mulheres, int criancas,
               bool envelope, command::Answer& answer);

}  // namespace varlo::orders

#endif  // VARLO_ORDERS_BILLS_H_
