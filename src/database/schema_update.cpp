#include "database/schema_update.h"

#include <cctype>
#include <optional>
#include <system_error>

#include "base/counters.h"
#include "base/files.h"
#include "base/log.h"
#include "base/text.h"
#include "database/ad_hoc_role.h"
#include "database/query_helpers.h"
#include "schema/schema_text.h"

namespace varlo::db {
namespace {

constexpr std::string_view kCrLf = "\r\n";

bool IsGoLine(std::string_view line) {
  return base::SameTextNoCase(base::TrimBlanks(line), "GO");
}

// Keeps the server's notices ("already exists, skipping", one per re-run
// object) out of the program log while the script runs.
class QuietNotices {
 public:
  explicit QuietNotices(Connection& conn) : conn_(conn) {
    conn_.Exec("SET client_min_messages = warning");
  }
  ~QuietNotices() {
    try {
      conn_.Exec("RESET client_min_messages");
    } catch (const SqlError&) {
      // A lost connection has no setting left to restore.
    }
  }

 private:
  Connection& conn_;
};

bool RunScript(Connection& conn, std::string_view header,
               const std::filesystem::path& folder,
               const SchemaProgress& progress) {
  std::optional<QuietNotices> quiet;
  try {
    quiet.emplace(conn);
  } catch (const SqlError& e) {
    throw SchemaRunError(e.what(), "");
  }
  const std::vector<std::string> batches = SplitBatches(SchemaScriptLines());
  const int total = static_cast<int>(batches.size());
  std::string errors = std::string(header) + std::string(kCrLf);
  int failed = 0;
  for (int i = 0; i < total; ++i) {
    if (progress) progress(i + 1, total, failed);
    try {
      conn.ExecScript(batches[i]);
    } catch (const SqlError& e) {
      // On a dead connection every further batch would fail the same way;
      // the run stops so that the operator sees the real cause.
      if (e.IsConnectionLoss()) throw SchemaRunError(e.what(), batches[i]);
      ++failed;
      base::SchemaBatchesFailed().Add();
      LogLine("Atualização do banco: lote " + std::to_string(i + 1) + " de " +
              std::to_string(total) + " falhou: " + e.what());
      errors += "\r\n\r\nGO\r\n\r\n";
      errors += batches[i];
    }
  }
  if (progress) progress(total + 1, total, failed);

  const std::filesystem::path error_file = folder / kErrorFileName;
  try {
    if (failed > 0) {
      base::SaveTextToFile(errors, error_file);
    } else {
      std::filesystem::remove(error_file);
    }
  } catch (const std::exception& e) {
    throw SchemaRunError(e.what(), "");
  }
  return failed == 0;
}

}  // namespace

bool IsSchemaCurrent(Connection& conn) {
  // One statement: the mark is created with "-" when missing, so that it
  // exists from the first check on, and the answer is computed from the
  // state before that insert.
  static constexpr std::string_view kSql = R"SQL(
WITH "Marca" AS (
  SELECT "ValorString" FROM "Computadores_Configs"
  WHERE "Computador" = 0 AND "Chave" = $1
), "Nova" AS (
  INSERT INTO "Computadores_Configs"
    ("Computador", "Chave", "DataDeEdição", "Status", "ValorString")
  SELECT 0, $1, LOCALTIMESTAMP, 0, '-'
  WHERE NOT EXISTS (SELECT 1 FROM "Marca")
  RETURNING 1
)
SELECT EXISTS (SELECT 1 FROM "Marca"
               WHERE left("ValorString", 2000) = $2) AS "Atualizado")SQL";
  try {
    const Result r = conn.Exec(kSql, {P(kSchemaVersionKey), P(kSchemaVersion)});
    return r.Rows() == 1 && r.Text(0, 0) == "t";
  } catch (const SqlError& e) {
    if (e.IsConnectionLoss()) throw;
    throw SchemaCheckError(
        "Não foi possível checar a versão do banco de dados na tabela "
        "\"Computadores_Configs\": " +
        std::string(e.what()));
  }
}

void MarkSchemaCurrent(Connection& conn) {
  conn.Exec(R"SQL(
WITH "Alterada" AS (
  UPDATE "Computadores_Configs" SET "ValorString" = $2
  WHERE "Computador" = 0 AND "Chave" = $1
  RETURNING 1
)
INSERT INTO "Computadores_Configs"
  ("Computador", "Chave", "DataDeEdição", "Status", "ValorString")
SELECT 0, $1, LOCALTIMESTAMP, 0, $2
WHERE NOT EXISTS (SELECT 1 FROM "Alterada"))SQL",
            {P(kSchemaVersionKey), P(kSchemaVersion)});
}

void MarkSchemaStale(Connection& conn) {
  conn.Exec(
      "DELETE FROM \"Computadores_Configs\" WHERE \"Computador\" = 0 AND "
      "\"Chave\" = $1",
      {P(kSchemaVersionKey)});
}

const std::vector<std::string>& SchemaScriptLines() {
  static const std::vector<std::string> lines = [] {
    const std::vector<std::string_view> views = base::SplitLines(CarriedScriptText());
    return std::vector<std::string>(views.begin(), views.end());
  }();
  return lines;
}

std::vector<std::string> SplitBatches(const std::vector<std::string>& lines) {
  std::vector<std::string> batches;
  std::string pending;
  for (const std::string& line : lines) {
    if (IsGoLine(line)) {
      batches.push_back(std::move(pending));
      pending.clear();
    } else {
      pending += line;
      pending += kCrLf;
    }
  }
  return batches;
}

bool RunUpdateScript(Connection& conn, const std::filesystem::path& folder,
                     const SchemaProgress& progress) {
  return RunScript(conn, "-- ERROS NA ATUALIZAÇÃO", folder, progress);
}

bool RunCreationScript(Connection& conn, const std::filesystem::path& folder,
                       const SchemaProgress& progress) {
  return RunScript(conn, "-- ERROS NA CRIAÇÃO", folder, progress);
}

bool RunSchemaUpdate(Connection& conn, const std::filesystem::path& folder,
                     const SchemaProgress& progress) {
  if (!RunUpdateScript(conn, folder, progress) &&
      !RunCreationScript(conn, folder, progress)) {
    return false;
  }
  MarkSchemaCurrent(conn);
  // The run may have made views anew, without the ad-hoc role's rights.
  try {
    const AdHocRoleResult role = PrepareAdHocRole(conn, folder);
    if (!role.ready()) LogLine(role.problem);
  } catch (const SqlError& e) {
    throw SchemaRunError(e.what(), "");
  }
  return true;
}

SchemaProgress LogSchemaProgress() {
  return [last_tenth = -1](int batch, int total, int failed) mutable {
    if (batch > total) {
      LogLine("Atualização do banco concluída: " + std::to_string(total) +
              " lotes, " + std::to_string(failed) + " com erro.");
      return;
    }
    const int tenth = total > 0 ? (batch - 1) * 10 / total : 0;
    if (tenth == last_tenth) return;
    last_tenth = tenth;
    LogLine("Atualização do banco: lote " + std::to_string(batch) + " de " +
            std::to_string(total));
  };
}

SchemaStartup DecideSchemaAtStartup(Connection& conn,
                                    const std::filesystem::path& folder,
                                    const SchemaStartupHooks& hooks) {
  const auto in_turn = [&hooks](const std::function<void()>& fn) {
    if (hooks.run_in_turn) {
      hooks.run_in_turn(fn);
    } else {
      fn();
    }
  };
  bool current = false;
  in_turn([&] { current = IsSchemaCurrent(conn); });
  if (current) return SchemaStartup::kGoOn;
  if (!hooks.ask(kAskUpdateText)) return SchemaStartup::kGoOn;
  try {
    bool updated = false;
    in_turn([&] { updated = RunSchemaUpdate(conn, folder, hooks.progress); });
    if (updated) return SchemaStartup::kGoOn;
    const std::filesystem::path errors = folder / kErrorFileName;
    std::error_code ec;
    if (std::filesystem::exists(errors, ec) && hooks.open_file)
      hooks.open_file(errors);
    return hooks.ask(kUpdateFailedText) ? SchemaStartup::kStopStartup
                                        : SchemaStartup::kTerminate;
  } catch (const SchemaRunError& e) {
    return hooks.ask(SchemaRunErrorText(e.what(), e.batch_text()))
               ? SchemaStartup::kGoOn
               : SchemaStartup::kTerminate;
  } catch (const std::exception& e) {
    // The mark could not be written after a good run, or the operator's
    // file could not be opened: the operator decides as for a failed run.
    return hooks.ask(SchemaRunErrorText(e.what(), ""))
               ? SchemaStartup::kGoOn
               : SchemaStartup::kTerminate;
  }
}

std::string SchemaRunErrorText(std::string_view message,
                               std::string_view batch_text) {
  std::string text(kUpdateFailedText);
  text += "\r\n###ERRO:###\r\n";
  text += message;
  text += kCrLf;
  text += batch_text;
  return text;
}

std::filesystem::path WriteSchemaScriptFile(
    const std::filesystem::path& folder) {
  std::string text;
  for (const std::string& line : SchemaScriptLines()) {
    text += line;
    text += kCrLf;
  }
  const std::filesystem::path path = folder / kScriptFileName;
  base::SaveTextToFile(text, path);
  return path;
}

const std::vector<ChangeNote>& ChangeNotes() {
  static const std::vector<ChangeNote> notes = [] {
    std::vector<ChangeNote> list;
    for (std::string_view line : base::SplitLines(CarriedChangeNotesText())) {
      if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
        list.push_back({std::string(line.substr(1, line.size() - 2)), ""});
      } else if (!list.empty()) {
        list.back().text += line;
        list.back().text += kCrLf;
      }
    }
    return list;
  }();
  return notes;
}

std::string ChangeNotesText() {
  const std::vector<ChangeNote>& notes = ChangeNotes();
  std::string text;
  for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
    text += "VERSÃO: " + base::UpperAscii(it->version) + "\r\n\r\n";
    text += base::TrimBlanks(it->text);
    text += "\r\n\r\n" + std::string(80, '-') + "\r\n\r\n\r\n";
  }
  return text;
}

std::filesystem::path WriteChangeNotesFile(
    const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / kChangeNotesFileName;
  base::SaveTextToFile(ChangeNotesText(), path);
  return path;
}

}  // namespace varlo::db
