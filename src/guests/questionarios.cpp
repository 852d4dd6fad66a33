#include "guests/questionarios.h"

#include <vector>

#include "base/log.h"
#include "command/pack_trace.h"
#include "encoding/json_pack.h"
#include "orders/pack_integers.h"

namespace varlo::guests {
namespace {

using encoding::JsonError;
using encoding::JsonValue;

// One answer of the pack, read whole before anything is stored.
struct Resposta {
  std::string questao_id;
  std::string resposta;
};

// The guest as the pack's "Cliente" gives it; absent members are "".
struct Cliente {
  std::string id;
  std::string nome;
  std::string telefone;
  std::string email;
  std::string aceita_contato;
  std::string mesa;
};

// The member as text; "" when absent.
std::string OptionalText(const JsonValue& record, std::string_view member) {
  return encoding::PackHas(record, member)
             ? encoding::PackScalarText(record, member)
             : std::string();
}

std::vector<Resposta> ReadAnswers(const encoding::QuestionnairePack& parts,
                                  const JsonValue& root) {
  std::vector<Resposta> respostas;
  if (!parts.has_answers) return respostas;
  if (!root.Find("DataFieldDetail")->is_array()) {
    throw JsonError("pack member \"DataFieldDetail\" is not an array");
  }
  for (const JsonValue& element : parts.answers) {
    // The questionnaire's id is required of every answer but not stored:
    // the question identifies it.
    encoding::PackScalarText(element, "QuestionarioId");
    Resposta r;
    r.questao_id = encoding::PackScalarText(element, "QuestaoId");
    r.resposta = encoding::PackScalarText(element, "Resposta");
    respostas.push_back(std::move(r));
  }
  return respostas;
}

Cliente ReadGuest(const JsonValue& cliente) {
  if (!cliente.is_object()) {
    throw JsonError("pack member \"Cliente\" is not an object");
  }
  Cliente c;
  c.id = OptionalText(cliente, "Id");
  // "IdTipo" is read as an integer (GuestIdKind), but must be a scalar.
  OptionalText(cliente, "IdTipo");
  c.nome = OptionalText(cliente, "Nome");
  c.telefone = OptionalText(cliente, "Telefone");
  c.email = OptionalText(cliente, "Email");
  c.aceita_contato = OptionalText(cliente, "AceitaContato");
  c.mesa = OptionalText(cliente, "Mesa");
  return c;
}

// The kind of the guest's id ("IdTipo") read as the database reads an
// integer text (a blank one is 0); 0 when it is not an integer.
int GuestIdKind(db::Connection& conn, const JsonValue& cliente) {
  try {
    return orders::PackInteger(
        conn, {cliente, "IdTipo", orders::IntegerMember::WhenAbsent::kZero});
  } catch (const JsonError&) {
    return 0;
  } catch (const db::SqlError&) {
    return 0;
  }
}

// Stores the guest record and returns its new id.
std::string InsertGuest(db::Connection& conn, const Cliente& c, int id_tipo) {
  const db::Result r = conn.Exec(
      "INSERT INTO dbo.\"QuestionarioCliente\" (\"Id\", \"ClienteId\", "
      "\"ClienteIdTipo\", \"Nome\", \"Fone\", \"Email\", \"AceitaContato\", "
      "\"Mesa\") VALUES (gen_random_uuid(), left($1, 50), $2::integer, "
      "left($3, 255), left($4, 20), left($5, 255), "
      "upper(rtrim($6)) IN ('S', 'Y', 'SIM', 'YES', 'TRUE', '1'), "
      "left($7, 10)) RETURNING \"Id\"::text",
      {db::P(c.id), db::P(id_tipo), db::P(c.nome), db::P(c.telefone),
       db::P(c.email), db::P(c.aceita_contato), db::P(c.mesa)});
  return std::string(r.Text(0, 0));
}

// The guest record's id, or "" when it could not be stored: the answers are
// still worth keeping without it.
std::string SaveGuest(db::Connection& conn, const JsonValue& cliente) {
  try {
    const Cliente c = ReadGuest(cliente);
    return InsertGuest(conn, c, GuestIdKind(conn, cliente));
  } catch (const JsonError& e) {
    LogLine("Questionário: cliente não lido: " + OneLine(e.what()));
  } catch (const db::SqlError& e) {
    LogLine("Questionário: cliente não gravado: " + OneLine(e.what()));
  }
  return "";
}

void SaveAnswer(db::Connection& conn, const Resposta& r,
                const std::string& guest_id) {
  try {
    conn.Exec("CALL dbo.\"QuestionarioSalvarResposta\"($1, $2, $3)",
              {db::P(r.questao_id), db::P(r.resposta), db::P(guest_id)});
  } catch (const db::SqlError& e) {
    LogLine("Questionário: resposta da questão " + r.questao_id +
            " não gravada: " + OneLine(e.what()));
  }
}

}  // namespace

void QuestionarioResposta(command::CommandContext& ctx, const std::string& pack,
                          command::Answer&) {
  db::Connection& conn = ctx.Conn();
  command::WritePackTrace(pack);
  const JsonValue root = encoding::ReadJsonPack(pack);
  const encoding::QuestionnairePack parts = encoding::QuestionnaireParts(root);
  const std::vector<Resposta> respostas = ReadAnswers(parts, root);
  const std::string guest_id =
      parts.cliente != nullptr ? SaveGuest(conn, *parts.cliente) : "";
  for (const Resposta& r : respostas) SaveAnswer(conn, r, guest_id);
}

}  // namespace varlo::guests
