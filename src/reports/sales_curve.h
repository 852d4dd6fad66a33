// The ABC curve of product sales for the managers' handheld.
//
// Not thread-safe: runs inside the request order.
#ifndef VARLO_REPORTS_SALES_CURVE_H_
#define VARLO_REPORTS_SALES_CURVE_H_

#include "command/answer.h"
#include "command/command_context.h"
#include "command/parameter_list.h"

namespace varlo::reports {

// "/vendascurvaabc.asp?start&end&unit": the list envelope
// "VendasCurvaABC_DataSet" of the products sold in the accounts emitted
// from the start date at 00:00:00.000 to the end date at 23:59:59.997 (only
// the dates of `inicio` and `fim` count) of the unit (every unit for 0),
// ranked by value; the empty list envelope when nothing was sold. The answer
// is ".vazio." until the curve is there, so any failure (SqlError, no
// connection) leaves with ".vazio." as the answer.
void VendasCurvaAbc(command::CommandContext& ctx, command::DateTime inicio,
                    command::DateTime fim, int unidade,
                    command::Answer& answer);

}  // namespace varlo::reports

#endif  // VARLO_REPORTS_SALES_CURVE_H_
