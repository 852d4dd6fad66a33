#include "encoding/json_value.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "encoding/ascii.h"
#include "encoding/json_string.h"

namespace varlo::encoding {

JsonValue JsonValue::Bool(bool b) {
  JsonValue v;
  v.type_ = Type::kBool;
  v.boolean_ = b;
  return v;
}

JsonValue JsonValue::Number(double n) {
  JsonValue v;
  v.type_ = Type::kNumber;
  v.number_ = n;
  return v;
}

JsonValue JsonValue::String(std::string s) {
  JsonValue v;
  v.type_ = Type::kString;
  v.text_ = std::move(s);
  return v;
}

JsonValue JsonValue::Array(std::vector<JsonValue> elements) {
  JsonValue v;
  v.type_ = Type::kArray;
  v.elements_ = std::move(elements);
  return v;
}

JsonValue JsonValue::Object(std::vector<JsonMember> members) {
  JsonValue v;
  v.type_ = Type::kObject;
  v.members_ = std::move(members);
  return v;
}

const JsonValue* JsonValue::Find(std::string_view name) const {
  for (const JsonMember& m : members_) {
    if (m.name == name) return &m.value;
  }
  return nullptr;
}

class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : text_(text) {}

  JsonValue ParseDocument() {
    SkipBlanks();
    JsonValue root;
    ParseValue(&root, 0);
    SkipBlanks();
    if (pos_ != text_.size()) Fail("text after the end of the document");
    return root;
  }

 private:
  [[noreturn]] void Fail(const char* what) const {
    throw JsonError("invalid JSON at byte " + std::to_string(pos_) + ": " +
                    what);
  }

  void SkipBlanks() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++pos_;
    }
  }

  void ParseValue(JsonValue* v, int depth) {
    if (pos_ >= text_.size()) Fail("the document ends where a value should be");
    switch (text_[pos_]) {
      case '{':
        ParseObject(v, depth + 1);
        return;
      case '[':
        ParseArray(v, depth + 1);
        return;
      case '"':
        v->type_ = JsonValue::Type::kString;
        ParseString(&v->text_);
        return;
      case 't':
        ParseLiteral("true");
        v->type_ = JsonValue::Type::kBool;
        v->boolean_ = true;
        return;
      case 'f':
        ParseLiteral("false");
        v->type_ = JsonValue::Type::kBool;
        return;
      case 'n':
        ParseLiteral("null");
        return;
      default:
        ParseNumber(v);
    }
  }

  void ParseLiteral(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) Fail("unknown word");
    pos_ += word.size();
  }

  void ParseString(std::string* out) {
    std::size_t end;
    const JsonStringStatus status = ReadJsonString(text_, pos_, &end, out);
    if (status != JsonStringStatus::kOk) {
      pos_ = end;
      switch (status) {
        case JsonStringStatus::kUnterminated:
          Fail("unterminated string");
        case JsonStringStatus::kBadEscape:
          Fail("unknown escape in a string");
        default:
          Fail("NUL byte in a string");
      }
    }
    pos_ = end;
  }

  void ParseObject(JsonValue* v, int depth) {
    if (depth > kMaxJsonDepth) Fail("nested too deeply");
    ++pos_;  // '{'
    const std::size_t first = members_.size();
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
    } else {
      while (true) {
        JsonMember member;
        if (pos_ >= text_.size() || text_[pos_] != '"') {
          Fail("a member name should be here");
        }
        ParseString(&member.name);
        SkipBlanks();
        if (pos_ >= text_.size() || text_[pos_] != ':') Fail("':' expected");
        ++pos_;
        SkipBlanks();
        ParseValue(&member.value, depth);
        members_.push_back(std::move(member));
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == ',') {
          ++pos_;
          SkipBlanks();
          continue;
        }
        if (pos_ < text_.size() && text_[pos_] == '}') {
          ++pos_;
          break;
        }
        Fail("',' or '}' expected");
      }
    }
    // Members of nested objects were taken off the stack when those ended, so
    // this object's members are the top of the stack.
    const auto begin = members_.begin() + static_cast<std::ptrdiff_t>(first);
    if (HasDuplicateName(begin, members_.end())) {
      Fail("a member name appears twice in one object");
    }
    v->type_ = JsonValue::Type::kObject;
    v->members_.assign(std::make_move_iterator(begin),
                       std::make_move_iterator(members_.end()));
    members_.erase(begin, members_.end());
  }

  void ParseArray(JsonValue* v, int depth) {
    if (depth > kMaxJsonDepth) Fail("nested too deeply");
    ++pos_;  // '['
    const std::size_t first = elements_.size();
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
    } else {
      while (true) {
        JsonValue element;
        ParseValue(&element, depth);
        elements_.push_back(std::move(element));
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == ',') {
          ++pos_;
          SkipBlanks();
          continue;
        }
        if (pos_ < text_.size() && text_[pos_] == ']') {
          ++pos_;
          break;
        }
        Fail("',' or ']' expected");
      }
    }
    const auto begin = elements_.begin() + static_cast<std::ptrdiff_t>(first);
    v->type_ = JsonValue::Type::kArray;
    v->elements_.assign(std::make_move_iterator(begin),
                        std::make_move_iterator(elements_.end()));
    elements_.erase(begin, elements_.end());
  }

  static bool HasDuplicateName(std::vector<JsonMember>::const_iterator begin,
                               std::vector<JsonMember>::const_iterator end) {
    const auto count = end - begin;
    if (count <= 16) {
      for (auto i = begin; i != end; ++i) {
        for (auto j = i + 1; j != end; ++j) {
          if (i->name == j->name) return true;
        }
      }
      return false;
    }
    std::vector<std::string_view> names;
    names.reserve(static_cast<std::size_t>(count));
    for (auto i = begin; i != end; ++i) names.push_back(i->name);
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) != names.end();
  }

  std::size_t SkipDigits(std::size_t i) const {
    while (i < text_.size() && IsAsciiDigit(text_[i])) ++i;
    return i;
  }

  void ParseNumber(JsonValue* v) {
    const std::size_t start = pos_;
    std::size_t i = pos_;
    if (i < text_.size() && text_[i] == '-') ++i;
    const std::size_t int_start = i;
    if (i < text_.size() && text_[i] == '0') {
      ++i;
    } else {
      i = SkipDigits(i);
    }
    if (i == int_start) Fail("unexpected byte");
    const std::size_t int_end = i;
    std::size_t frac_start = i, frac_end = i;
    if (i < text_.size() && text_[i] == '.') {
      frac_start = ++i;
      i = frac_end = SkipDigits(i);
      if (frac_end == frac_start) Fail("digits expected after '.'");
    }
    long exponent = 0;
    if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
      ++i;
      bool negative = false;
      if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) {
        negative = text_[i] == '-';
        ++i;
      }
      const std::size_t exp_start = i;
      for (; i < text_.size() && IsAsciiDigit(text_[i]); ++i) {
        if (exponent < 100000) exponent = exponent * 10 + (text_[i] - '0');
      }
      if (i == exp_start) Fail("digits expected in the exponent");
      if (negative) exponent = -exponent;
    }
    pos_ = i;
    double value;
    const auto [end, ec] =
        std::from_chars(text_.data() + start, text_.data() + i, value);
    if (ec == std::errc::result_out_of_range) {
      // Tell overflow from underflow by the place of the first significant
      // digit: too large is an error, too small is zero.
      long magnitude;
      const std::string_view whole =
          text_.substr(int_start, int_end - int_start);
      if (whole != "0") {
        magnitude = static_cast<long>(whole.size()) - 1 + exponent;
      } else {
        const std::string_view fraction =
            text_.substr(frac_start, frac_end - frac_start);
        magnitude =
            -static_cast<long>(fraction.find_first_not_of('0')) - 1 + exponent;
      }
      if (magnitude > 0) {
        pos_ = start;
        Fail("number too large");
      }
      value = text_[start] == '-' ? -0.0 : 0.0;
    } else if (ec != std::errc() || end != text_.data() + i) {
      pos_ = start;
      Fail("unreadable number");
    }
    v->type_ = JsonValue::Type::kNumber;
    v->number_ = value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  // Members and elements of the objects and arrays being read; each one
  // takes its own off the top when it ends, so a document needs one
  // allocation per object or array instead of one per growth step.
  std::vector<JsonMember> members_;
  std::vector<JsonValue> elements_;
};

JsonValue ParseJson(std::string_view text) {
  return JsonParser(text).ParseDocument();
}

}  // namespace varlo::encoding
