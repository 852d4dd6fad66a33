// The protocol reference: every command of the table, in the order the rows
// are tried, with its documents, the items it reads and how, the item the
// request log masks, what it answers and whether it reads or writes. Built
// from the rows themselves, so it cannot drift from what the server does;
// "varlo-webserver --commands" prints it and docs/commands.md is a copy.
//
// Pure function; thread-safe.
#ifndef VARLO_COMMAND_TABLE_COMMAND_REFERENCE_H_
#define VARLO_COMMAND_TABLE_COMMAND_REFERENCE_H_

#include <string>
#include <vector>

#include "command_table/command_table.h"

namespace varlo::command_table {

// The reference of `table` as a Markdown document.
std::string CommandReference(
    const std::vector<CommandRow>& table = CommandTable());

}  // namespace varlo::command_table

#endif  // VARLO_COMMAND_TABLE_COMMAND_REFERENCE_H_
