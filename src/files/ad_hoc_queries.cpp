#include "files/ad_hoc_queries.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <new>
#include <optional>

#include "base/files.h"
#include "base/log.h"
#include "base/text.h"
#include "command/result_rows.h"
#include "database/pg.h"
#include "database/read_only_query.h"
#include "encoding/answer_shapes.h"
#include "encoding/cp1252.h"
#include "encoding/dataset_json.h"
#include "encoding/utf8.h"
#include "encoding/value_text.h"
#include "files/safe_path.h"

namespace varlo::files {
namespace {

constexpr std::string_view kConsultaSql = "ConsultaSQL_DataSet";

constexpr std::array<std::string_view, 13> kRefusedWords = {
    "update ", "insert ",     "delete ",    " into ", "create ",
    "alter ",  "drop ",       "sysobjects", "syscolumns", "exec ",
    "sp_",     "xp_",         "dbcc"};

constexpr std::array<std::string_view, 7> kNeutralisedWords = {
    "INSERT ", "UPDATE ", "DELETE ", "CREATE ", "ALTER ", "DROP ", "DBCC "};

// The connection `ctx` gives a text the program did not write: the
// request's own unless that is the main connection. Null, noted in the
// program log for `what`, when there is none.
db::Connection* AdHocConnection(const command::CommandContext& ctx,
                                std::string_view what) {
  if (ctx.conn != nullptr && !ctx.main_connection) return ctx.conn;
  LogLine(std::string(what) +
          (ctx.main_connection ? ": recusada na conexão principal do programa"
                               : ": sem conexão de consultas avulsas"));
  return nullptr;
}

// What is left of the request's time, at most the ad-hoc time-out.
std::chrono::milliseconds TimeLeft(const command::CommandContext& ctx) {
  if (!ctx.deadline) return db::kAdHocTimeout;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      *ctx.deadline - std::chrono::steady_clock::now());
  return std::min(left, db::kAdHocTimeout);
}

// What the answer of an SQL text that ran holds after its rows.
constexpr std::string_view kRowsStatus = ",\"Status\":\"1\"";

// Runs `sql` read-only and writes its rows into `writer` as they arrive, so
// that the whole result is never held beside its text. False when the text
// gives no rows at all (not even an empty set of columns). An answer too
// large to encode leaves `writer` without rows. Throws db::SqlError.
bool RunEncoded(db::Connection& conn, const std::string& sql,
                std::chrono::milliseconds timeout,
                encoding::ListEnvelopeWriter& writer) {
  try {
    return db::RunReadOnlyRows(
               conn, sql,
               [&writer](const db::Result& row) {
                 writer.Add(command::ResultRows(row));
               },
               timeout)
               .Columns() > 0;
  } catch (const std::bad_alloc&) {
    writer = encoding::ListEnvelopeWriter(writer.name());
    return true;
  }
}

}  // namespace

std::string Utf8ToAnsiText(std::string_view utf8) {
  if (!encoding::IsValidUtf8(utf8)) return std::string();
  return encoding::FitWindows1252(utf8);
}

bool HasRefusedWord(std::string_view sql) {
  std::string check = base::LowerAscii(sql);
  for (char& c : check)
    if (c == '\r' || c == '\n') c = ' ';
  for (std::string_view word : kRefusedWords)
    if (check.find(word) != std::string::npos) return true;
  return false;
}

std::string NeutraliseWords(std::string_view text) {
  std::string out(text);
  for (std::string_view word : kNeutralisedWords)
    out = base::ReplaceText(out, word, "--" + std::string(word));
  return out;
}

bool IsDataSetName(std::string_view name) {
  if (name.empty() || (name.front() >= '0' && name.front() <= '9'))
    return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

void RunStoredQuery(command::CommandContext& ctx, const std::string& document,
                    const command::ParameterList& parameters,
                    command::Answer& answer) {
  std::string name;
  if (!parameters.empty()) {
    std::string value(parameters.Value(1));
    for (char& c : value)
      if (c == ' ') c = '_';
    name = base::TrimBlanks(value);
    if (!name.empty() && !IsDataSetName(name)) return;
  }
  if (name.empty()) name = kConsultaSql;
  const std::string lower = base::LowerAscii(document);
  if (lower.empty()) return;
  const std::optional<std::filesystem::path> file = FileInside(
      std::filesystem::current_path(), std::string_view(lower).substr(1));
  if (!file) return;
  const std::string sql = NeutraliseWords(base::LoadTextFile(*file));
  answer.SetText(encoding::EmptyListEnvelope(name));
  db::Connection* conn =
      AdHocConnection(ctx, "Consulta em arquivo " + file->string());
  if (conn == nullptr) return;
  try {
    encoding::ListEnvelopeWriter writer(name);
    RunEncoded(*conn, sql, TimeLeft(ctx), writer);
    if (writer.count() > 0) answer.SetBytes(writer.Finish());
  } catch (const db::SqlError& e) {
    LogLine("Consulta em arquivo " + file->string() +
            ": falhou: " + OneLine(e.what()));
  }
}

void RunSqlText(command::CommandContext& ctx, const std::string& item,
                command::Answer& answer) {
  const std::string sql = Utf8ToAnsiText(item);
  if (HasRefusedWord(sql)) {
    answer.SetText(encoding::SqlConsoleEnvelope("3",
                                                "Nenhum registro foi alterado..."));
    return;
  }
  answer.SetText(encoding::SqlConsoleEnvelope("2"));
  db::Connection* conn = AdHocConnection(ctx, "Consulta SQL");
  if (conn == nullptr) return;
  answer.SetText(encoding::SqlConsoleEnvelope("0"));
  try {
    encoding::ListEnvelopeWriter writer(kConsultaSql);
    // A statement that gives no rows at all (not even an empty set of
    // columns) is no query.
    if (!RunEncoded(*conn, sql, TimeLeft(ctx), writer)) {
      LogLine("Consulta SQL: o texto não dá linhas");
      answer.SetText(encoding::SqlConsoleEnvelope("2"));
      return;
    }
    answer.SetBytes(writer.Finish(kRowsStatus));
  } catch (const db::SqlError& e) {
    LogLine("Consulta SQL: falhou: " + OneLine(e.what()));
    answer.SetText(encoding::SqlConsoleEnvelope("2"));
  }
}

}  // namespace varlo::files
