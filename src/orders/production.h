// Production tracking: a device (a handheld or a kitchen display) collects
// the orders whose production the point-of-sale side has concluded for it,
// so that the waiter can be told. Each order is handed out once.
//
// Not thread-safe: runs inside the request order.
#ifndef VARLO_ORDERS_PRODUCTION_H_
#define VARLO_ORDERS_PRODUCTION_H_

#include <string>
#include <string_view>

#include "command/answer.h"
#include "command/command_context.h"

namespace varlo::orders {

inline constexpr std::string_view kPedidosConcluidosDataSet =
    "PedidosConcluidos_DataSet";

// "/pedidos/dispositivo.asp?device=<id>": the list envelope
// "PedidosConcluidos_DataSet" (PedidoID, Atendimento) of the tracking rows
// of this device (compared without regard to letter case) whose status is 4
// (concluded), in the order they were written, or its empty envelope. The
// rows answered are set to status 2 (collected) by the same statement, so
// they are read and marked together or not at all; rows of other devices,
// and rows whose order is not in the point-of-sale books, are left alone.
// The answer is emptied first: a database error (thrown as db::SqlError)
// leaves it empty, with nothing marked.
void PedidosConcluidos(command::CommandContext& ctx, const std::string& device,
                       command::Answer& answer);

}  // namespace varlo::orders

#endif  // VARLO_ORDERS_PRODUCTION_H_
