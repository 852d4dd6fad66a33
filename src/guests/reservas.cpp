#include "guests/reservas.h"

#include <chrono>

#include "base/log.h"
#include "base/moment.h"
#include "command/result_rows.h"
#include "database/result_value.h"
#include "encoding/dataset_json.h"

namespace varlo::guests {
namespace {

// The first moment the confirmed and cancelled listings read from.
constexpr std::string_view kListingStart = "2000-01-01 00:00:00.000";

constexpr std::string_view kListingColumns =
    "\"Id\", \"Inclusao\", \"Edicao\", \"Status\", \"UsuarioID\", "
    "\"Ambiente\", \"UnidadeID\", \"Nome\", \"Telefone\", \"Pessoas\", "
    "\"Prioridade\", \"Situacao\", \"Mesa\"";

void LogFailure(std::string_view sql, const db::SqlError& e) {
  LogLine("reservations: " + std::string(e.what()) + " [" + e.sqlstate() +
          "] in " + std::string(sql));
}

std::string ListingSql(std::string_view function, bool with_start) {
  // The functions order their rows already; the order is repeated here so
  // that the answer does not depend on how the function's rows are read.
  return "SELECT " + std::string(kListingColumns) + " FROM dbo.\"" +
         std::string(function) + "\"($1::integer" +
         (with_start ? ", $2::timestamp" : "") +
         ") ORDER BY \"Prioridade\" DESC, \"Inclusao\", \"Id\"";
}

}  // namespace

std::string SqlMomentText(command::DateTime moment) {
  using namespace std::chrono;
  const auto day = floor<days>(moment);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> time{moment - day};
  base::LocalMoment m;
  m.year = static_cast<int>(date.year());
  m.month = static_cast<int>(static_cast<unsigned>(date.month()));
  m.day = static_cast<int>(static_cast<unsigned>(date.day()));
  m.hour = static_cast<int>(time.hours().count());
  m.minute = static_cast<int>(time.minutes().count());
  m.second = static_cast<int>(time.seconds().count());
  m.millisecond = static_cast<int>(time.subseconds().count());
  return base::MomentText(m, base::MomentStyle::kIsoMillis);
}

int TReservas::Adicionar(int usuario_id, int unidade_id,
                         const std::string& nome, const std::string& telefone,
                         int pessoas, bool prioridade) {
  return IdCall(
      "SELECT \"id\" FROM dbo.\"sp_ReservasDeMesas_Adicionar\"($1, $2, $3, "
      "$4, $5, $6)",
      {db::P(usuario_id), db::P(unidade_id), db::P(nome), db::P(telefone),
       db::P(pessoas), db::P(prioridade)});
}

int TReservas::AdicionarFutura(int usuario_id, int unidade_id,
                               const std::string& nome,
                               const std::string& telefone, int pessoas,
                               bool prioridade, command::DateTime data_hora) {
  return IdCall(
      "SELECT \"id\" FROM dbo.\"sp_ReservasDeMesas_AdicionarFutura\"($1, $2, "
      "$3, $4, $5, $6, $7)",
      {db::P(usuario_id), db::P(unidade_id), db::P(nome), db::P(telefone),
       db::P(pessoas), db::P(prioridade), db::P(SqlMomentText(data_hora))});
}

bool TReservas::Confirmar(int id, int mesa) {
  return OkCall(
      "SELECT \"ok\" FROM dbo.\"sp_ReservasDeMesas_Confirmar\"($1, $2)",
      {db::P(id), db::P(mesa)});
}

bool TReservas::Cancelar(int id) {
  return OkCall("SELECT \"ok\" FROM dbo.\"sp_ReservasDeMesas_Cancelar\"($1)",
                {db::P(id)});
}

bool TReservas::CancelarTodas(int usuario_id) {
  return OkCall(
      "SELECT \"ok\" FROM dbo.\"sp_ReservasDeMesas_CancelarTodas\"($1)",
      {db::P(usuario_id)});
}

std::string TReservas::ListarReservas(int usuario_id) {
  return Listing(kReservasDataSet,
                 ListingSql("fn_ReservasDeMesas_ListarReservas", false),
                 {db::P(usuario_id)});
}

std::string TReservas::ListarReservasConfirmadas(int usuario_id) {
  return Listing(
      kReservasConfirmadasDataSet,
      ListingSql("fn_ReservasDeMesas_ListarReservasConfirmadas", true),
      {db::P(usuario_id), db::P(kListingStart)});
}

std::string TReservas::ListarReservasCanceladas(int usuario_id) {
  return Listing(
      kReservasCanceladasDataSet,
      ListingSql("fn_ReservasDeMesas_ListarReservasCanceladas", true),
      {db::P(usuario_id), db::P(kListingStart)});
}

int TReservas::IdCall(std::string_view sql,
                      const std::vector<db::Param>& params) {
  try {
    const db::Result r = conn_.Exec(sql, params);
    return db::OptionalInt(r).value_or(-1);
  } catch (const db::SqlError& e) {
    LogFailure(sql, e);
    return -1;
  }
}

bool TReservas::OkCall(std::string_view sql,
                       const std::vector<db::Param>& params) {
  try {
    const db::Result r = conn_.Exec(sql, params);
    return r.Rows() > 0 && r.Text(0, 0) == "t";
  } catch (const db::SqlError& e) {
    LogFailure(sql, e);
    return false;
  }
}

std::string TReservas::Listing(std::string_view name, std::string_view sql,
                               const std::vector<db::Param>& params) {
  try {
    const db::Result r = conn_.Exec(sql, params);
    return encoding::DataSetToJsonGrid(name, command::ResultRows(r));
  } catch (const db::SqlError& e) {
    LogFailure(sql, e);
    return "";
  }
}

}  // namespace varlo::guests
