// The checks about one service (a table or a tab card, by unit and number)
// that the table checks, the bills, the transfers, the payments and the
// unlocking share. Each is one query of the schema's table objects.
//
// Every function runs on the connection it is given and throws db::SqlError
// when its query fails; the caller decides what the device then sees. Not
// thread-safe: the connection is used inside the request order.
#ifndef VARLO_ORDERS_SERVICE_CHECKS_H_
#define VARLO_ORDERS_SERVICE_CHECKS_H_

#include <string>

#include "database/pg.h"

namespace varlo::orders {

// True when the service is on the floor of the unit: a table or tab card
// of vw_PALM_Cg_Atendimentos.
bool AtendimentoExiste(db::Connection& conn, int unidade, int atendimento);

// True when the service has been open for some time
// (fn_PALM_AtendimentoAberto).
bool AtendimentoAberto(db::Connection& conn, int unidade, int atendimento);

// The time-at-the-table line of the service
// ("00001#00009#27/03/2008#19:04:00#0#00001#00000#00005#00000$"), the
// 01/01/1900 line when it is not open; "" when the function gives no row.
std::string AtendimentoCheckTempo(db::Connection& conn, int unidade,
                                  int atendimento);

// How the status check answers.
enum class StatusForm {
  kPlain,     // the 100-character status line
  kEnvelope,  // the status envelope "AtendCheckStatus_DataSet"
};

// May orders be sent to the service? In the plain form the status line of
// fn_PALM_Atendimento_CheckStatus ("" when it gives no row); a blocked
// service's line holds the word "bloqueado". In the envelope form
// {"DataSetName":"AtendCheckStatus_DataSet","DataSetCount":1,
//  "DataFieldList":[],"Status":"0","Mensagem":"Atendimento disponivel!"},
// with status "999" and "Erro, não é possível checar o atendimento." when
// the function gives no row. UTF-8, for Answer::SetText.
std::string AtendimentoCheckStatus(db::Connection& conn, int unidade,
                                   int atendimento,
                                   StatusForm form = StatusForm::kPlain);

}  // namespace varlo::orders

#endif  // VARLO_ORDERS_SERVICE_CHECKS_H_
