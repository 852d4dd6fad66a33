/*
 * Seeds start-up parameters and support files. SeedParameters reads the unit and price list name
 * from System.ini, writing missing keys back with defaults, and then upserts both names, plus the
 * default scramble key, into "tb_PALM_Parametro" inside one transaction. Failures on either side
 * are logged and reported through the result, never thrown. WriteSupportFiles writes each carried
 * file missing from the folder, stopping at the first failure. CheckPriceFunctionAvailable records
 * process-wide whether "fn_GetPrecoDeVenda" exists.
 */
#include "database/parameters.h"

#include <exception>

#include "base/files.h"
#include "base/ini_file.h"
#include "base/log.h"
#include "base/process_flags.h"
#include "base/scramble.h"
#include "base/text.h"
#include "database/query_helpers.h"
#include "schema/schema_text.h"

namespace varlo::db {
namespace {

// Read as the default of the price list key, it says the key is absent.
constexpr std::string_view kAbsentSentinel = "XDAXDAXDA";

std::string ReadText(const std::filesystem::path& ini, std::string_view key,
                     std::string_view default_value) {
  return std::get<std::string>(
      base::ReadIniValue(ini, kRemoteSection, key, std::string(default_value)));
}

// The settings from System.ini; missing keys are written with their
// defaults so that the operator finds them in the file.
void ReadSettings(const std::filesystem::path& ini, SeededParameters* out) {
  // A blank or missing unit is written as "1" before it is read back.
  if (ReadText(ini, kUnitKey, "").empty())
    base::WriteIniValue(ini, kRemoteSection, kUnitKey, std::string("1"));
  out->unidade = std::string(base::TrimBlanks(ReadText(ini, kUnitKey, "1")));
  // Only an absent price list key is written, as empty. A key that is present but empty is left as
  // it is.
  if (ReadText(ini, kPriceListKey, kAbsentSentinel) == kAbsentSentinel)
    base::WriteIniValue(ini, kRemoteSection, kPriceListKey, std::string());
  out->preco_nome = std::string(base::TrimBlanks(ReadText(ini, kPriceListKey, "")));
}

void SetParameter(Connection& conn, std::string_view name,
                  std::string_view value) {
  // Updates the row by name and inserts it only when the update touched no row, so each name ends
  // up stored with the new value.
  conn.Exec(R"SQL(
WITH "Alterado" AS (
  UPDATE "tb_PALM_Parametro" SET "Valor" = $2 WHERE "Nome" = $1 RETURNING 1
)
INSERT INTO "tb_PALM_Parametro" ("Nome", "Valor")
SELECT $1, $2 WHERE NOT EXISTS (SELECT 1 FROM "Alterado"))SQL",
            {P(name), P(value)});
}

}  // namespace

SeededParameters SeedParameters(Connection& conn,
                                const std::filesystem::path& ini_file) {
  SeededParameters seeded;
  // The unit starts at "1", so a System.ini failure still seeds "1" and an empty price list name.
  seeded.unidade = "1";
  try {
    ReadSettings(ini_file, &seeded);
  } catch (const std::exception& e) {
    LogLine("Parâmetros: não foi possível ler ou gravar " + ini_file.string() +
            ": " + e.what());
  }
  try {
    Transaction transaction(conn);
    SetParameter(conn, kUnitKey, seeded.unidade);
    SetParameter(conn, kPriceListKey, seeded.preco_nome);
    SetParameter(conn, "ChaveCriptografia", base::DefaultScrambleKey());
    transaction.Commit();
    // The stored flag is set only after Commit returns.
    seeded.stored = true;
  } catch (const std::exception& e) {
    LogLine(std::string("Parâmetros não gravados no banco: ") + e.what());
  }
  return seeded;
}

std::optional<SupportFileError> WriteSupportFiles(
    const std::filesystem::path& folder) {
  for (const CarriedFile& file : CarriedSupportFiles()) {
    std::error_code ec;
    // A file already present, whatever the case of its name, is left alone.
    if (std::filesystem::exists(base::FileInFolderNoCase(folder, file.name), ec))
      continue;
    try {
      base::SaveTextToFile(file.text, folder / file.name);
    } catch (const std::exception& e) {
      LogLine(e.what());
      // The first file that cannot be saved stops the loop. Files written before it stay, and its
      // name, message and text are returned.
      return SupportFileError{.name = std::string(file.name),
                              .message = "Erro ao tentar criar o arquivo \"" +
                                         std::string(file.name) + "\".",
                              .text = std::string(file.text)};
    }
  }
  return std::nullopt;
}

bool CheckPriceFunctionAvailable(Connection& conn) {
  Variant answer;
  // The function name is compared without case across all schemas.
  QueryValue(conn,
             "SELECT CASE WHEN EXISTS (SELECT 1 FROM pg_proc "
             "WHERE lower(proname) = lower('fn_GetPrecoDeVenda')) "
             "THEN '1' ELSE '0' END AS \"Existe\"",
             "Existe", &answer);
  const std::string* text = std::get_if<std::string>(&answer);
  // Anything but the text "1", including no answer, counts as unavailable.
  const bool available = text != nullptr && *text == "1";
  base::SetPriceFunctionAvailable(available);
  return available;
}

}  // namespace varlo::db
