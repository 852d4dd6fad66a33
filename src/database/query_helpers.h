// The query helpers: one value read from a query, identifiers quoted for
// the few statements whose object names are not fixed, and the connection
// string a ConnectionString setting stands for.
//
// Plain functions without state of their own; each uses the connection it is
// given, which is not thread-safe. Texts are UTF-8.
#ifndef VARLO_DATABASE_QUERY_HELPERS_H_
#define VARLO_DATABASE_QUERY_HELPERS_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/variant.h"
#include "database/pg.h"

namespace varlo::db {

using base::Variant;

// Runs `sql` with `params` on `conn`; when it answers at least one row, stores
// into *value the first row's column named `field` (the first column when
// `field` is empty): integers as int or long long, floating and numeric
// values as double, booleans as bool, NULL as the empty value, anything else
// as its text. Every error (and a missing column) is swallowed and leaves
// *value as it was.
void QueryValue(Connection& conn, std::string_view sql, std::string_view field,
                Variant* value, const std::vector<Param>& params = {});

// The name of a database object double-quoted for SQL, inner double quotes
// doubled: "Conexões" becomes "\"Conexões\"".
std::string QuoteIdentifier(std::string_view name);

// The libpq connection string that a ConnectionString setting stands for:
// the value itself, or, for "FILE NAME=<path>" (the prefix compared without
// regard to case), the first line of that file that is neither blank, a
// "[section]" line nor a ";" comment, trimmed. A relative path is taken from
// the program folder. Throws std::runtime_error naming the path when the file
// cannot be read or holds no such line, and (without quoting it) when the
// string is not in libpq's form.
std::string ResolveConnectionString(std::string_view setting);

}  // namespace varlo::db

#endif  // VARLO_DATABASE_QUERY_HELPERS_H_
