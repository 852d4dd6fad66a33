// The price of one product as the handheld asks for it
// ("/consulta_preco.asp"): from the room price function of the point-of-sale
// database when it has one, else from the unit's price list, else from
// price list 1.
//
// Not thread-safe: runs inside the request order. Each attempt that fails
// passes to the next on the same connection, so it runs outside any
// transaction.
#ifndef VARLO_CATALOG_PRICE_QUERY_H_
#define VARLO_CATALOG_PRICE_QUERY_H_

#include "command/answer.h"
#include "command/command_context.h"

namespace varlo::catalog {

// "/consulta_preco.asp?<unidade>&<ambiente>&<produto>": the price of the
// product as money text ("R$ 12,50"), from fn_GetPrecoDeVendaPorAmbiente
// when the database has it, else from the unit's price list, else from
// price list 1; "R$ 0,00" when every one fails (a function the database
// lacks passes silently to the next, any other failure is noted in the
// program log). A NULL price is 0. Throws db::SqlError when the connection is
// lost, so that the device is not told a price of zero.
void QueryPrice(command::CommandContext& ctx, int unidade, int ambiente,
                int produto, command::Answer& answer);

}  // namespace varlo::catalog

#endif  // VARLO_CATALOG_PRICE_QUERY_H_
