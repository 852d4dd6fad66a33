// A parsed JSON document: our own reader, for the packs the handhelds post.
//
//   JsonValue root = ParseJson(text);          // throws JsonError
//   const JsonValue* v = root.Find("Member");  // nullptr when absent
//
// What the reader accepts (RFC 8259 with the tolerance the handhelds need):
// - Strings: the escapes \" \' \/ \\ \b \f \n \r \t and \uXXXX (surrogate
//   pairs joined). Raw control bytes other than NUL are kept. A string whose
//   decoded bytes are not well-formed UTF-8 (a raw Latin-1 byte, a lone
//   surrogate escape) reads as the empty text; it is not an error. Decoded
//   texts may hold NUL (from \u0000).
// - Numbers: the JSON grammar, kept as doubles. A number too large for a
//   double makes the document invalid; one too small reads as 0.
// - Objects: member names are matched exactly (case and accents count). A
//   member name that appears twice in one object makes the document invalid,
//   so that no reader can be shown a different value than another one reads.
// - Nesting deeper than kMaxJsonDepth arrays and objects, a raw NUL byte,
//   anything after the top-level value (blanks aside), a truncated document:
//   invalid.
//
// A JsonValue owns its whole subtree. Immutable once parsed; may be read from
// any thread.
#ifndef VARLO_ENCODING_JSON_VALUE_H_
#define VARLO_ENCODING_JSON_VALUE_H_

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace varlo::encoding {

// The deepest nesting of arrays and objects a document may have.
inline constexpr int kMaxJsonDepth = 64;

// A document that is not valid JSON, or a pack member that cannot be read as
// asked. what() says what and where.
class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct JsonMember;

class JsonValue {
 public:
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };

  JsonValue() = default;
  static JsonValue Bool(bool b);
  static JsonValue Number(double n);
  static JsonValue String(std::string s);
  static JsonValue Array(std::vector<JsonValue> elements);
  static JsonValue Object(std::vector<JsonMember> members);

  Type type() const { return type_; }
  bool is_null() const { return type_ == Type::kNull; }
  bool is_object() const { return type_ == Type::kObject; }
  bool is_array() const { return type_ == Type::kArray; }
  bool is_string() const { return type_ == Type::kString; }

  // REQUIRES: type() == kBool.
  bool boolean() const { return boolean_; }
  // REQUIRES: type() == kNumber.
  double number() const { return number_; }
  // The decoded UTF-8 text. REQUIRES: type() == kString.
  const std::string& text() const { return text_; }
  // The elements of an array; empty for every other type.
  const std::vector<JsonValue>& elements() const { return elements_; }
  // The members of an object in document order; empty for every other type.
  const std::vector<JsonMember>& members() const { return members_; }

  // The value of the member named exactly `name`; nullptr when absent or
  // when this is not an object.
  const JsonValue* Find(std::string_view name) const;

 private:
  friend class JsonParser;

  Type type_ = Type::kNull;
  bool boolean_ = false;
  double number_ = 0;
  std::string text_;
  std::vector<JsonValue> elements_;
  std::vector<JsonMember> members_;
};

struct JsonMember {
  std::string name;
  JsonValue value;
};

// Parses `text` as one JSON value of any type. Throws JsonError (with the
// byte offset of the fault) when the text is not valid JSON as described
// above. Never reads beyond `text`.
JsonValue ParseJson(std::string_view text);

}  // namespace varlo::encoding

#endif  // VARLO_ENCODING_JSON_VALUE_H_
