#include "catalog/client_lookup.h"

#include "base/text.h"
#include "command/list_answer.h"
#include "database/result_value.h"

namespace varlo::catalog {
namespace {

constexpr std::string_view kSelect =
    "SELECT * FROM dbo.\"vw_PALM_Cg_Clientes\" WHERE ";
constexpr std::string_view kFirst = " ORDER BY \"ClienteID\" LIMIT 1";

std::string_view Condition(ClientSearch kind) {
  switch (kind) {
    case ClientSearch::kByName:
      return "\"Nome\" ILIKE ('%' || replace($1::text, ' ', '%') || '%') "
             "ESCAPE ''";
    case ClientSearch::kByAddress:
      return "\"Endereco\" ILIKE ('%' || replace($1::text, ' ', '%') || '%') "
             "ESCAPE ''";
    case ClientSearch::kByPhone:
      return "\"Telefone\" LIKE ('%' || $1::text) ESCAPE ''";
    case ClientSearch::kByCpf:
      return "\"CPF\" = $1";
  }
  return "false";
}

void SearchClient(db::Connection& conn, ClientSearch kind,
                  std::string_view text, command::Answer& answer) {
  command::AnswerList(conn, kClienteDataSet, ClientSearchSql(kind),
                      {db::P(text)}, answer);
}

}  // namespace

std::string ClientSearchSql(ClientSearch kind) {
  return std::string(kSelect) + std::string(Condition(kind)) +
         std::string(kFirst);
}

void GetCliente(command::CommandContext& ctx, const std::string& text,
                command::Answer& answer) {
  struct Prefix {
    std::string_view text;
    ClientSearch kind;
  };
  static constexpr Prefix kPrefixes[] = {
      {"FONE ", ClientSearch::kByPhone},
      {"END ", ClientSearch::kByAddress},
      {"CEP ", ClientSearch::kByCpf},
  };
  const std::string upper = base::UpperAscii(text);
  for (const Prefix& prefix : kPrefixes) {
    if (upper.size() > prefix.text.size() && upper.starts_with(prefix.text)) {
      SearchClient(ctx.Conn(), prefix.kind,
                   std::string_view(upper).substr(prefix.text.size()), answer);
      return;
    }
  }
  SearchClient(ctx.Conn(), ClientSearch::kByName, upper, answer);
}

void CadCliJsonCheck(command::CommandContext&, const std::string& value,
                     command::Answer& answer) {
  answer.SetText(value);
}

int IntegratorIdByName(db::Connection& conn, std::string_view name) {
  const db::Result r = conn.Exec(
      "SELECT \"IntegradoraID\" FROM \"Integracao\".\"Integradora\" "
      "WHERE upper(\"IntegradoraNome\") = upper($1) "
      "ORDER BY \"IntegradoraID\" LIMIT 1",
      {db::P(name)});
  return db::OptionalInt(r).value_or(0);
}

}  // namespace varlo::catalog
