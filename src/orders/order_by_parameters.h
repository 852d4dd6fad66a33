// Order entry by parameters: one order line sent as positional items to
// "/pedi_env.asp", "/pedi_env2.asp" (plus the chosen options) or
// "/pedi_env3.asp" (plus a client). Each calls its order procedure of the
// schema (sp_PALM_Pedido_Incluir, 2, 3), which checks the table's spending
// limit, the product and the waiter, queues the line ("Tipo" 1) and answers
// a status line; the command answers that line:
// "0#Pedido adicionado!#...$", or the refusal with status 1 (limit) or 2
// (product or waiter unknown), in which case nothing is queued.
//
// Apostrophes are removed from the two texts (remarks, options) before
// use. A database error is thrown (db::SqlError) and leaves the status
// page. Not thread-safe: runs inside the request order.
#ifndef VARLO_ORDERS_ORDER_BY_PARAMETERS_H_
#define VARLO_ORDERS_ORDER_BY_PARAMETERS_H_

#include <string>

#include "command/answer.h"
#include "command/command_context.h"

namespace varlo::orders {

// "/pedi_env.asp?u=<unit>&a=<service>&g=<waiter>&p=<product>&q=<2,5>
//  &o=<remarks>&l=<place>"
void PediEnv(command::CommandContext& ctx, int unidade, int atendimento,
             int garcon, int produto, double qtd, const std::string& obs,
             int local, command::Answer& answer);

// "/pedi_env2.asp?...&l=<place>&op=<options>"
void PediEnv2(command::CommandContext& ctx, int unidade, int atendimento,
              int garcon, int produto, double qtd, const std::string& obs,
              int local, const std::string& opcionais, command::Answer& answer);

// "/pedi_env3.asp?...&op=<options>&c=<client>"
void PediEnv3(command::CommandContext& ctx, int unidade, int atendimento,
              int garcon, int produto, double qtd, const std::string& obs,
              int local, const std::string& opcionais, int cliente,
              command::Answer& answer);

}  // namespace varlo::orders

#endif  // VARLO_ORDERS_ORDER_BY_PARAMETERS_H_
