/*
 * Holds an INI file as a vector of raw lines. Load reads the bytes and Parse splits them; Get and
 * Set scan from the top on each call for a section header and then a key inside it; Text and Save
 * join the lines with one line ending. Only the line Set replaces or adds changes, so comments and
 * unknown lines survive a round trip.
 */
#include "database/ini_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace varlo::db {
namespace {

// Only space, tab, CR and LF count as blanks here.
std::string_view TrimBlanks(std::string_view s) {
  const char* blanks = " \t\r\n";
  const size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  const size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

// The section name of a "[name]" line, or nullopt for other lines.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = TrimBlanks(line);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  const size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  // Text after ] is ignored, so "[Main] ; note" names Main, and a line like "[Main" with no ] is
  // not a section.
  return TrimBlanks(line.substr(1, close - 1));
}

// The key of a "key=value" line (comments excluded), or nullopt.
std::optional<std::string_view> KeyOf(std::string_view line) {
  std::string_view t = TrimBlanks(line);
  // Lines starting with ;, # or [ are never keys, even when they contain =.
  if (t.empty() || t.front() == ';' || t.front() == '#' || t.front() == '[')
    return std::nullopt;
  const size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return TrimBlanks(t.substr(0, eq));
}

}  // namespace

IniFile IniFile::Load(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // errno is read right after the failed open. When it says ENOENT, or the path does not exist,
    // the file counts as empty rather than unreadable.
    if (errno == ENOENT || !std::filesystem::exists(path)) return IniFile();
    throw std::runtime_error("cannot read " + path.string() + ": " +
                             std::strerror(errno));
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return Parse(ss.str());
}

IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  // One CR LF anywhere makes the whole file save with CR LF, and empty text also starts with CR
  // LF.
  ini.crlf_ = text.empty() || text.find("\r\n") != std::string_view::npos;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(
        start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // Example: "a\r\nb\n" gives lines a and b. A final line break yields no extra empty line, and
    // Text() adds the break back.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ini.lines_.emplace_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return ini;
}

std::optional<std::string> IniFile::Get(std::string_view section,
                                        std::string_view key) const {
  bool in_section = false;
  for (const std::string& line : lines_) {
    if (auto s = SectionOf(line)) {
      // Each header sets in_section afresh, so a section name that appears twice is searched in
      // both places, and the first matching key wins.
      in_section = SameText(*s, section);
      continue;
    }
    if (!in_section) continue;
    if (auto k = KeyOf(line); k && SameText(*k, key)) {
      std::string_view t = TrimBlanks(line);
      // The value starts after the first =, so a=b=c gives b=c.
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
      // The scan stops at the header after the first matching section, so unlike Get, Set never
      // looks into a repeated section.
      if (in_section) break;
      in_section = SameText(*s, section);
      if (in_section) section_end = i + 1;
      continue;
    }
    if (!in_section) continue;
    if (auto k = KeyOf(lines_[i]); k && SameText(*k, key)) {
      lines_[i] = entry;
      return;
    }
    // section_end follows the last non-blank line, so a new key goes above blank lines between
    // sections. Example: with lines [A], x=1, an empty line and [B], setting y in A inserts
    // y=value at index 2.
    if (!TrimBlanks(lines_[i]).empty()) section_end = i + 1;
  }
  if (section_end) {
    lines_.insert(lines_.begin() + static_cast<long>(*section_end), entry);
    return;
  }
  // A new section follows one empty line, unless the file is empty or already ends in one.
  if (!lines_.empty() && !TrimBlanks(lines_.back()).empty()) lines_.emplace_back();
  lines_.push_back("[" + std::string(section) + "]");
  lines_.push_back(entry);
}

std::string IniFile::Text() const {
  const char* eol = crlf_ ? "\r\n" : "\n";
  std::string out;
  for (const std::string& line : lines_) {
    out += line;
    out += eol;
  }
  return out;
}

void IniFile::Save(const std::filesystem::path& path) const {
  // trunc empties the file before the text is written; a failed open or write shows only in the
  // stream test after write.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string text = Text();
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace varlo::db
