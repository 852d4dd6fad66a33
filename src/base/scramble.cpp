#include "base/scramble.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/files.h"
#include "base/ini_file.h"
#include "base/text.h"

namespace varlo::base {
namespace {

constexpr char kSecuritySection[] = "Seguranca";

std::string KeySetting(std::string_view key, std::string_view built_in) {
  const auto value =
      IniFile::Load(FileInFolderNoCase(ProgramFolder(), "System.ini"))
          .Get(kSecuritySection, key);
  if (!value || value->empty()) return std::string(built_in);
  return *value;
}

int KeyValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = UpperAsciiChar(c);
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 0;
}

bool IsContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The [begin, end) byte spans of the characters of a UTF-8 text. A byte that
// is not followed by a continuation byte ends a character; stray bytes count
// as characters of their own.
std::vector<std::pair<size_t, size_t>> Characters(std::string_view text) {
  std::vector<std::pair<size_t, size_t>> spans;
  size_t begin = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i + 1 < text.size() && IsContinuation(text[i + 1])) continue;
    spans.emplace_back(begin, i + 1);
    begin = i + 1;
  }
  return spans;
}

std::vector<std::string> SecureLines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  if (auto content = ReadExistingFile(file)) {
    const std::string text = DecodeSecureText(*content);
    for (std::string_view line : SplitLines(text)) lines.emplace_back(line);
  }
  return lines;
}

// Index of the first "name=value" line whose name is `name`; -1 when none.
long FindName(const std::vector<std::string>& lines, std::string_view name) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t eq = lines[i].find('=');
    if (eq != std::string::npos &&
        SameTextNoCase(std::string_view(lines[i]).substr(0, eq), name))
      return static_cast<long>(i);
  }
  return -1;
}

}  // namespace

std::string DefaultScrambleKey() {
  return KeySetting("ChaveCriptografia", kBuiltInScrambleKey);
}

std::string SecureFileKey() {
  return KeySetting("ChaveArquivoSeguro", kBuiltInSecureFileKey);
}

std::string ScrambleText(std::string_view text, std::string_view key) {
  std::string default_key;
  if (key.empty()) {
    default_key = DefaultScrambleKey();
    key = default_key;
  }
  std::string out(text);
  const auto chars = Characters(text);
  bool zero = false;
  for (size_t i = 1; i <= chars.size(); ++i) {
    const int v = KeyValue(key[i % key.size()]);
    // Values stay below 64, so only the low six bits of the code point
    // change: exactly the bits held by the character's last byte, which
    // keeps multi-byte characters well formed.
    char& last = out[chars[i - 1].second - 1];
    last = static_cast<char>(static_cast<unsigned char>(last) ^ v);
    if (last == '\0') zero = true;
  }
  if (zero) LogLine("Caractere zero encontrado na criptografia.");
  return out;
}

std::string ScrambleTwice(std::string_view text, std::string_view key) {
  const std::string once = ScrambleText(text, key);
  const auto chars = Characters(once);
  std::string reversed;
  reversed.reserve(once.size());
  for (auto it = chars.rbegin(); it != chars.rend(); ++it)
    reversed.append(once, it->first, it->second - it->first);
  return ScrambleText(reversed, key);
}

std::string EncodeSecureText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(text.size() * 2);
  for (unsigned char c : text) {
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  return ScrambleTwice(hex, SecureFileKey());
}

std::string DecodeSecureText(std::string_view content) {
  const std::string hex = ScrambleTwice(content, SecureFileKey());
  std::string text;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int hi = HexDigitValue(hex[i]), lo = HexDigitValue(hex[i + 1]);
    if (hi < 0 || lo < 0) continue;
    text += static_cast<char>(hi * 16 + lo);
  }
  return text;
}

std::string ReadSecureValue(std::string_view name,
                            std::string_view default_value,
                            const std::filesystem::path& file) {
  const std::vector<std::string> lines = SecureLines(file);
  const long i = FindName(lines, name);
  if (i < 0) return std::string(default_value);
  return lines[i].substr(lines[i].find('=') + 1);
}

void WriteSecureValue(std::string_view name, std::string_view value,
                      const std::filesystem::path& file) {
  std::vector<std::string> lines = SecureLines(file);
  const long i = FindName(lines, name);
  const std::string entry = std::string(name) + "=" + std::string(value);
  if (value.empty()) {
    if (i >= 0) lines.erase(lines.begin() + i);
  } else if (i >= 0) {
    lines[i] = entry;
  } else {
    lines.push_back(entry);
  }
  std::string joined;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) joined += "\r\n";
    joined += lines[k];
  }
  const std::string content = EncodeSecureText(TrimBlanks(joined));
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) throw std::runtime_error("Arquivo " + file.string() + ": não pôde ser gravado");
}

}  // namespace varlo::base
