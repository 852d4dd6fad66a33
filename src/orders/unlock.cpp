#include "orders/unlock.h"

#include "base/log.h"
#include "encoding/answer_shapes.h"
#include "orders/service_checks.h"
#include "orders/service_request.h"

namespace varlo::orders {

void DesbloquearAtendimento(command::CommandContext& ctx, int atendimento,
                            int unidade, int usuario, command::Answer& answer) {
  db::Connection& conn = ctx.Conn();
  if (!AtendimentoExiste(conn, unidade, atendimento)) {
    answer.SetText(
        encoding::ResultAnswer(false, "Informe um atendimento existente."));
    return;
  }
  if (AtendimentoCheckStatus(conn, unidade, atendimento).find("bloqueado") ==
      std::string::npos) {
    answer.SetText(
        encoding::ResultAnswer(false, "O atendimento não está bloqueado."));
    return;
  }
  try {
    QueueServiceRequest(conn, unidade, atendimento, usuario, 0);
  } catch (const db::SqlError& e) {
    LogLine("Desbloqueio: pedido não posto na fila: " +
            OneLine(e.what()) + " [" + e.sqlstate() + "]");
    answer.SetText(encoding::ResultAnswer(false, e.what()));
    return;
  }
  answer.SetText(encoding::ResultAnswer(true, "Atendimento desbloqueado."));
}

}  // namespace varlo::orders
