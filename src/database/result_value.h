// One value read from a query's result: present or not (no such row, or
// NULL), as text or as a whole number. A value that must be there and is not,
// or a number column that holds something else, fails with a message naming
// the column and the row.
//
// Plain functions over a Result; thread-safe as far as the Result is.
#ifndef VARLO_DATABASE_RESULT_VALUE_H_
#define VARLO_DATABASE_RESULT_VALUE_H_

#include <optional>
#include <string_view>

#include "database/pg.h"

namespace varlo::db {

// The value at `row`, `column` as the server sent it; no value when the
// result has no such row or the value is NULL. The view lives as long as `r`.
// REQUIRES: 0 <= column < r.Columns().
std::optional<std::string_view> OptionalText(const Result& r, int row = 0,
                                             int column = 0);

// The value at `row`, `column` as a whole number; no value when the result
// has no such row or the value is NULL. Throws std::runtime_error when the
// value is there but is not a whole number in range.
std::optional<long long> OptionalInteger(const Result& r, int row = 0,
                                         int column = 0);
std::optional<int> OptionalInt(const Result& r, int row = 0, int column = 0);

// As OptionalInteger and OptionalInt for a value the statement always gives:
// a missing row or a NULL throws std::runtime_error as well.
long long IntegerValue(const Result& r, int row = 0, int column = 0);
int IntValue(const Result& r, int row = 0, int column = 0);

}  // namespace varlo::db

#endif  // VARLO_DATABASE_RESULT_VALUE_H_
