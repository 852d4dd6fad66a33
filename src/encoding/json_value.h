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
//   anything after the top-level value (blanks aside), a truncated document,
//   a document of 4 GiB or more: invalid.
//
// Immutable once parsed; may be read from any thread.
#ifndef VARLO_ENCODING_JSON_VALUE_H_
#define VARLO_ENCODING_JSON_VALUE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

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

// One value of a parsed document. The value that ParseJson returns owns the
// whole document (its texts and every value below it, kept together in a few
// blocks); the values below it are reached by reference and live as long as
// it does. Move-only.
class JsonValue {
 public:
  enum class Type : std::uint8_t {
    kNull,
    kBool,
    kNumber,
    kString,
    kArray,
    kObject
  };

  // A null. User-provided so that making one does not zero-fill it first.
  JsonValue() noexcept {}
  JsonValue(JsonValue&&) noexcept = default;
  JsonValue& operator=(JsonValue&&) noexcept = default;
  JsonValue(const JsonValue&) = delete;
  JsonValue& operator=(const JsonValue&) = delete;
  ~JsonValue() = default;

  Type type() const { return type_; }
  bool is_null() const { return type_ == Type::kNull; }
  bool is_object() const { return type_ == Type::kObject; }
  bool is_array() const { return type_ == Type::kArray; }
  bool is_string() const { return type_ == Type::kString; }

  // REQUIRES: type() == kBool.
  bool boolean() const { return boolean_; }
  // REQUIRES: type() == kNumber.
  double number() const { return number_; }
  // The decoded UTF-8 text; empty for every other type.
  std::string_view text() const {
    return type_ == Type::kString ? std::string_view(chars_, size_)
                                  : std::string_view();
  }
  // The elements of an array; empty for every other type.
  std::span<const JsonValue> elements() const {
    return type_ == Type::kArray ? std::span<const JsonValue>(elements_, size_)
                                 : std::span<const JsonValue>();
  }
  // The members of an object in document order; empty for every other type.
  std::span<const JsonMember> members() const;

  // The value of the member named exactly `name`; nullptr when absent or
  // when this is not an object.
  const JsonValue* Find(std::string_view name) const;

 private:
  friend class JsonParser;
  struct Storage;
  // Out of line, where Storage is complete.
  struct StorageDeleter {
    void operator()(Storage* storage) const;
  };

  Type type_ = Type::kNull;
  bool boolean_ = false;
  std::uint32_t size_ = 0;  // bytes of a string, elements or members
  union {
    double number_ = 0;
    const char* chars_;
    const JsonValue* elements_;
    const JsonMember* members_;
  };
  // Set on the value ParseJson returns only.
  std::unique_ptr<Storage, StorageDeleter> storage_;
};

struct JsonMember {
  std::string_view name;
  JsonValue value;
};

inline std::span<const JsonMember> JsonValue::members() const {
  return type_ == Type::kObject ? std::span<const JsonMember>(members_, size_)
                                : std::span<const JsonMember>();
}

// Parses `text` as one JSON value of any type and returns it, owning a copy
// of everything it needs (`text` may go away). Throws JsonError (with the
// byte offset of the fault) when the text is not valid JSON as described
// above. Never reads beyond `text`.
JsonValue ParseJson(std::string_view text);

}  // namespace varlo::encoding

#endif  // VARLO_ENCODING_JSON_VALUE_H_
