// A request about a whole service queued for the point-of-sale system: the
// transfer of everything a service holds to another service, or the unlock
// of a blocked service. Both are one Remoto_Pedidos row of the same kind;
// the destination ("Localização") tells them apart.
//
// Not thread-safe: runs on the connection it is given, inside the request
// order.
#ifndef VARLO_ORDERS_SERVICE_REQUEST_H_
#define VARLO_ORDERS_SERVICE_REQUEST_H_

#include "database/pg.h"

namespace varlo::orders {

// The request kind ("Tipo" of Remoto_Pedidos) of a whole service.
inline constexpr int kPedidoDoAtendimento = 11;

// Queues the request on behalf of `vendedor`, at the database's current
// time, without product, quantity or guests: with `localizacao` the
// destination service it is a transfer, with 0 an unlock. Throws
// db::SqlError when the insert fails.
void QueueServiceRequest(db::Connection& conn, int unidade, int atendimento,
                         int vendedor, int localizacao);

}  // namespace varlo::orders

#endif  // VARLO_ORDERS_SERVICE_REQUEST_H_
