// The settings that shape the guest screens of the handheld: the four
// relationship settings (unit, logo file, order of the satisfaction faces,
// manager's password for a questionnaire) and whether to ask for the number
// of guests at a table. Both are kept in "Computadores_Configs" (keys
// compared without regard to letter case); both answers are hand-built JSON
// whose values are written as stored, without escaping.
//
// Not thread-safe: runs inside the request order.
#ifndef VARLO_GUESTS_CONFIGURACOES_H_
#define VARLO_GUESTS_CONFIGURACOES_H_

#include <string_view>

#include "command/answer.h"
#include "command/command_context.h"

namespace varlo::guests {

// The answer of "/configuracoes_relacionamento.asp" when the settings cannot
// be read.
inline constexpr std::string_view kRelacionamentoPadrao =
    "{\"Unidade\":\"1\",\"SentidoCarinhasSatisfacaoInverso\":\"True\","
    "\"SenhaDoGerenteParaQuestionario\":\"True\"}";

// "/configuracoes_relacionamento.asp": {"Unidade":"..","ArquivoLogomarca":
// "..","SentidoCarinhasSatisfacaoInverso":"..","SenhaDoGerenteParaQuestionario":
// ".."}, each the first 10 characters of the setting's stored value (a NULL
// value as ""). A setting missing from the database is created first for
// computer 0 with its default ("1", "logo.jpg", "True", "True"), status 2,
// and answered with it. Throws SqlError on a database error, leaving
// kRelacionamentoPadrao as the answer; throws std::runtime_error, leaving the
// answer alone, when there is no connection.
void ConfiguracoesRelacionamento(command::CommandContext& ctx,
                                 command::Answer& answer);

// "/configuracoes": from the guest-count setting ("ValorReal" of
// "\RESTAURANTE\ContarOsClientes", rounded; 0 when missing or NULL), for 0
// {"informarPessoas":false,"naoDiferenciar":false}, for 1
// {"informarPessoas":true,"naoDiferenciar":false}, for 3
// {"informarPessoas":true,"naoDiferenciar":true}; the empty text for any
// other value. Throws SqlError on a database error, leaving the empty text;
// throws std::runtime_error, leaving the answer alone, when there is no
// connection.
void Configuracoes(command::CommandContext& ctx, command::Answer& answer);

}  // namespace varlo::guests

#endif  // VARLO_GUESTS_CONFIGURACOES_H_
