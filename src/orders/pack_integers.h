// Integer members of a pack record read the way the point-of-sale engine
// reads a text it is given for an integer: a JSON number as the pack reader
// reads it (nearest integer), a text through the database's integer
// conversion ("fn_PALM_Int" of the schema script): blanks around the
// number ignored, a blank text 0, anything else refused. So a handheld that
// leaves a member blank sends 0, in every pack.
//
// Not thread-safe: runs on the request's connection.
#ifndef VARLO_ORDERS_PACK_INTEGERS_H_
#define VARLO_ORDERS_PACK_INTEGERS_H_

#include <span>
#include <string_view>
#include <vector>

#include "database/pg.h"
#include "encoding/json_value.h"

namespace varlo::orders {

struct IntegerMember {
  enum class WhenAbsent {
    kFails,  // a missing member fails the read (encoding::JsonError)
    kZero,   // a missing or null member is 0
  };
  const encoding::JsonValue& record;
  std::string_view name;
  WhenAbsent absent = WhenAbsent::kFails;
};

// The values of `members`, in their order. Texts are converted by one
// statement for the whole call (none when there is no text). Throws
// encoding::JsonError for a member missing (kFails) or of another kind
// (boolean, array, object; null with kFails) and for a number out of the
// integer range, and db::SqlError when the database refuses a text (not an
// integer, or out of range) or cannot be reached.
std::vector<int> PackIntegers(db::Connection& conn,
                              std::span<const IntegerMember> members);

// One member.
int PackInteger(db::Connection& conn, const IntegerMember& member);

}  // namespace varlo::orders

#endif  // VARLO_ORDERS_PACK_INTEGERS_H_
