// Many values in one bound parameter: a PostgreSQL array literal of texts,
// which a statement casts to text[] and reads with unnest(). A pack of any
// size then travels in a fixed number of parameters.
//
// Pure function; thread-safe.
#ifndef VARLO_ORDERS_TEXT_ARRAY_H_
#define VARLO_ORDERS_TEXT_ARRAY_H_

#include <string>
#include <vector>

#include "database/pg.h"

namespace varlo::orders {

// `values` as an array literal: every element double-quoted with its double
// quotes and backslashes escaped, std::nullopt elements as NULL
// ({"a","b \"c\"",NULL}). REQUIRES: no value holds a NUL byte (a bound
// parameter ends at the first one).
std::string TextArrayLiteral(const std::vector<db::Param>& values);

}  // namespace varlo::orders

#endif  // VARLO_ORDERS_TEXT_ARRAY_H_
