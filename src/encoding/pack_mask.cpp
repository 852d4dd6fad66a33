#include "encoding/pack_mask.h"

#include <array>

#include "encoding/json_string.h"

namespace varlo::encoding {
namespace {

constexpr std::array<std::string_view, 4> kSecretMembers = {
    "Senha", "CartaoNumero", "CartaoValidade", "CartaoCS"};
constexpr std::string_view kMasked = "\"***\"";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The position after the string whose opening quote is at text[pos]: the
// first quote not taken by a backslash, or text.size() when there is none.
// Unknown escapes are stepped over like known ones, so that a faulty string
// still ends where a reader would look for its end.
std::size_t StringEnd(std::string_view text, std::size_t pos) {
  std::size_t i = pos + 1;
  while (i < text.size()) {
    if (text[i] == '\\') {
      i += 2;
    } else if (text[i] == '"') {
      return i + 1;
    } else {
      ++i;
    }
  }
  return text.size();
}

// The position after the value that starts at text[pos]: a string, a
// bracketed array or object (brackets inside strings do not count), or a bare
// token running to the next delimiter.
std::size_t ValueEnd(std::string_view text, std::size_t pos) {
  const char c = text[pos];
  if (c == '"') return StringEnd(text, pos);
  if (c == '{' || c == '[') {
    std::size_t depth = 0;
    std::size_t i = pos;
    while (i < text.size()) {
      const char d = text[i];
      if (d == '"') {
        i = StringEnd(text, i);
        continue;
      }
      if (d == '{' || d == '[') ++depth;
      if (d == '}' || d == ']') {
        if (--depth == 0) return i + 1;
      }
      ++i;
    }
    return text.size();
  }
  std::size_t i = pos;
  while (i < text.size() && !IsBlank(text[i]) && text[i] != ',' &&
         text[i] != '}' && text[i] != ']') {
    ++i;
  }
  return i;
}

bool IsSecretName(std::string_view text, std::size_t begin) {
  std::size_t end;
  std::string scratch;
  std::string_view name;
  if (ReadJsonString(text, begin, &end, &scratch, &name) !=
      JsonStringStatus::kOk) {
    return false;
  }
  for (std::string_view secret : kSecretMembers) {
    if (name == secret) return true;
  }
  return false;
}

}  // namespace

std::string MaskPackSecrets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t quote = text.find('"', pos);
    if (quote == std::string_view::npos) break;
    const std::size_t name_end = StringEnd(text, quote);
    out.append(text.substr(pos, name_end - pos));
    pos = name_end;
    if (!IsSecretName(text, quote)) continue;
    // A member name is followed by blanks, a colon, blanks and the value.
    std::size_t i = name_end;
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i >= text.size() || text[i] != ':') continue;
    ++i;
    while (i < text.size() && IsBlank(text[i])) ++i;
    out.append(text.substr(pos, i - pos));
    pos = i;
    if (i >= text.size()) break;
    const std::size_t value_end = ValueEnd(text, i);
    if (value_end == i) continue;  // no value here, e.g. "Senha":}
    out.append(kMasked);
    pos = value_end;
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace varlo::encoding
