#include "orders/pack_integers.h"

#include <string>

#include "database/result_value.h"
#include "encoding/json_pack.h"
#include "encoding/json_writer.h"

namespace varlo::orders {

std::vector<int> PackIntegers(db::Connection& conn,
                              std::span<const IntegerMember> members) {
  std::vector<int> values(members.size(), 0);
  // The texts as a JSON array, and where each value goes.
  std::string texts = "[";
  std::vector<std::size_t> text_positions;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const IntegerMember& m = members[i];
    const encoding::JsonValue* v = m.record.Find(m.name);
    const bool absent = v == nullptr || v->is_null();
    if (absent && m.absent == IntegerMember::WhenAbsent::kZero) continue;
    if (absent || !v->is_string()) {
      values[i] = encoding::PackInt(m.record, m.name);
      continue;
    }
    if (!text_positions.empty()) texts += ',';
    encoding::AppendPlainJsonString(encoding::PackText(m.record, m.name),
                                    &texts);
    text_positions.push_back(i);
  }
  if (text_positions.empty()) return values;
  texts += ']';
  const db::Result r = conn.Exec(
      "SELECT dbo.\"fn_PALM_Int\"(t) FROM json_array_elements_text($1::json) "
      "WITH ORDINALITY AS e (t, n) ORDER BY n",
      {db::P(texts)});
  for (std::size_t k = 0; k < text_positions.size(); ++k) {
    values[text_positions[k]] = db::IntValue(r, static_cast<int>(k), 0);
  }
  return values;
}

int PackInteger(db::Connection& conn, const IntegerMember& member) {
  return PackIntegers(conn, std::span(&member, 1))[0];
}

}  // namespace varlo::orders
