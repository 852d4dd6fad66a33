#include "orders/order_history.h"

#include "base/log.h"
#include "database/result_value.h"

namespace varlo::orders {

int NextOrderNumber(db::Connection& conn) {
  const db::Result r = conn.Exec(kNextOrderNumberQuery);
  return db::IntValue(r);
}

bool OrderAlreadyReceived(db::Connection& conn, std::string_view id) {
  try {
    const db::Result r = conn.Exec(
        "SELECT count(*) AS \"Qtd\" FROM dbo.\"Remoto_Pedidos_Historico\" rph "
        "WHERE rph.\"Remoto_PedidosID\" = dbo.\"fn_PALM_Guid\"($1)",
        {db::P(id)});
    return db::IntegerValue(r) > 0;
  } catch (const db::SqlError& e) {
    LogLine("Histórico de pedidos: a linha " + std::string(id) +
            " não pôde ser conferida e não será gravada: " + e.what());
    return true;
  }
}

void PurgeOrderHistory(db::Connection& conn) {
  try {
    conn.Exec(
        "DELETE FROM dbo.\"Remoto_Pedidos_Historico\" "
        "WHERE \"DataHora\" < LOCALTIMESTAMP - interval '2 days'");
  } catch (const db::SqlError& e) {
    LogLine(std::string("Histórico de pedidos: limpeza não executada: ") +
            e.what());
  }
}

}  // namespace varlo::orders
