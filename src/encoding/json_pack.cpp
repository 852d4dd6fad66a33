/*
 * Reads a JSON pack and pulls typed values out of its records. ReadJsonPack parses the text and
 * insists on an object, and PackRecords, IsStandardPack and QuestionnaireParts locate the record
 * lists. Each Pack* reader looks up one member, accepts only the JSON types its branches handle,
 * and throws JsonError naming the member otherwise. Texts are reduced with FitWindows1252, and
 * numeric strings use a decimal comma.
 */
#include "encoding/json_pack.h"

#include <charconv>
#include <cmath>

#include "encoding/ascii.h"
#include "encoding/cp1252.h"
#include "encoding/value_text.h"

namespace varlo::encoding {
namespace {

[[noreturn]] void ThrowMember(std::string_view member, const char* what) {
  // The message joins the member name and a reason, e.g. a missing "Qtd" gives membro "Qtd" do
  // pacote ausente.
  throw JsonError("membro \"" + std::string(member) + "\" do pacote " + what);
}

const JsonValue& Require(const JsonValue& record, std::string_view member) {
  const JsonValue* v = record.Find(member);
  if (v == nullptr) ThrowMember(member, "ausente");
  return *v;
}

// A number written with a decimal comma: [sign] digits [, digits]
// [e [sign] digits], at least one digit before the exponent.
std::optional<double> ParseCommaNumber(std::string_view s) {
  // The comma form is rewritten into plain text for from_chars, e.g. "-1,5e3" becomes "-1.5e3"; a
  // leading plus is dropped because from_chars rejects it.
  s = TrimSpaces(s);
  std::string plain;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    if (s[i] == '-') plain.push_back('-');
    ++i;
  }
  std::size_t digits = 0;
  for (; i < s.size() && IsAsciiDigit(s[i]); ++i, ++digits)
    plain.push_back(s[i]);
  if (i < s.size() && s[i] == ',') {
    plain.push_back('.');
    for (++i; i < s.size() && IsAsciiDigit(s[i]); ++i, ++digits) {
      plain.push_back(s[i]);
    }
  }
  // digits counts both sides of the comma, so ",5" reads as 0.5 while "," alone fails.
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    plain.push_back('e');
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) plain.push_back(s[i++]);
    const std::size_t exp_start = i;
    for (; i < s.size() && IsAsciiDigit(s[i]); ++i) plain.push_back(s[i]);
    // An exponent marker needs at least one digit after it: "1,5e" fails.
    if (i == exp_start) return std::nullopt;
  }
  // Anything left over, including a dot as in "1.5", fails the whole text rather than reading a
  // prefix.
  if (i != s.size()) return std::nullopt;
  double value;
  const auto [end, ec] =
      std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (ec != std::errc() || end != plain.data() + plain.size()) {
    return std::nullopt;
  }
  return value;
}

double NumberOrCommaString(const JsonValue& v, std::string_view member) {
  if (v.type() == JsonValue::Type::kNumber) return v.number();
  if (v.type() != JsonValue::Type::kString) {
    ThrowMember(member, "não é um número");
  }
  const std::optional<double> n = ParseCommaNumber(v.text());
  if (!n) ThrowMember(member, "não contém um número");
  return *n;
}

}  // namespace

JsonValue ReadJsonPack(std::string_view pack_text) {
  JsonValue root = ParseJson(pack_text);
  if (!root.is_object()) throw JsonError("o pacote não é um objeto JSON");
  return root;
}

std::span<const JsonValue> PackRecords(const JsonValue& root) {
  // Only a root of exactly three members is taken as a standard pack; any other root gives no
  // records instead of an error.
  if (root.members().size() != 3) return {};
  const JsonValue* list = root.Find("DataFieldList");
  if (list == nullptr) return {};
  return list->elements();
}

bool IsStandardPack(const JsonValue& root) {
  if (root.members().size() != 3) return false;
  const JsonValue* list = root.Find("DataFieldList");
  return list != nullptr && list->is_array();
}

QuestionnairePack QuestionnaireParts(const JsonValue& root) {
  QuestionnairePack parts;
  parts.cliente = root.Find("Cliente");
  // has_answers tells a present but empty DataFieldDetail from an absent one, since answers is
  // empty in both cases.
  if (const JsonValue* detail = root.Find("DataFieldDetail")) {
    parts.has_answers = true;
    parts.answers = detail->elements();
  }
  return parts;
}

bool PackHas(const JsonValue& record, std::string_view member) {
  return record.Find(member) != nullptr;
}

bool PackFilled(const JsonValue& record, std::string_view member) {
  const JsonValue* v = record.Find(member);
  // Absent and null both count as not filled; any other non-string type throws.
  if (v == nullptr || v->is_null()) return false;
  if (!v->is_string()) ThrowMember(member, "não é um texto");
  return !v->text().empty();
}

bool PackNonZero(const JsonValue& record, std::string_view member) {
  const JsonValue* v = record.Find(member);
  if (v == nullptr || v->is_null()) return false;
  // Booleans are taken as they are, numbers and comma strings count when nonzero, and other types
  // throw.
  if (v->type() == JsonValue::Type::kBool) return v->boolean();
  return NumberOrCommaString(*v, member) != 0;
}

std::string PackText(const JsonValue& record, std::string_view member) {
  const JsonValue& v = Require(record, member);
  if (!v.is_string()) ThrowMember(member, "não é um texto");
  return FitWindows1252(v.text());
}

std::optional<std::string> PackFilledText(const JsonValue& record,
                                          std::string_view member) {
  if (!PackFilled(record, member)) return std::nullopt;
  // PackFilled has already checked that the member exists and is a string.
  return PackText(record, member);
}

std::string PackScalarText(const JsonValue& record, std::string_view member) {
  const JsonValue& v = Require(record, member);
  switch (v.type()) {
    case JsonValue::Type::kString:
      return FitWindows1252(v.text());
    case JsonValue::Type::kNumber:
      return FloatText(v.number(), ',');
    case JsonValue::Type::kBool:
      return v.boolean() ? "True" : "False";
    case JsonValue::Type::kNull:
      return "";
    default:
      ThrowMember(member, "não é um texto");
  }
}

int PackInt(const JsonValue& record, std::string_view member) {
  const JsonValue& v = Require(record, member);
  if (v.type() == JsonValue::Type::kNumber) {
    // Rounds with the current rounding mode before the range check; under the default
    // round-to-nearest, 2.5 gives 2.
    const double rounded = std::nearbyint(v.number());
    // Written as a negated range so that NaN, for which both comparisons are false, is rejected
    // too.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
      ThrowMember(member, "fora da faixa dos inteiros");
    }
    return static_cast<int>(rounded);
  }
  if (!v.is_string()) ThrowMember(member, "não é um inteiro");
  std::string_view s = TrimSpaces(v.text());
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int value;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Overflow is tested first so that "99999999999" gets the range message rather than the generic
  // one.
  if (ec == std::errc::result_out_of_range) {
    ThrowMember(member, "fora da faixa dos inteiros");
  }
  // An empty text, a non-digit start or trailing characters such as "12,0" all count as not an
  // integer.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
    ThrowMember(member, "não contém um inteiro");
  }
  return value;
}

bool PackBool(const JsonValue& record, std::string_view member) {
  const JsonValue& v = Require(record, member);
  if (v.type() == JsonValue::Type::kBool) return v.boolean();
  // Any nonzero number is true; strings, even "true", are rejected.
  if (v.type() == JsonValue::Type::kNumber) return v.number() != 0;
  ThrowMember(member, "não é um booleano");
}

double PackFloat(const JsonValue& record, std::string_view member) {
  return NumberOrCommaString(Require(record, member), member);
}

Money PackMoney(const JsonValue& record, std::string_view member) {
  const JsonValue& v = Require(record, member);
  std::optional<Money> money;
  if (v.type() == JsonValue::Type::kNumber) {
    money = Money::FromDouble(v.number());
  } else if (v.is_string()) {
    // Strings use a decimal comma. An unparsable one throws here, so only a number can reach the
    // final check empty.
    money = Money::Parse(v.text(), ',');
    if (!money) ThrowMember(member, "não contém um valor monetário");
  } else {
    ThrowMember(member, "não é um valor monetário");
  }
  if (!money) ThrowMember(member, "fora da faixa dos valores monetários");
  return *money;
}

}  // namespace varlo::encoding
