// Reading the database without a dedicated command: stored query files
// (documents ending in ".sql", run from the current folder) and an SQL text
// sent in the request ("/consulta_sql.asp").
//
// These texts are not the program's own: each runs with
// db::RunReadOnly (database/read_only_query.h), behind the word rules below,
// on the connection of the ad-hoc lane (a role that can only read), so no
// text can change data or hold the server, whatever words it hides. They
// never run on the program's main connection: a request that has no other
// answers as for a database error.
//
// Operations run in the request order (see command/command_context.h); each
// uses only its request's context.
#ifndef VARLO_FILES_AD_HOC_QUERIES_H_
#define VARLO_FILES_AD_HOC_QUERIES_H_

#include <string>
#include <string_view>

#include "command/answer.h"
#include "command/command_context.h"
#include "command/parameter_list.h"

namespace varlo::files {

// The text of `utf8` as the Windows ANSI code page holds it, still as UTF-8:
// characters Windows-1252 lacks become "?". A text that is not well-formed
// UTF-8 gives the empty text.
std::string Utf8ToAnsiText(std::string_view utf8);

// True when the SQL text, line breaks made blanks and lower-cased, holds one
// of the refused words: "update ", "insert ", "delete ", " into ",
// "create ", "alter ", "drop ", "sysobjects", "syscolumns", "exec ", "sp_",
// "xp_", "dbcc".
bool HasRefusedWord(std::string_view sql);

// `text` with "INSERT ", "UPDATE ", "DELETE ", "CREATE ", "ALTER ", "DROP "
// and "DBCC " (any case) each turned into a comment to the end of its line
// ("--DELETE ").
std::string NeutraliseWords(std::string_view text);

// True when `name` is usable as a dataset name: letters a to z (either
// case), digits and "_", not starting with a digit, not empty.
bool IsDataSetName(std::string_view name);

// "/<path>.sql[?nome=<dataset name>]": runs the query file that the
// document, lower-cased and without its leading "/", names in the current
// folder (found without regard to case; nothing outside that folder), after
// NeutraliseWords. The dataset name is value 1 with blanks made "_",
// trimmed; without parameters it is "ConsultaSQL_DataSet". The answer is
// the list envelope of the rows, or the empty list envelope when there are
// none, when the query fails or runs out of time, and when the request has
// no connection for it (each noted in the program log). A missing file or an
// unusable name leaves the answer untouched (the status page) and runs
// nothing. Throws std::runtime_error when the file exists but cannot be
// read.
void RunStoredQuery(command::CommandContext& ctx, const std::string& document,
                    const command::ParameterList& parameters,
                    command::Answer& answer);

// "/consulta_sql.asp?<sql text>": `item` is the whole first piece of the
// query. A text with a refused word answers Status "3" with "Nenhum
// registro foi alterado..."; a text that fails (a write, a time-out, a
// statement that gives no rows) or that has no connection to run on
// answers Status "2" (noted in the program log); one that runs answers the
// list envelope of its rows named "ConsultaSQL_DataSet" with ,"Status":"1"
// before its final "}".
void RunSqlText(command::CommandContext& ctx, const std::string& item,
                command::Answer& answer);

}  // namespace varlo::files

#endif  // VARLO_FILES_AD_HOC_QUERIES_H_
