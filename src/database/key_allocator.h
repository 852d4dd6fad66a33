// Codes for tables whose key has no identity: each code is reserved in
// "Seqüências" ("Tabela", "Tipo" 'S', "ID", "DataHora") before use, so two
// programs allocating at once never get the same code.
#ifndef VARLO_DATABASE_KEY_ALLOCATOR_H_
#define VARLO_DATABASE_KEY_ALLOCATOR_H_

#include <limits>
#include <string_view>

#include "database/pg.h"

namespace varlo::db {

// Reserves and returns a free code for `table` (its key column `key_column`)
// in [low, high): one above the highest code reserved for the table in that
// range (low when none); a code already reserved, or already used in the
// table, is skipped. When the range is used up, the table's reservations are
// forgotten and the search starts again from low; when it is used up a
// second time, throws std::runtime_error
//   "Desculpe, a seqüência máxima para a tabela '<table>' foi alcançada, não
//   é possível continuar."
// Throws SqlError on other database failures.
// REQUIRES: `table` and `key_column` are names of this program, not input;
// no transaction is open on `conn` (a refused reservation would abort it).
int AllocateKey(Connection& conn, std::string_view table,
                std::string_view key_column, int low = 1,
                int high = std::numeric_limits<int>::max());

}  // namespace varlo::db

#endif  // VARLO_DATABASE_KEY_ALLOCATOR_H_
