// The server's start-up settings kept in the database: the local unit and
// the price list copied from System.ini into "tb_PALM_Parametro", the
// support files written next to the program when missing, and the check for
// the point-of-sale price function.
//
// Each function runs on the connection it is given and must not overlap
// another user of it (start-up runs them before the HTTP server is active).
#ifndef VARLO_DATABASE_PARAMETERS_H_
#define VARLO_DATABASE_PARAMETERS_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "database/pg.h"

namespace varlo::db {

// System.ini section and keys of the settings, and the key's sentinel that
// tells an absent price list key from an empty one.
inline constexpr std::string_view kRemoteSection = "ConexoesRemotas";
inline constexpr std::string_view kUnitKey = "Unidade";
inline constexpr std::string_view kPriceListKey = "PrecoNome";

// The settings as seeded.
struct SeededParameters {
  std::string unidade;     // trimmed; "1" when System.ini had none
  std::string preco_nome;  // trimmed; "" when System.ini had none
  // False when the database rows could not be written (for example the
  // database has no "tb_PALM_Parametro"); the reason went to the log.
  bool stored = false;
};

// Reads "Unidade" and "PrecoNome" of section "ConexoesRemotas" of `ini_file`
// (System.ini in the program folder), writing "Unidade=1" and an empty
// "PrecoNome=" into the file when the keys are missing, and stores both
// values in the "Unidade" and "PrecoNome" rows of "tb_PALM_Parametro"
// (creating the rows when missing). Also stores the program's default
// scramble key as "ChaveCriptografia", which the database's password
// functions use. Never throws: a failure is logged and start-up goes on.
SeededParameters SeedParameters(Connection& conn,
                                const std::filesystem::path& ini_file);

// A support file that could not be written.
struct SupportFileError {
  std::string name;     // the file name
  std::string message;  // "Erro ao tentar criar o arquivo \"<name>\"."
  std::string text;     // the file's content, to show the operator instead
};

// Writes each carried support file ("vw_PALM_Cg_Produtos.sql") into
// `folder` (the current folder) when no file of that name, letter case
// ignored, is there; an existing file, edited by the operator, is kept.
// Stops at the first file that cannot be written and returns its error;
// std::nullopt when all are in place.
std::optional<SupportFileError> WriteSupportFiles(
    const std::filesystem::path& folder);

// Asks the database whether the point-of-sale price function
// "fn_GetPrecoDeVenda" exists and sets base::PriceFunctionAvailable() (see
// process_flags.h) to the answer; a failing query sets it false. Returns the
// value set. Never throws.
bool CheckPriceFunctionAvailable(Connection& conn);

}  // namespace varlo::db

#endif  // VARLO_DATABASE_PARAMETERS_H_
