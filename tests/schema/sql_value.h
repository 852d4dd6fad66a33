// One value of a query as text, for the tests of the schema objects.
#ifndef VARLO_TESTS_SCHEMA_SQL_VALUE_H_
#define VARLO_TESTS_SCHEMA_SQL_VALUE_H_

#include <string>
#include <vector>

#include "database/pg.h"

namespace varlo::testing {

// The first column of the first row as text; "NULL" for NULL, "<no row>"
// when the query answers no row.
inline std::string SqlValue(db::Connection& conn, const std::string& sql,
                            const std::vector<db::Param>& params = {}) {
  const db::Result r = conn.Exec(sql, params);
  if (r.Rows() == 0) return "<no row>";
  return r.IsNull(0, 0) ? "NULL" : std::string(r.Text(0, 0));
}

}  // namespace varlo::testing

#endif  // VARLO_TESTS_SCHEMA_SQL_VALUE_H_
