#include "reports/table_board.h"

#include <string>
#include <string_view>

namespace varlo::reports {
namespace {

// Minutes from `moment` to the database's now as the point-of-sale
// database counts them: the minute boundaries crossed.
std::string MinutesSince(std::string_view moment) {
  return "(extract(epoch FROM date_trunc('minute', (SELECT d.\"NOW\" FROM "
         "dbo.\"vw_DataHora\" d)) - date_trunc('minute', " +
         std::string(moment) + ")) / 60)::integer";
}

std::string AllTablesSql(std::string_view order) {
  return "SELECT a.\"Atendimento\", "
         "CASE WHEN a.\"CheckIN\" THEN 'S' ELSE 'N' END AS \"CheckIn\", "
         "CASE WHEN a.\"Aberto\" = 1 THEN 'S' ELSE 'N' END AS \"Aberto\", "
         "CASE WHEN a.\"Conta_Impressa\" = 1 THEN 'S' ELSE 'N' END "
         "AS \"ContaImpressa\", "
         "CASE WHEN a.\"Abertura\" IS NULL THEN 0 ELSE " +
         MinutesSince("a.\"Abertura\"") +
         " END AS \"Minutos\", "
         "COALESCE(to_char(a.\"Abertura\", 'DD/MM/YYYY'), '*') AS \"Data\", "
         "COALESCE(to_char(a.\"Abertura\", 'HH24:MI:SS'), '*') AS \"Hora\", "
         "CASE WHEN a.\"Disponivel\" = 1 THEN 'S' ELSE 'N' END "
         "AS \"Disponivel\" "
         "FROM dbo.\"vw_PALM_Atendimentos\" a "
         "WHERE a.\"Unidade\" = $1::integer "
         "ORDER BY " +
         std::string(order);
}

// The bill's time counts once the bill is printed, the opening before.
std::string OpenTablesSql(std::string_view filter) {
  return "SELECT ab.\"Unidade\", ab.\"Atendimento\", ab.\"CheckIn\", "
         "true AS \"Aberto\", ab.\"Conta_Impressa\" AS \"ContaImpressa\", " +
         MinutesSince(
             "CASE WHEN ab.\"Conta_Impressa\" = 1 AND ab.\"HoraConta\" IS NOT "
             "NULL THEN ab.\"HoraConta\" ELSE ab.\"HoraAbertura\" END") +
         " AS \"Minutos\", "
         "COALESCE(to_char(ab.\"HoraAbertura\", 'DD/MM/YYYY'), '*') AS "
         "\"Data\", "
         "COALESCE(to_char(ab.\"HoraAbertura\", 'HH24:MI:SS'), '*') AS "
         "\"Hora\", "
         "false AS \"Disponivel\" "
         "FROM dbo.\"vw_PALM_AtendimentosAbertos2\" ab "
         "WHERE ab.\"Unidade\" = $1::integer " +
         std::string(filter) +
         " ORDER BY ab.\"Conta_Impressa\" DESC, ab.\"HoraConta\", "
         "ab.\"HoraAbertura\", ab.\"Atendimento\"";
}

}  // namespace

std::string TableBoardSql(TableBoard board) {
  switch (board) {
    case TableBoard::kByNumber:
      return AllTablesSql("a.\"Unidade\", a.\"Atendimento\"");
    case TableBoard::kSeatingOrder:
      return AllTablesSql(
          "CASE WHEN a.\"Aberto\" = 1 THEN 2 ELSE 1 END, "
          "CASE WHEN a.\"Conta_Impressa\" = 1 THEN 1 ELSE 2 END, "
          "\"Minutos\" DESC, a.\"Atendimento\"");
    case TableBoard::kOpen:
      return OpenTablesSql("");
    case TableBoard::kClosing:
      return OpenTablesSql(
          "AND dbo.\"fn_PALM_AtendimentoEncerrando\"(ab.\"Unidade\", "
          "ab.\"Atendimento\")");
  }
  return {};
}

}  // namespace varlo::reports
