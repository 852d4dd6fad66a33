// The order numbers of packs and the history of the order lines received,
// by which a pack sent twice is recognised. A line's identifier stays in
// the history from the commit of its pack until the first start of the
// server at which it is more than two days old.
//
// Not thread-safe: runs on the connection it is given, inside the request
// order (or at start-up in its turn).
#ifndef VARLO_ORDERS_ORDER_HISTORY_H_
#define VARLO_ORDERS_ORDER_HISTORY_H_

#include <string>
#include <string_view>

#include "database/pg.h"

namespace varlo::orders {

// The query of the next pack's number, one row with the column
// "UltimoPedido"; usable as a subquery. The largest number is read as the
// first of the index on ("Tipo", "Pedido") from the top, whatever the
// table's statistics say: an aggregate over all the pack lines grows with
// the queue.
inline constexpr std::string_view kNextOrderNumberQuery =
    "SELECT COALESCE((SELECT \"Pedido\" FROM dbo.\"Remoto_Pedidos\" "
    "WHERE \"Tipo\" = 0 AND \"Pedido\" IS NOT NULL "
    "ORDER BY \"Tipo\" DESC, \"Pedido\" DESC LIMIT 1) + 1, 1) "
    "AS \"UltimoPedido\"";

// The number of the next pack: the largest order number of the pack lines
// in the queue ("Tipo" 0) plus one; 1 when there is none. Throws
// db::SqlError when the query fails.
int NextOrderNumber(db::Connection& conn);

// True when an order line with this identifier (a GUID in text form) is in
// the committed history. Answers true as well when the query fails (an
// identifier that is not a GUID, a lost connection), so that a caller
// never writes a line it cannot check; the failure is logged.
bool OrderAlreadyReceived(db::Connection& conn, std::string_view id);

// Deletes the history rows older than two days. A failure is logged and
// otherwise ignored.
void PurgeOrderHistory(db::Connection& conn);

}  // namespace varlo::orders

#endif  // VARLO_ORDERS_ORDER_HISTORY_H_
