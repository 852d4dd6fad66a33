#include "reports/sales_curve.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "command/result_rows.h"
#include "database/pg.h"
#include "encoding/dataset_json.h"

namespace varlo::reports {
namespace {

constexpr std::string_view kCurveSql =
    "SELECT * FROM dbo.\"fn_PALM_VendasCurvaABC\"($1::date::timestamp, "
    "$2::date + interval '1 day' - interval '3 milliseconds', $3::integer)";

// The date of `moment` as "yyyy-mm-dd".
std::string DateText(command::DateTime moment) {
  const std::chrono::year_month_day date{
      std::chrono::floor<std::chrono::days>(moment)};
  char text[16];
  std::snprintf(
      text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

}  // namespace

void VendasCurvaAbc(command::CommandContext& ctx, command::DateTime inicio,
                    command::DateTime fim, int unidade,
                    command::Answer& answer) {
  answer.SetText(".vazio.");
  const db::Result r = ctx.Conn().Exec(
      kCurveSql,
      {db::P(DateText(inicio)), db::P(DateText(fim)), db::P(unidade)});
  answer.SetBytes(encoding::DataSetToJson("VendasCurvaABC_DataSet",
                                          command::ResultRows(r)));
}

}  // namespace varlo::reports
