// How a request's document is compared with the documents of the command
// table: lower-casing, exact comparison, file suffixes and routes.
//
// Pure functions; thread-safe.
#ifndef VARLO_COMMAND_TABLE_DOCUMENT_MATCH_H_
#define VARLO_COMMAND_TABLE_DOCUMENT_MATCH_H_

#include <string_view>

namespace varlo::command_table {

// True when the lower-cased document, with blanks trimmed at both ends, has
// at least 4 characters and ends in `suffix` (".png", ".jpg").
bool HasTrimmedSuffix(std::string_view lower_document, std::string_view suffix);

// True when the lower-cased document, untrimmed, ends in `suffix` (".sql").
bool HasSuffix(std::string_view lower_document, std::string_view suffix);

// The route comparison: both texts lower-cased and every backslash made "/";
// when both are then non-empty, each loses one leading "/" and then one
// trailing "/"; the results must be equal. So "/Reservas/Listar/" and
// "reservas\listar" are the route "/reservas/listar".
bool SameRoute(std::string_view a, std::string_view b);

}  // namespace varlo::command_table

#endif  // VARLO_COMMAND_TABLE_DOCUMENT_MATCH_H_
