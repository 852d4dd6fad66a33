// Where a table stands, for the waiter's handheld: its status, how long it
// has been open, whether its bill was printed, its items, the service charge
// and the total. Two forms: a report envelope the app draws itself and a
// small HTML page for its web view.
//
// Amounts read "R$ 12.000,50", quantities on the page "2,00". Both
// operations only read the database. Not thread-safe: they run inside the
// request order. A database error (SqlError) or a missing connection leaves
// the operation and the frame's default answer goes out.
#ifndef VARLO_REPORTS_TABLE_REPORT_H_
#define VARLO_REPORTS_TABLE_REPORT_H_

#include <string>

#include "command/answer.h"
#include "command/command_context.h"

namespace varlo::reports {

// "/rpt_totaisdamesa.asp?unit&table": {"DataSetName":"rptTotaisMesa_DataSet",
// "Cabecalho":"POSIÇÃO DA MESA","Unidade":"1","Atendimento":"7",
// "StatusId":"0","StatusTxt":"...","Tempo":"1:05:09hs","ContaImpressa":"N",
// "Comissao":"R$ 10,00","Total":"R$ 110,00","DataSetCount":3,
// "DataFieldList":[{"Id":"1","Tipo":"P","ProdutoID":"100","Nome":"...",
// "Qtd":"2","UN":"UN","Total":"R$ 25,00"},...]}. The status message loses
// its double quotes; "Tempo" and "ContaImpressa" read "-" when the table is
// not open; "Total" is the service charge plus the products.
void RptTotaisDaMesa(command::CommandContext& ctx, int unidade, int atendimento,
                     command::Answer& answer);

// "/rpt_totaisdamesahtml.asp?unit&table": the page "Relatório" with the
// table number, its time ("2hs e 5min", "-" when not open), whether its
// bill was printed ("S", "N", "-"), one row per product (description and
// code, quantity, unit, total) and the service charge, subtotal and total.
void RptTotaisDaMesaHtml(command::CommandContext& ctx, int unidade,
                         int atendimento, command::Answer& answer);

}  // namespace varlo::reports

#endif  // VARLO_REPORTS_TABLE_REPORT_H_
