#include "orders/service_request.h"

namespace varlo::orders {

void QueueServiceRequest(db::Connection& conn, int unidade, int atendimento,
                         int vendedor, int localizacao) {
  conn.Exec(
      "INSERT INTO dbo.\"Remoto_Pedidos\" (\"DataDaInclusão\", "
      "\"DataDeEdição\", \"Status\", \"Tipo\", \"Atendimento\", \"Produto\", "
      "\"Qde\", \"Vendedor\", \"Observacoes\", \"Cliente\", \"Unidade\", "
      "\"Localização\", \"Opcionais\", \"QdeHomens\", \"QdeMulheres\", "
      "\"QdeCriancas\") VALUES (LOCALTIMESTAMP, LOCALTIMESTAMP, 0, $1, "
      "$2::integer, 0, 0, $3::integer, '', 0, $4::integer, $5::integer, '', "
      "0, 0, 0)",
      {db::P(kPedidoDoAtendimento), db::P(atendimento), db::P(vendedor),
       db::P(unidade), db::P(localizacao)});
}

}  // namespace varlo::orders
