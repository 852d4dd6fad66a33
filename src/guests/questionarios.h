// The guests' satisfaction questionnaires: storing one filled-in
// questionnaire (the guest's record and the answers) through the
// point-of-sale database's own table and procedure. Values reach the
// database as bound parameters only. (Loading the questionnaires a unit
// offers is a list query of the command table.)
//
// Not thread-safe: runs inside the request order (the pack trace file of the
// current folder is one per process).
#ifndef VARLO_GUESTS_QUESTIONARIOS_H_
#define VARLO_GUESTS_QUESTIONARIOS_H_

#include <string>
#include <string_view>

#include "command/answer.h"
#include "command/command_context.h"

namespace varlo::guests {

// "/questionario_resposta.asp?<pack>": the pack is an object with an
// optional "Cliente" (the guest: "Id", "IdTipo", "Nome", "Telefone",
// "Email", "AceitaContato", "Mesa", each optional) and an optional
// "DataFieldDetail" array of answers ("QuestionarioId", "QuestaoId",
// "Resposta", all required). Members are read as text: a string as it is, a
// number in decimal, a boolean as "True" or "False", null as "";
// "IdTipo" as an integer, as the order packs read one (orders::PackIntegers:
// a blank text is 0), 0 when it is not one.
//
// Stores the guest record (a new id; texts cut to the record's lengths)
// when "Cliente" is present, then each answer in order through
// "QuestionarioSalvarResposta" with the guest record's id ("" without one).
// A guest record or an answer the database refuses is skipped and written
// to the program log; the rest go on. The command table then answers "ok".
//
// Throws, with nothing stored and the answer left alone, when there is no
// connection, when the pack trace cannot be written, when the pack is not a
// JSON object, or when "DataFieldDetail" is not an array or one of its
// answers lacks a member (or holds an object or array there): every answer
// is read before anything is stored, so a faulty pack is never half kept.
void QuestionarioResposta(command::CommandContext& ctx, const std::string& pack,
                          command::Answer& answer);

}  // namespace varlo::guests

#endif  // VARLO_GUESTS_QUESTIONARIOS_H_
