// An INI file held in memory as its lines, so that writing one key keeps
// every other line exactly as it was. Sections and keys are matched without
// regard to ASCII case, as Windows does; values are trimmed of blanks.
// Lines that are neither "[section]" nor "key=value" are kept and ignored.
//
// Not thread-safe; each caller loads its own copy.
#ifndef VARLO_DATABASE_INI_FILE_H_
#define VARLO_DATABASE_INI_FILE_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varlo::db {

class IniFile {
 public:
  IniFile() = default;

  // Reads the file. A missing file gives an empty IniFile. Throws
  // std::runtime_error naming the path when the file exists but cannot be read.
  static IniFile Load(const std::filesystem::path& path);
  // Parses INI text (lines end in LF or CR LF).
  static IniFile Parse(std::string_view text);

  // The value of key in section, or std::nullopt when either is absent.
  std::optional<std::string> Get(std::string_view section,
                                 std::string_view key) const;

  // Sets key in section: replaces the value of its first occurrence, or adds
  // the key at the end of the section, or adds the section at the end.
  void Set(std::string_view section, std::string_view key,
           std::string_view value);

  // The whole text, with the line ending the file used (CR LF when it had
  // any, LF otherwise; CR LF for a new file).
  std::string Text() const;

  // Writes Text() to path. Throws std::runtime_error naming the path on failure.
  void Save(const std::filesystem::path& path) const;

 private:
  std::vector<std::string> lines_;
  bool crlf_ = true;
};

}  // namespace varlo::db

#endif  // VARLO_DATABASE_INI_FILE_H_
