// A waiter's own figures on the handheld: today's sales and service charge,
// the daily goal and how far it is reached, and the sales and commission
// over the last days. "Today" and "now" are the database's clock.
//
// Amounts read "R$ 12.000,50", percentages "41,67". Every operation only
// reads the database. Not thread-safe: they run inside the request order.
// Unless said otherwise, a database error (SqlError) or a missing
// connection leaves the operation and the frame's default answer goes out.
#ifndef VARLO_REPORTS_WAITER_REPORTS_H_
#define VARLO_REPORTS_WAITER_REPORTS_H_

#include <string>
#include <string_view>

#include "command/answer.h"
#include "command/command_context.h"

namespace varlo::reports {

// "/rpt_comissaodogarcon.asp?waiter": {"DataSetName":
// "rptComissaoDoGarcon_DataSet","Cabecalho":"COMISSÃO DO ATENDENTEN",
// "TemDados":"S","TotalVendido":"R$ 375,00","TotalComissao":"R$ 37,50"};
// "TemDados":"N" and both amounts empty when the waiter sold nothing today.
void RptComissaoDoGarcon(command::CommandContext& ctx, int garcon,
                         command::Answer& answer);

// "/rpt_comissaodogarconhtml.asp?waiter": the page "Relatorio" with the
// line "Garcon: NAME / waiter" and the day's sales and service charge, or
// "Vendas ainda não computadas" when the waiter sold nothing today.
void RptComissaoDoGarconHtml(command::CommandContext& ctx, int garcon,
                             command::Answer& answer);

// "/rpt_metas.asp?unit&waiter": {"DataSetName":"rptMetas_DataSet",
// "Cabecalho":"METAS A ALCANÇAR","TemMeta":"S","Inicio":"01/11/2026",
// "Conclusao":"31/01/2027","Meta":"R$ 900,00","Vendido":"R$ 375,00",
// "Percentual":"41,67"}. A waiter without a goal gets "N/I" as dates, a
// goal of R$ 0,00 and "100,00".
void RptMetas(command::CommandContext& ctx, int unidade, int garcon,
              command::Answer& answer);

// "/rpt_metashtml.asp?unit&waiter": the page "Relatorio" with the goal's
// first and last day, the goal, the sales and the share reached ("41,67 %").
void RptMetasHtml(command::CommandContext& ctx, int unidade, int garcon,
                  command::Answer& answer);

// "/garcon_check_totalvendido.asp": the waiter's sales and commission over
// the last `dias` days, today included (`dias` taken within 1 to 31).
// Without `json`, the line "00123.45#00012.30$" (sold and commission with
// two decimals, at least 8 characters, zeros in front). With `json`, the
// list envelope "GarconComissao_DataSet" of one row: "ValorVendido",
// "ValorComissao", "QtdAtendimentos" (tables served), "MediaPorAtendimento"
// (sold per table). A waiter without sales gets zeros.
// With `json`, a database error does not leave: its message is written to
// "errosql.txt" and the statement to "codigosql.txt" in the current folder
// (replacing earlier copies), both are opened with base::OpenWithShell, the
// error is logged and the answer is the empty text; a file that cannot be
// written throws std::runtime_error, the answer still empty.
void GarconCheckTotalVendido(command::CommandContext& ctx, int garcon, int dias,
                             bool json, command::Answer& answer);

// An amount as the server writes it ("123.4", "-3") with two decimals and
// a point, rounded half away from zero ("123.40"). Throws
// std::runtime_error when `decimal` is no number.
std::string PlainMoneyText(std::string_view decimal);

}  // namespace varlo::reports

#endif  // VARLO_REPORTS_WAITER_REPORTS_H_
