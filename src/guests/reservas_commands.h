// The eight "/reservas/..." commands of the host's handheld. Each makes a
// TReservas on the program's connection, calls one of its operations and
// either returns its result (the command table writes it: the id in decimal,
// or "true"/"false") or, for the listings, answers the grid envelope.
//
// Names and phones are UTF-8 when they are well-formed UTF-8 and
// Windows-1252 otherwise.
//
// Every operation throws (std::runtime_error, so the frame's default answer
// goes out) only when there is no database connection at all; a database
// error is answered as TReservas says (-1, false, the empty text).
//
// Not thread-safe: runs inside the request order.
#ifndef VARLO_GUESTS_RESERVAS_COMMANDS_H_
#define VARLO_GUESTS_RESERVAS_COMMANDS_H_

#include <string>

#include "command/answer.h"
#include "command/command_context.h"
#include "command/parameter_list.h"

namespace varlo::guests {

// "/reservas/adicionar?usuario&unidade&nome&telefone&pessoas&prioridade":
// the new id, 0 for a guest already waiting, -1 on failure.
int ReservasAdicionar(command::CommandContext& ctx, int usuario_id,
                      int unidade_id, const std::string& nome,
                      const std::string& telefone, int pessoas, bool prioridade,
                      command::Answer& answer);

// "/reservas/adicionarfutura?usuario&unidade&nome&telefone&pessoas&
// prioridade&dd/mm/yyyy hh:nn[:ss]": as above, 0 also for a past moment.
int ReservasAdicionarFutura(command::CommandContext& ctx, int usuario_id,
                            int unidade_id, const std::string& nome,
                            const std::string& telefone, int pessoas,
                            bool prioridade, command::DateTime data_hora,
                            command::Answer& answer);

// "/reservas/confirmar?id&mesa": true when the waiting guest is now seated.
bool ReservasConfirmar(command::CommandContext& ctx, int id, int mesa,
                       command::Answer& answer);

// "/reservas/cancelar?id": true when the waiting reservation is cancelled.
bool ReservasCancelar(command::CommandContext& ctx, int id,
                      command::Answer& answer);

// "/reservas/cancelartodas?usuario": true when the user had waiting guests,
// now all cancelled.
bool ReservasCancelarTodas(command::CommandContext& ctx, int usuario_id,
                           command::Answer& answer);

// "/reservas/listar?usuario" (0: every user): the grid envelope
// "Reservas_DataSet" of the waiting list; the empty text on failure.
void ReservasListar(command::CommandContext& ctx, int usuario_id,
                    command::Answer& answer);

// "/reservas/listarconfirmadas?usuario": "ReservasConfirmadas_DataSet".
void ReservasListarConfirmadas(command::CommandContext& ctx, int usuario_id,
                               command::Answer& answer);

// "/reservas/listarcanceladas?usuario": "ReservasCanceladas_DataSet".
void ReservasListarCanceladas(command::CommandContext& ctx, int usuario_id,
                              command::Answer& answer);

}  // namespace varlo::guests

#endif  // VARLO_GUESTS_RESERVAS_COMMANDS_H_
