/*
 * Holds an INI file as its lines. Parse splits text into lines_ and notes whether it used CR LF;
 * Get and Set walk lines_, tracking which section the current line belongs to; Text and Save join
 * the lines back. SectionOf and KeyOf decide what each line is, so lines they reject pass through
 * untouched. The free functions load the file anew on each call, and WriteIniValue loads, sets one
 * key and saves.
 */
#include "base/ini_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/files.h"
#include "base/integer_text.h"
#include "base/log.h"
#include "base/text.h"
#include "base/variant.h"

namespace varlo::base {
namespace {

// The section name of a "[name]" line, or nullopt for other lines.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = TrimBlanks(line);
  // Text after "]" is ignored, so "[ Geral ] ; x" gives "Geral". A lone "[" is not a section.
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  const size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return TrimBlanks(line.substr(1, close - 1));
}

// The key of a "key=value" line (comments excluded), or nullopt.
std::optional<std::string_view> KeyOf(std::string_view line) {
  std::string_view t = TrimBlanks(line);
  // Comment lines and a "[" line without "]" are never keys. The key is trimmed, so "  Porta = 80"
  // has the key "Porta".
  if (t.empty() || t.front() == ';' || t.front() == '#' || t.front() == '[')
    return std::nullopt;
  const size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return TrimBlanks(t.substr(0, eq));
}

}  // namespace

IniFile IniFile::Load(const std::filesystem::path& path) {
  const std::optional<std::string> text = ReadExistingFile(path);
  return text ? Parse(*text) : IniFile();
}

IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  // One CR LF anywhere makes the whole file CR LF when saved; an empty text uses CR LF, as a new
  // file does.
  ini.crlf_ = text.empty() || text.find("\r\n") != std::string_view::npos;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(
        start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ini.lines_.emplace_back(line);
    // A final LF ends the loop with start at the end, so no empty last line is stored; Text adds
    // the break back, and "a\nb\n" comes back unchanged.
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return ini;
}

std::optional<std::string> IniFile::Get(std::string_view section,
                                        std::string_view key) const {
  bool in_section = false;
  for (const std::string& line : lines_) {
    // in_section is set again at each header, so a section that appears twice is searched in both
    // places; keys before the first header are never found.
    if (auto s = SectionOf(line)) {
      in_section = SameTextNoCase(*s, section);
      continue;
    }
    if (!in_section) continue;
    if (auto k = KeyOf(line); k && SameTextNoCase(*k, key)) {
      std::string_view t = TrimBlanks(line);
      // Everything after the first "=" is the value: "k = a=b" gives "a=b".
      return std::string(TrimBlanks(t.substr(t.find('=') + 1)));
    }
  }
  return std::nullopt;
}

void IniFile::Set(std::string_view section, std::string_view key,
                  std::string_view value) {
  const std::string entry = std::string(key) + "=" + std::string(value);
  bool in_section = false;
  std::optional<size_t> section_end;  // index after the section's last line
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (auto s = SectionOf(lines_[i])) {
      // Only the first block of a matching section is searched or extended.
      if (in_section) break;
      in_section = SameTextNoCase(*s, section);
      if (in_section) section_end = i + 1;
      continue;
    }
    if (!in_section) continue;
    if (auto k = KeyOf(lines_[i]); k && SameTextNoCase(*k, key)) {
      // The replaced line takes the caller's spelling of the key.
      lines_[i] = entry;
      return;
    }
    // section_end follows the last non-blank line, so a new key goes before the blank lines that
    // separate sections: with "[A]", "x=1", "", "[B]", setting y in A inserts "y=2" at index 2,
    // before the blank.
    if (!TrimBlanks(lines_[i]).empty()) section_end = i + 1;
  }
  if (section_end) {
    lines_.insert(lines_.begin() + static_cast<long>(*section_end), entry);
    return;
  }
  // A blank line separates a new section unless the text already ends with one.
  if (!lines_.empty() && !TrimBlanks(lines_.back()).empty()) lines_.emplace_back();
  lines_.push_back("[" + std::string(section) + "]");
  lines_.push_back(entry);
}

std::string IniFile::Text() const {
  // Each line, the last one too, is followed by the break, so an empty IniFile gives the empty
  // text.
  const char* eol = crlf_ ? "\r\n" : "\n";
  std::string out;
  for (const std::string& line : lines_) {
    out += line;
    out += eol;
  }
  return out;
}

void IniFile::Save(const std::filesystem::path& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string text = Text();
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // A file that cannot be opened leaves the stream failed, so the write does nothing and this
  // throws.
  if (!out) throw std::runtime_error("Arquivo " + path.string() + ": não pôde ser gravado");
}

Variant ReadIniValue(const std::filesystem::path& file,
                     std::string_view section, std::string_view key,
                     const Variant& default_value) {
  // An empty default is refused before the file is read.
  if (std::holds_alternative<std::monostate>(default_value))
    throw std::invalid_argument(kUnknownVariantType);
  const std::optional<std::string> stored =
      IniFile::Load(file).Get(section, key);
  if (!stored) return default_value;
  // The default's alternative picks the parse, and text that does not parse keeps the default:
  // "abc" with the default 5 gives 5.
  return std::visit(
      [&](const auto& def) -> Variant {
        using T = std::decay_t<decltype(def)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return *stored;
        } else if constexpr (std::is_same_v<T, int>) {
          if (auto v = ParseInt(*stored)) return *v;
          return def;
        } else if constexpr (std::is_same_v<T, long long>) {
          if (auto v = ParseInteger(*stored)) return *v;
          return def;
        } else if constexpr (std::is_same_v<T, double>) {
          if (auto v = ParseDecimalText(*stored)) return *v;
          return def;
        } else if constexpr (std::is_same_v<T, bool>) {
          // "2" is true and "0" false; "true" does not parse and gives the default.
          if (auto v = ParseInteger(*stored)) return *v != 0;
          return def;
        } else {
          return def;  // the empty default was refused above
        }
      },
      default_value);
}

void WriteIniValue(const std::filesystem::path& file, std::string_view section,
                   std::string_view key, const Variant& value) {
  IniFile ini = IniFile::Load(file);
  const bool known = !std::holds_alternative<std::monostate>(value);
  if (known) {
    const std::string text = std::visit(
        [](const auto& v) -> std::string {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string>) return v;
          if constexpr (std::is_same_v<T, bool>) return v ? "1" : "0";
          if constexpr (std::is_same_v<T, double>) return DecimalCommaText(v);
          if constexpr (std::is_same_v<T, int> || std::is_same_v<T, long long>)
            return std::to_string(v);
          return std::string();
        },
        value);
    ini.Set(section, key, text);
  }
  // The file is saved before the throw below, so an empty value still writes the file back as
  // loaded.
  ini.Save(file);
  if (!known) throw std::invalid_argument(kUnknownVariantType);
}

std::string ReadSystemConfig2(std::string_view section, std::string_view key,
                              std::string_view default_value) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::current_path(ec);
  const std::filesystem::path file = FileInFolderNoCase(folder, "System.ini");
  if (!std::filesystem::is_regular_file(file, ec)) {
    LogLine("Erro:\r\nReadSystemConfig2(" + std::string(section) + "," +
            std::string(key) + "," + std::string(default_value) +
            ");\r\nArquivo \"System.ini\" não encontrado no caminho\r\n\"" +
            folder.string() + "\"");
    // A missing file gives the empty text, not default_value.
    return std::string();
  }
  const auto stored = IniFile::Load(file).Get(section, key);
  // The stored text "XXXOOO" gives the default, just as an absent key does.
  if (!stored || *stored == "XXXOOO") return std::string(default_value);
  return *stored;
}

long long SettingNumber(const IniFile& ini, std::string_view section,
                        std::string_view key, long long fallback, long long low,
                        long long high) {
  const std::optional<std::string> value = ini.Get(section, key);
  // Get has trimmed the value, so " 5 " reads as 5; an empty value gives the fallback without a
  // log line.
  if (!value || value->empty()) return fallback;
  const std::optional<long long> n = ParseInteger(*value);
  // Both bounds are inclusive: with low 1 and high 10, "10" is kept and "12" gives the fallback
  // and a log line.
  if (n && *n >= low && *n <= high) return *n;
  LogLine("[" + std::string(section) + "] " + std::string(key) + "=" + *value +
          " não é um número de " + std::to_string(low) + " a " +
          std::to_string(high) + "; usando " + std::to_string(fallback) + ".");
  return fallback;
}

unsigned short SettingPort(const IniFile& ini, std::string_view section,
                           std::string_view key, unsigned short fallback,
                           unsigned short highest) {
  const std::optional<std::string> value = ini.Get(section, key);
  if (!value || value->empty()) return fallback;
  const std::optional<int> port = ParseInt(*value);
  // ParseInt refuses text beyond int, and this check keeps the cast from wrapping: "0" and "70000"
  // both give the fallback.
  if (port && *port >= 1 && *port <= highest)
    return static_cast<unsigned short>(*port);
  LogLine("System.ini: [" + std::string(section) + "] " + std::string(key) +
          "=" + *value + " não é uma porta; usando " +
          std::to_string(fallback) + ".");
  return fallback;
}

}  // namespace varlo::base
