// The host's waiting list and table reservations as the handheld reads and
// changes them: TReservas makes one call of the database's reservation
// procedures or listing functions per operation (schema/70_reservations.sql),
// with every value bound as a parameter.
//
// A database error never reaches the device as such: adding answers -1,
// confirming and cancelling answer false, listing answers the empty text.
// Each such error is written to the program log.
//
// A TReservas borrows its connection, which must outlive it. Not
// thread-safe: used inside the request order.
#ifndef VARLO_GUESTS_RESERVAS_H_
#define VARLO_GUESTS_RESERVAS_H_

#include <string>
#include <string_view>
#include <vector>

#include "command/parameter_list.h"
#include "database/pg.h"

namespace varlo::guests {

// Dataset names of the three listings.
inline constexpr std::string_view kReservasDataSet = "Reservas_DataSet";
inline constexpr std::string_view kReservasConfirmadasDataSet =
    "ReservasConfirmadas_DataSet";
inline constexpr std::string_view kReservasCanceladasDataSet =
    "ReservasCanceladas_DataSet";

class TReservas {
 public:
  explicit TReservas(db::Connection& conn) : conn_(conn) {}
  TReservas(const TReservas&) = delete;
  TReservas& operator=(const TReservas&) = delete;

  // Puts a guest on today's waiting list. Returns the new reservation's id
  // (100000 upward), 0 when a guest of the same name and phone is already
  // waiting, -1 on any error (a party size beyond the small-integer range,
  // a unit outside 0 to 255, the database). Name and phone go to the
  // database unchanged; it keeps their first 60 characters.
  int Adicionar(int usuario_id, int unidade_id, const std::string& nome,
                const std::string& telefone, int pessoas, bool prioridade);

  // Reserves a table for `data_hora` (local time, to the millisecond). As
  // Adicionar, and 0 also when `data_hora` is not in the future.
  int AdicionarFutura(int usuario_id, int unidade_id, const std::string& nome,
                      const std::string& telefone, int pessoas, bool prioridade,
                      command::DateTime data_hora);

  // Seats waiting reservation `id` at table `mesa`. True when it was waiting
  // and is now confirmed; false when it does not exist, was already
  // confirmed or cancelled (nothing changes), or on any error.
  bool Confirmar(int id, int mesa);

  // Cancels waiting reservation `id`; true and false as for Confirmar.
  bool Cancelar(int id);

  // Cancels every waiting reservation of user `usuario_id`. True when there
  // was at least one; false when there was none, or on any error.
  bool CancelarTodas(int usuario_id);

  // The grid envelope (Windows-1252 bytes) of the waiting reservations of
  // the user, or of every user for 0: priority guests first, then the
  // oldest first (a future reservation by its reserved moment). The empty
  // text on any error.
  std::string ListarReservas(int usuario_id);
  // The same for the confirmed reservations, and for the cancelled ones,
  // entered since 1 January 2000.
  std::string ListarReservasConfirmadas(int usuario_id);
  std::string ListarReservasCanceladas(int usuario_id);

 private:
  int IdCall(std::string_view sql, const std::vector<db::Param>& params);
  bool OkCall(std::string_view sql, const std::vector<db::Param>& params);
  std::string Listing(std::string_view name, std::string_view sql,
                      const std::vector<db::Param>& params);

  db::Connection& conn_;
};

// `moment` as the database reads a timestamp: "yyyy-mm-dd hh:nn:ss.zzz".
std::string SqlMomentText(command::DateTime moment);

}  // namespace varlo::guests

#endif  // VARLO_GUESTS_RESERVAS_H_
