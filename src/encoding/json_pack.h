// The pack reader: a posted JSON pack and the accessors that read a
// record's members. (The pack commands write the pack's trace file
// themselves: command/pack_trace.h.)
//
// Standard layout: an object with exactly three members, one of them
// "DataFieldList", an array of records (objects); the other two
// ("DataSetName", "DataSetCount") are not read. Records carry the members
// each command knows; the others are ignored.
//
// Every accessor throws JsonError (naming the member) when the member is
// absent or its JSON type is not one the accessor takes; the command decides
// whether that ends it. A record that is not an object has no members.
//
// Pure functions; parsed values may be read from any thread.
#ifndef VARLO_ENCODING_JSON_PACK_H_
#define VARLO_ENCODING_JSON_PACK_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "encoding/json_value.h"
#include "encoding/money.h"

namespace varlo::encoding {

// Parses `pack_text` and returns the root object. Throws JsonError when the
// text is not valid JSON or its top level is not an object.
JsonValue ReadJsonPack(std::string_view pack_text);

// The records of a standard pack, in array order: the elements of
// "DataFieldList" when `root` is an object of exactly three members, one of
// them "DataFieldList" holding an array. Otherwise no records (not an error).
std::span<const JsonValue> PackRecords(const JsonValue& root);

// True when `root` has the standard layout: an object of exactly three
// members, one of them "DataFieldList" holding an array (empty or not).
bool IsStandardPack(const JsonValue& root);

// The questionnaire layout: an optional object "Cliente" and an optional
// array "DataFieldDetail" of answers, beside any other members.
struct QuestionnairePack {
  // The "Cliente" member (of any type: reading a non-object fails in the
  // accessors); nullptr when absent.
  const JsonValue* cliente = nullptr;
  // True when "DataFieldDetail" is present.
  bool has_answers = false;
  // Its elements; empty when absent or not an array.
  std::span<const JsonValue> answers;
};
QuestionnairePack QuestionnaireParts(const JsonValue& root);

// True when the member is present, whatever its type (null included).
bool PackHas(const JsonValue& record, std::string_view member);

// True when the member is a string other than "". False when absent or null.
// Throws JsonError for any other type (a number, a boolean...).
bool PackFilled(const JsonValue& record, std::string_view member);

// True when the member's value taken as a number differs from 0: a number,
// a boolean (true is not zero), or a string holding a number as PackFloat
// reads it. False when absent or null. Throws JsonError for a string that is
// not a number (the empty string included), an array or an object.
bool PackNonZero(const JsonValue& record, std::string_view member);

// The member's string, as UTF-8 reduced to what Windows-1252 holds (what the
// code page lacks becomes "?"; a string that was not valid UTF-8 is "").
// Throws JsonError when absent or not a string.
std::string PackText(const JsonValue& record, std::string_view member);

// The member's string (as PackText reads it) when PackFilled holds;
// std::nullopt when the member is absent, null or "". Throws JsonError as
// PackFilled does.
std::optional<std::string> PackFilledText(const JsonValue& record,
                                          std::string_view member);

// The member in its text form, whatever scalar it holds: a string as
// PackText reads it, a number as a value text (15 significant digits, a
// decimal comma: 12 gives "12", 1.5 gives "1,5"), a boolean as "True" or
// "False", null as "". Throws JsonError when absent, an array or an object.
std::string PackScalarText(const JsonValue& record, std::string_view member);

// The member as a 32-bit integer: a number rounded to the nearest integer
// (halves to even), or a string holding a decimal integer (optional sign,
// digits, blanks around it ignored). Throws JsonError when absent, of another
// type, not such a string, or outside the 32-bit range.
int PackInt(const JsonValue& record, std::string_view member);

// The member as a boolean: true or false, or a number (false when 0).
// Throws JsonError when absent or of another type.
bool PackBool(const JsonValue& record, std::string_view member);

// The member as a floating value: a number, or a string holding a number
// written with "," as decimal separator (optional sign, digits, optional
// exponent; blanks around it ignored; "." is not a decimal separator
// there). Throws JsonError when absent, of another type or not such a string.
double PackFloat(const JsonValue& record, std::string_view member);

// The member as money, to the nearest 0.0001 (halves to even): a number, or a
// string holding a decimal written with "," (no exponent). Throws JsonError
// as PackFloat does, and when the value is beyond the money range.
Money PackMoney(const JsonValue& record, std::string_view member);

}  // namespace varlo::encoding

#endif  // VARLO_ENCODING_JSON_PACK_H_
