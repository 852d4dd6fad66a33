// The schema maintenance commands of the operator console, in the menu
// "&Atualização": "&Forçar Atualização", "&Banco Atualizado?", "Banco
// Desatualizado?" and "&Exibir Script de Atualização"; and the change notes
// button "Correções". The commands that touch the database run in the
// request order (the console's run_in_turn), so a run waits for the request
// in progress and holds the following ones until it ends.
//
// Files (erros.txt, SCRIPTATUALIZACAO.TXT, Correcoes.txt) go to the current
// folder.
//
// Thread-safety: the hooks are called on the console's thread or, for the
// database commands, inside the request order.
#ifndef VARLO_CONSOLE_SCHEMA_COMMANDS_H_
#define VARLO_CONSOLE_SCHEMA_COMMANDS_H_

#include <functional>
#include <string>

#include "console/console.h"
#include "database/pg.h"

namespace varlo::console {

struct SchemaCommandHooks {
  // The program's database connection; null when there is none.
  std::function<db::Connection*()> connection{};
  // Opens a file with the desktop's default program (or names it in the log
  // when there is no desktop).
  std::function<void(const std::string&)> open_with_shell{};
  // Ends the program cleanly (returns at once).
  std::function<void()> request_exit{};
};

// Registers the four commands of "&Atualização", in the menu's order.
// "&Forçar Atualização" runs the update at once (update script, creation
// script when it failed, version mark), showing its progress in the message
// list; it answers "Concluído!", or, when both runs failed, opens erros.txt
// and asks kUpdateFailedText (no ends the program); an error that stops a
// run asks the same with the error and the batch that was running.
void RegisterSchemaCommands(Console& console, SchemaCommandHooks hooks);

// Registers the "Correções" button: writes Correcoes.txt, opens it, and
// shows the notes in the console.
void RegisterChangeNotesCommand(
    Console& console, std::function<void(const std::string&)> open_with_shell);

}  // namespace varlo::console

#endif  // VARLO_CONSOLE_SCHEMA_COMMANDS_H_
