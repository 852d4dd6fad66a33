// Looking up one registered client of the restaurant by name, address, tax
// number (CPF) or phone, for delivery and tab orders; the echo a handheld
// uses to check that a client record arrives intact; and the payment
// integrator looked up by name.
//
// The searches answer the first matching row of vw_PALM_Cg_Clientes (the
// lowest ClienteID among the matches) as the list envelope
// "Cliente_DataSet", or its empty list envelope when nothing matches. The
// empty envelope is in place before the search runs, so a database error
// (thrown as SqlError) leaves it as the answer. The searches by one field
// are rows of the command table with ClientSearchSql; the free-text search
// is GetCliente.
//
// Not thread-safe: runs inside the request order.
#ifndef VARLO_CATALOG_CLIENT_LOOKUP_H_
#define VARLO_CATALOG_CLIENT_LOOKUP_H_

#include <string>
#include <string_view>

#include "database/pg.h"
#include "command/answer.h"
#include "command/command_context.h"

namespace varlo::catalog {

// The dataset name of every client search.
inline constexpr std::string_view kClienteDataSet = "Cliente_DataSet";

enum class ClientSearch {
  kByName,     // Nome contains the words of the text, in order
  kByAddress,  // Endereco contains the words of the text, in order
  kByPhone,    // the phone digits end with the text
  kByCpf,      // CPF equals the text (all 11 digits)
};

// The search `kind` as one statement whose parameter $1 is the text as the
// device sent it: the first matching row of vw_PALM_Cg_Clientes. The name
// and address patterns are the text with every blank made "%", between
// "%"s; the phone pattern is "%" and the text. Patterns are matched with
// no escape character, so a backslash in the text is an ordinary
// character, and letter case is ignored as the register's comparisons do.
std::string ClientSearchSql(ClientSearch kind);

// "/getcliente.asp?s=<text>": the text upper-cased (a to z); "FONE <digits>"
// searches by phone, "END <text>" by address, "CEP <digits>" by tax number
// (each only with something after the prefix); anything else by name with
// the whole upper-cased text.
void GetCliente(command::CommandContext& ctx, const std::string& text,
                command::Answer& answer);

// "/cadcli_jsoncheck.asp?dados=<text>": answers the value unchanged, as a
// text answer (in Windows-1252 on the wire, like every hand-built answer).
void CadCliJsonCheck(command::CommandContext& ctx, const std::string& value,
                     command::Answer& answer);

// The IntegradoraID of the first integrator (lowest id) whose
// IntegradoraNome equals `name` (letter case ignored); 0 when none does.
// Throws SqlError on a database error.
int IntegratorIdByName(db::Connection& conn, std::string_view name);

}  // namespace varlo::catalog

#endif  // VARLO_CATALOG_CLIENT_LOOKUP_H_
