// Unlocking a service that the cash desk has blocked (a blocked service
// refuses orders, transfers and payments): an authorised user's request,
// queued for the point-of-sale system.
//
// Not thread-safe: runs inside the request order.
#ifndef VARLO_ORDERS_UNLOCK_H_
#define VARLO_ORDERS_UNLOCK_H_

#include "command/answer.h"
#include "command/command_context.h"

namespace varlo::orders {

// "/atendimento/desbloquear.asp?a=<service>&u=<unit>&usuario=<user>" (the
// service first): {"Result":false,"Message":"Informe um atendimento
// existente."} for a service not on the unit's floor,
// {"Result":false,"Message":"O atendimento não está bloqueado."} for one
// that is not blocked, both with nothing written; otherwise the unlock
// request is queued and the answer is
// {"Result":true,"Message":"Atendimento desbloqueado."}, or, when the
// database refuses it, {"Result":false,"Message":"<its message>"} (also
// noted in the program log). Throws db::SqlError, leaving the answer alone,
// when a check fails in the database.
void DesbloquearAtendimento(command::CommandContext& ctx, int atendimento,
                            int unidade, int usuario, command::Answer& answer);

}  // namespace varlo::orders

#endif  // VARLO_ORDERS_UNLOCK_H_
