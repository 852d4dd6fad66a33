#include "console/schema_commands.h"

#include <filesystem>
#include <stdexcept>
#include <utility>

#include "database/schema_update.h"

namespace varlo::console {
namespace {

constexpr char kGroup[] = "&Atualização";

db::Connection& RequireConnection(const SchemaCommandHooks& hooks) {
  db::Connection* conn = hooks.connection ? hooks.connection() : nullptr;
  if (conn == nullptr)
    throw std::runtime_error("Sem conexão com o banco de dados.");
  return *conn;
}

void Open(const std::function<void(const std::string&)>& open_with_shell,
          const std::filesystem::path& file) {
  std::error_code ec;
  if (open_with_shell && std::filesystem::exists(file, ec))
    open_with_shell(file.string());
}

// "&Forçar Atualização": the failures are put to the operator as questions,
// answered later on the page; "Não" ends the program.
std::string ForceUpdate(Console& console, const SchemaCommandHooks& hooks) {
  db::Connection& conn = RequireConnection(hooks);
  const std::filesystem::path folder = std::filesystem::current_path();
  auto open_anyway = [exit = hooks.request_exit](bool yes) {
    if (!yes && exit) exit();
  };
  try {
    if (db::RunSchemaUpdate(conn, folder, db::LogSchemaProgress()))
      return std::string(db::kUpdateDoneText);
    Open(hooks.open_with_shell, folder / db::kErrorFileName);
    console.Ask(std::string(db::kUpdateFailedText), open_anyway);
  } catch (const db::SchemaRunError& e) {
    console.Ask(db::SchemaRunErrorText(e.what(), e.batch_text()), open_anyway);
  } catch (const std::exception& e) {
    console.Ask(db::SchemaRunErrorText(e.what(), ""), open_anyway);
  }
  return "";
}

}  // namespace

void RegisterSchemaCommands(Console& console, SchemaCommandHooks hooks) {
  console.AddCommand({
      .id = "forcar-atualizacao",
      .caption = "&Forçar Atualização",
      .handler = [&console,
                  hooks](const Fields&) { return ForceUpdate(console, hooks); },
      .uses_database = true,
      .group = kGroup,
  });
  console.AddCommand({
      .id = "banco-atualizado",
      .caption = "&Banco Atualizado?",
      .confirm_text = std::string(db::kAskMarkCurrentText),
      .handler =
          [hooks](const Fields&) {
            db::MarkSchemaCurrent(RequireConnection(hooks));
            return std::string();
          },
      .uses_database = true,
      .group = kGroup,
  });
  console.AddCommand({
      .id = "banco-desatualizado",
      .caption = "Banco Desatualizado?",
      .confirm_text = std::string(db::kAskMarkStaleText),
      .handler =
          [hooks](const Fields&) {
            db::MarkSchemaStale(RequireConnection(hooks));
            return std::string();
          },
      .uses_database = true,
      .group = kGroup,
  });
  console.AddCommand({
      .id = "exibir-script-atualizacao",
      .caption = "&Exibir Script de Atualização",
      .handler =
          [open = hooks.open_with_shell](const Fields&) {
            Open(open,
                 db::WriteSchemaScriptFile(std::filesystem::current_path()));
            return std::string();
          },
      .group = kGroup,
  });
}

void RegisterChangeNotesCommand(
    Console& console, std::function<void(const std::string&)> open_with_shell) {
  console.AddCommand({
      .id = "correcoes",
      .caption = "Correções",
      .handler =
          [open = std::move(open_with_shell)](const Fields&) {
            Open(open,
                 db::WriteChangeNotesFile(std::filesystem::current_path()));
            return db::ChangeNotesText();
          },
  });
}

}  // namespace varlo::console
