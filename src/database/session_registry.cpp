#include "database/session_registry.h"

#include <cstdio>
#include <cstdlib>

#include "base/integer_text.h"
#include "base/log.h"
#include "database/key_allocator.h"
#include "database/startup_outcome.h"

namespace varlo::db {
namespace {

constexpr char kComputerNotRegistered[] =
    "Desculpe, as informações deste computador não foram registradas no "
    "servidor.";
constexpr char kConnectionNotRegistered[] =
    "Impossível registrar a conexão.\r\nO aplicativo será finalizado.";

// The database id kept in "Conexões"."DBID" (an integer column) for an oid.
#define VARLO_DBID(oid) "(" oid "::bigint & 2147483647)::integer"

// The sessions of "Conexões" (alias c) whose server process is still the one
// that registered them.
constexpr char kLiveCondition[] =
    "COALESCE(c.\"SPID\", 0) > 0 AND EXISTS (SELECT 1 FROM pg_stat_activity a "
    "WHERE a.pid = c.\"SPID\" AND " VARLO_DBID("a.datid") " = c.\"DBID\" "
    "AND date_trunc('second', a.backend_start::timestamp) = "
    "date_trunc('second', c.\"DataDaInclusão\") "
    "AND upper(a.application_name) = upper(c.\"S_Programa\"))";

// A whole number the database wrote; 0 for NULL read as "".
int ToInt(std::string_view text) { return base::ParseInt(text).value_or(0); }

}  // namespace

std::string ComputerRows::Where() const {
  return unit > 0 ? "upper(\"Computador\") = upper($1) AND \"Unidade\" = $2"
                  : "upper(\"Computador\") = upper($1)";
}

std::vector<Param> ComputerRows::Params() const {
  std::vector<Param> params = {P(name)};
  if (unit > 0) params.push_back(P(unit));
  return params;
}

std::string ComputerRows::NextParam() const { return unit > 0 ? "$3" : "$2"; }

void SessionRegistry::ReadLocalUnit() {
  const Result r = statements_.Run(
      "SELECT COALESCE(\"Unidade\", 0), COALESCE(\"Publicação\", 0) "
      "FROM \"Replicações\" WHERE \"Local\" ORDER BY \"Código\" LIMIT 1");
  login_.local_unit = r.Rows() > 0 ? ToInt(r.Text(0, 0)) : 0;
  publication_ = r.Rows() > 0 ? ToInt(r.Text(0, 1)) : 0;
}

void SessionRegistry::RegisterComputer() {
  const ComputerRows rows = ThisComputer();
  const Result found = statements_.Run(
      "SELECT \"Código\" FROM \"Computadores\" WHERE " + rows.Where() +
          " ORDER BY \"Código\" LIMIT 1",
      rows.Params());
  if (found.Rows() > 0) {
    login_.computer_code = ToInt(found.Text(0, 0));
  } else {
    // A new row's description: the computer's name, after the unit and
    // publication in a replicated database, numbered when taken.
    std::string base;
    if (rows.unit > 0) {
      char unit[16];
      std::snprintf(unit, sizeof unit, "%02d", rows.unit);
      base =
          std::string(unit) + std::to_string(std::abs(publication_) % 10) + "_";
    }
    base += rows.name;
    std::string description = base;
    for (int k = 2;
         statements_
             .Run("SELECT 1 FROM \"Computadores\" WHERE upper(\"Descrição\") "
                  "= upper($1)",
                  {P(description)})
             .Rows() > 0;
         ++k)
      description = base + "." + std::to_string(k);
    const int code = AllocateKey(statements_.conn(), "Computadores", "Código");
    statements_.Run(
        "INSERT INTO \"Computadores\" (\"Código\", \"Descrição\", "
        "\"DataDaInclusão\", \"DataDeEdição\", \"Ativo\", \"Status\", "
        "\"Computador\", \"Unidade\") VALUES ($1, $2, LOCALTIMESTAMP, "
        "LOCALTIMESTAMP, true, 0, $3, $4)",
        {P(code), P(description), P(rows.name),
         rows.unit > 0 ? P(rows.unit) : P(std::nullopt)});
    login_.computer_code = code;
  }
  if (login_.computer_code <= 0)
    throw StartupStepFailed(StartupEnded::Reason::kNotRegistered,
                            kComputerNotRegistered);
}

void SessionRegistry::RegisterConnection(const StartupMessages& show) {
  const int code = AllocateKey(statements_.conn(), "Conexões", "Código");
  statements_.Run(
      "INSERT INTO \"Conexões\" (\"Código\", \"DataDaInclusão\", "
      "\"DataDeEdição\", \"Status\", \"Aplicativo\", \"Usuário\", "
      "\"Computador\", \"S_Computador\", \"S_Programa\", \"S_Usuário\", "
      "\"SPID\", \"DBID\") SELECT $1, COALESCE(date_trunc('milliseconds', "
      "a.backend_start::timestamp), LOCALTIMESTAMP), LOCALTIMESTAMP, 0, 1, "
      "$2, $3, $4, current_setting('application_name'), session_user, "
      "pg_backend_pid(), " VARLO_DBID("d.oid") " FROM pg_database d LEFT "
      "JOIN pg_stat_activity a ON a.pid = pg_backend_pid() WHERE d.datname = "
      "current_database()",
      {P(code), P(login_.code), P(login_.computer_code),
       P(login_.computer_name)});
  statements_.Run(
      "UPDATE \"Conexões\" SET \"SPID\" = 0 WHERE \"SPID\" = pg_backend_pid() "
      "AND \"Código\" <> $1",
      {P(code)});
  if (code <= 0) {
    if (show) show(MessageKind::kError, kConnectionNotRegistered);
    throw StartupEnded(StartupEnded::Reason::kNotRegistered,
                       kConnectionNotRegistered);
  }
  login_.connection_code = code;
}

std::vector<LiveConnection> SessionRegistry::LiveConnections() {
  const Result r = statements_.Run(
      std::string("SELECT c.\"Código\", COALESCE(c.\"Computador\", 0), "
                  "COALESCE(c.\"Usuário\", 0) FROM \"Conexões\" c WHERE ") +
      kLiveCondition);
  std::vector<LiveConnection> live;
  for (int i = 0; i < r.Rows(); ++i)
    live.push_back(
        {ToInt(r.Text(i, 0)), ToInt(r.Text(i, 1)), ToInt(r.Text(i, 2))});
  return live;
}

void SessionRegistry::Close() {
  Connection& conn = statements_.conn();
  try {
    if (login_.connection_code > 0)
      conn.Exec(
          "UPDATE \"Conexões\" SET \"DataDeEdição\" = LOCALTIMESTAMP, "
          "\"DataDaSaída\" = LOCALTIMESTAMP, \"SPID\" = 0 WHERE \"Código\" = "
          "$1",
          {P(login_.connection_code)});
    // Sessions of copies that died are closed by the next clean exit.
    conn.Exec(std::string("UPDATE \"Conexões\" c SET \"DataDeEdição\" = "
                          "LOCALTIMESTAMP, \"DataDaSaída\" = LOCALTIMESTAMP, "
                          "\"SPID\" = 0 WHERE c.\"DataDaSaída\" IS NULL AND "
                          "NOT (") +
              kLiveCondition + ")");
    conn.Exec(std::string("UPDATE \"Conexões\" c SET \"DataDeEdição\" = "
                          "LOCALTIMESTAMP, \"SPID\" = 0 WHERE c.\"SPID\" > 0 "
                          "AND NOT (") +
              kLiveCondition + ")");
  } catch (const SqlError& e) {
    LogLine("Encerramento: as sessões de \"Conexões\" não foram fechadas: " +
            OneLine(e.what()));
  }
}

}  // namespace varlo::db
