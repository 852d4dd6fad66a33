#include "orders/production.h"

#include "command/result_rows.h"
#include "encoding/dataset_json.h"

namespace varlo::orders {

void PedidosConcluidos(command::CommandContext& ctx, const std::string& device,
                       command::Answer& answer) {
  answer.SetText("");
  // One statement reads and marks: an order is never marked collected
  // without being in the answer, and a device asking again gets only what
  // was concluded since.
  const db::Result rows = ctx.Conn().Exec(
      "WITH entregues AS ("
      " UPDATE dbo.\"RemotoAcompanhamentoProducao\" r SET \"Status\" = 2"
      " FROM dbo.\"vwPedidos\" p"
      " JOIN dbo.\"vwLancamentos\" l ON l.\"LancamentoID\" = p.\"LancamentoID\""
      " WHERE p.\"PedidoID\" = r.\"PedidoID\" AND r.\"Status\" = 4"
      " AND upper(r.\"DeviceID\") = upper($1::text)"
      " RETURNING r.\"Código\" AS ordem, r.\"PedidoID\", l.\"Atendimento\")"
      " SELECT \"PedidoID\", \"Atendimento\" FROM entregues ORDER BY ordem",
      {db::P(device)});
  answer.SetBytes(encoding::DataSetToJson(kPedidosConcluidosDataSet,
                                          command::ResultRows(rows)));
}

}  // namespace varlo::orders
