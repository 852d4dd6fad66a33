#include "encoding/json_value.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "encoding/ascii.h"
#include "encoding/json_string.h"

namespace varlo::encoding {

namespace {

struct Block {
  std::unique_ptr<std::byte[]> data;
  std::size_t size = 0;
};

// Blocks of documents that are gone, kept for the next documents read on
// the same thread: a request reads its pack and drops it, and giving the
// memory back to the C library each time makes it hand the top of the heap
// back to the kernel and fault it in again on the next request.
class BlockPool {
 public:
  static constexpr std::size_t kMaxPooledBytes = 1 << 20;

  // A block of at least `size` bytes.
  Block Take(std::size_t size) {
    auto best = blocks_.end();
    for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
      if (it->size >= size &&
          (best == blocks_.end() || it->size < best->size)) {
        best = it;
      }
    }
    if (best == blocks_.end()) {
      return Block{std::make_unique_for_overwrite<std::byte[]>(size), size};
    }
    Block block = std::move(*best);
    blocks_.erase(best);
    bytes_ -= block.size;
    return block;
  }

  // Keeps the block while the pool stays small; frees it otherwise.
  void Give(Block block) {
    if (bytes_ + block.size > kMaxPooledBytes) return;
    bytes_ += block.size;
    blocks_.push_back(std::move(block));
  }

 private:
  std::vector<Block> blocks_;
  std::size_t bytes_ = 0;
};

// Documents may die after their thread's pool did (at thread or program
// exit); their blocks are then simply freed.
thread_local bool pool_gone = false;
struct ThreadPool {
  BlockPool pool;
  ~ThreadPool() { pool_gone = true; }
};
thread_local ThreadPool thread_pool;

}  // namespace

// Everything a parsed document holds: a copy of its text (strings without
// escapes are read from there), the values, the member arrays and the
// decoded strings, taken one after the other from a few blocks. The values
// in the blocks are never destroyed one by one: only the value ParseJson
// returns owns anything, and it owns this.
struct JsonValue::Storage {
  std::vector<Block> blocks;
  std::byte* next = nullptr;
  std::size_t left = 0;

  Storage() = default;
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;
  ~Storage() {
    if (pool_gone) return;
    for (Block& block : blocks) thread_pool.pool.Give(std::move(block));
  }

  // `bytes` bytes aligned to `align`, valid as long as this Storage.
  void* Allocate(std::size_t bytes, std::size_t align) {
    std::size_t pad = Padding(align);
    if (blocks.empty() || pad + bytes > left) {
      const std::size_t last = blocks.empty() ? 0 : blocks.back().size;
      const std::size_t size =
          std::max({bytes * 2 + align, last * 2, std::size_t{4096}});
      blocks.push_back(
          pool_gone
              ? Block{std::make_unique_for_overwrite<std::byte[]>(size), size}
              : thread_pool.pool.Take(size));
      next = blocks.back().data.get();
      left = blocks.back().size;
      pad = Padding(align);
    }
    std::byte* p = next + pad;
    next += pad + bytes;
    left -= pad + bytes;
    return p;
  }

  std::size_t Padding(std::size_t align) const {
    return (align - reinterpret_cast<std::uintptr_t>(next) % align) % align;
  }
};

void JsonValue::StorageDeleter::operator()(Storage* storage) const {
  std::default_delete<Storage>()(storage);
}

const JsonValue* JsonValue::Find(std::string_view name) const {
  // Records hold many names of the same length: the last byte tells most of
  // them apart before a full comparison.
  for (const JsonMember& m : members()) {
    if (m.name.size() == name.size() &&
        (name.empty() || m.name.back() == name.back()) && m.name == name) {
      return &m.value;
    }
  }
  return nullptr;
}

class JsonParser {
 public:
  JsonValue ParseDocument(std::string_view text) {
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
      Fail("document too large");
    }
    std::unique_ptr<JsonValue::Storage, JsonValue::StorageDeleter> storage(
        std::make_unique<JsonValue::Storage>().release());
    // The copy comes first, so that the values usually share its block.
    char* copy = static_cast<char*>(storage->Allocate(text.size(), 1));
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    storage_ = storage.get();
    text_ = std::string_view(copy, text.size());
    SkipBlanks();
    JsonValue root;
    ParseValue(&root, 0);
    SkipBlanks();
    if (pos_ != text_.size()) Fail("text after the end of the document");
    root.storage_ = std::move(storage);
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
      case '"': {
        const std::string_view text = ParseString();
        v->type_ = JsonValue::Type::kString;
        v->chars_ = text.data();
        v->size_ = static_cast<std::uint32_t>(text.size());
        return;
      }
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

  // The decoded text of the string at pos_, kept in the storage.
  std::string_view ParseString() {
    std::size_t end;
    std::string_view text;
    const JsonStringStatus status =
        ReadJsonString(text_, pos_, &end, &scratch_, &text);
    pos_ = end;
    switch (status) {
      case JsonStringStatus::kOk:
        break;
      case JsonStringStatus::kUnterminated:
        Fail("unterminated string");
      case JsonStringStatus::kBadEscape:
        Fail("unknown escape in a string");
      case JsonStringStatus::kRawNul:
        Fail("NUL byte in a string");
    }
    // A string with escapes was decoded into the scratch text.
    if (!text.empty() && text.data() == scratch_.data()) {
      char* copy = static_cast<char*>(storage_->Allocate(text.size(), 1));
      std::memcpy(copy, text.data(), text.size());
      text = std::string_view(copy, text.size());
    }
    return text;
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
        if (pos_ >= text_.size() || text_[pos_] != '"') {
          Fail("a member name should be here");
        }
        // The member is read in place on the stack. A nested object or array
        // pushes onto the same stack, which may move it: by index, then.
        const std::size_t index = members_.size();
        members_.emplace_back();
        members_[index].name = ParseString();
        SkipBlanks();
        if (pos_ >= text_.size() || text_[pos_] != ':') Fail("':' expected");
        ++pos_;
        SkipBlanks();
        if (pos_ < text_.size() && (text_[pos_] == '{' || text_[pos_] == '[')) {
          JsonValue nested;
          ParseValue(&nested, depth);
          members_[index].value = std::move(nested);
        } else {
          ParseValue(&members_[index].value, depth);
        }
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
    v->members_ = MoveToStorage(begin, members_.end());
    v->size_ = static_cast<std::uint32_t>(members_.end() - begin);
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
        const std::size_t index = elements_.size();
        elements_.emplace_back();
        if (pos_ < text_.size() && (text_[pos_] == '{' || text_[pos_] == '[')) {
          JsonValue nested;
          ParseValue(&nested, depth);
          elements_[index] = std::move(nested);
        } else {
          ParseValue(&elements_[index], depth);
        }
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
    v->elements_ = MoveToStorage(begin, elements_.end());
    v->size_ = static_cast<std::uint32_t>(elements_.end() - begin);
    elements_.erase(begin, elements_.end());
  }

  // Moves [begin, end) of a parse stack into the storage.
  template <typename It>
  auto MoveToStorage(It begin, It end) -> decltype(&*begin) {
    using T = std::remove_reference_t<decltype(*begin)>;
    const auto count = static_cast<std::size_t>(end - begin);
    if (count == 0) return nullptr;
    T* out = static_cast<T*>(storage_->Allocate(count * sizeof(T), alignof(T)));
    for (std::size_t i = 0; i < count; ++i) {
      std::construct_at(out + i,
                        std::move(begin[static_cast<std::ptrdiff_t>(i)]));
    }
    return out;
  }

  static bool HasDuplicateName(std::vector<JsonMember>::const_iterator begin,
                               std::vector<JsonMember>::const_iterator end) {
    const auto count = end - begin;
    if (count <= 16) {
      for (auto i = begin; i != end; ++i) {
        for (auto j = i + 1; j != end; ++j) {
          if (i->name.size() == j->name.size() && i->name == j->name) {
            return true;
          }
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

  JsonValue::Storage* storage_ = nullptr;
  std::string_view text_;
  std::size_t pos_ = 0;
  std::string scratch_;
  // Members and elements of the objects and arrays being read; each one
  // takes its own off the top when it ends, so a document needs one
  // allocation per object or array instead of one per growth step.
  std::vector<JsonMember> members_;
  std::vector<JsonValue> elements_;
};

JsonValue ParseJson(std::string_view text) {
  return JsonParser().ParseDocument(text);
}

}  // namespace varlo::encoding
