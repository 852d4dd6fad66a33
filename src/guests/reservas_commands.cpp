#include "guests/reservas_commands.h"

#include "encoding/cp1252.h"
#include "encoding/utf8.h"
#include "guests/reservas.h"

namespace varlo::guests {
namespace {

// A name or phone as the handheld sent it: UTF-8 as it is; anything else is
// the handheld's code page, Windows-1252, so that the byte of "é" stays "é".
std::string DeviceText(const std::string& bytes) {
  return encoding::IsValidUtf8(bytes) ? bytes
                                      : encoding::Windows1252ToUtf8(bytes);
}

// The listing's grid envelope, or the empty text it stands for on failure.
void AnswerListing(const std::string& grid, command::Answer& answer) {
  if (grid.empty()) {
    answer.SetText("");
  } else {
    answer.SetBytes(grid);
  }
}

}  // namespace

int ReservasAdicionar(command::CommandContext& ctx, int usuario_id,
                      int unidade_id, const std::string& nome,
                      const std::string& telefone, int pessoas, bool prioridade,
                      command::Answer&) {
  TReservas reservas(ctx.Conn());
  return reservas.Adicionar(usuario_id, unidade_id, DeviceText(nome),
                            DeviceText(telefone), pessoas, prioridade);
}

int ReservasAdicionarFutura(command::CommandContext& ctx, int usuario_id,
                            int unidade_id, const std::string& nome,
                            const std::string& telefone, int pessoas,
                            bool prioridade, command::DateTime data_hora,
                            command::Answer&) {
  TReservas reservas(ctx.Conn());
  return reservas.AdicionarFutura(usuario_id, unidade_id, DeviceText(nome),
                                  DeviceText(telefone), pessoas, prioridade,
                                  data_hora);
}

bool ReservasConfirmar(command::CommandContext& ctx, int id, int mesa,
                       command::Answer&) {
  TReservas reservas(ctx.Conn());
  return reservas.Confirmar(id, mesa);
}

bool ReservasCancelar(command::CommandContext& ctx, int id, command::Answer&) {
  TReservas reservas(ctx.Conn());
  return reservas.Cancelar(id);
}

bool ReservasCancelarTodas(command::CommandContext& ctx, int usuario_id,
                           command::Answer&) {
  TReservas reservas(ctx.Conn());
  return reservas.CancelarTodas(usuario_id);
}

void ReservasListar(command::CommandContext& ctx, int usuario_id,
                    command::Answer& answer) {
  TReservas reservas(ctx.Conn());
  AnswerListing(reservas.ListarReservas(usuario_id), answer);
}

void ReservasListarConfirmadas(command::CommandContext& ctx, int usuario_id,
                               command::Answer& answer) {
  TReservas reservas(ctx.Conn());
  AnswerListing(reservas.ListarReservasConfirmadas(usuario_id), answer);
}

void ReservasListarCanceladas(command::CommandContext& ctx, int usuario_id,
                              command::Answer& answer) {
  TReservas reservas(ctx.Conn());
  AnswerListing(reservas.ListarReservasCanceladas(usuario_id), answer);
}

}  // namespace varlo::guests
