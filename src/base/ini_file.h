// An INI file held in memory as its lines, so that writing one key keeps
// every other line exactly as it was. Sections and keys are matched without
// regard to ASCII case, as Windows does; values are trimmed of blanks.
// Lines that are neither "[section]" nor "key=value" are kept and ignored.
//
// Not thread-safe; each caller loads its own copy.
#ifndef VARLO_BASE_INI_FILE_H_
#define VARLO_BASE_INI_FILE_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/variant.h"

namespace varlo::base {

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

// A setting that is a whole number from `low` to `high`: the value of `key`
// in `section`, or `fallback` when the key is absent or empty. A value that
// is not such a number gives `fallback` too, and a line in the program log
// naming the section, key and value.
long long SettingNumber(const IniFile& ini, std::string_view section,
                        std::string_view key, long long fallback,
                        long long low, long long high);

// A setting of System.ini that is a port number from 1 to `highest`: the
// value of `key` in `section`, or `fallback` when the key is absent or empty.
// Any other value gives `fallback` too, and a line in the program log naming
// the section, key and value.
unsigned short SettingPort(const IniFile& ini, std::string_view section,
                           std::string_view key, unsigned short fallback,
                           unsigned short highest = 65535);

// The value of `key` in `section` of the INI file, typed after
// `default_value`: an int or long long default reads an integer of that
// size, a double default a floating value ("," or "." as decimal separator),
// a bool default an integer (non-zero is true), a text default the text.
// The default comes back when the key is absent or its value does not read
// as that type; a missing file reads as empty. Throws std::invalid_argument
// (kUnknownVariantType) for an empty default, std::runtime_error when the
// file exists but cannot be read.
Variant ReadIniValue(const std::filesystem::path& file,
                     std::string_view section, std::string_view key,
                     const Variant& default_value);

// Writes `value` as the value of `key` in `section`, keeping every other line
// of the file as it was: integers in decimal, doubles with "," as decimal
// separator, booleans as "1" or "0", texts as they are. The file is written
// back even when the value cannot be written; then throws
// std::invalid_argument (kUnknownVariantType) for an empty value. Throws
// std::runtime_error when the file cannot be read or written.
void WriteIniValue(const std::filesystem::path& file, std::string_view section,
                   std::string_view key, const Variant& value);

// The text of `key` in `section` of "System.ini" in the current folder (not
// the program folder); `default_value` when the key is absent or holds the
// text "XXXOOO". When the file does not exist, logs the message
//   "Erro:" CR LF "ReadSystemConfig2(<section>,<key>,<default>);" CR LF
//   "Arquivo "System.ini" não encontrado no caminho" CR LF "<folder>"
// (the folder in double quotes) and returns the empty text.
std::string ReadSystemConfig2(std::string_view section, std::string_view key,
                              std::string_view default_value);

}  // namespace varlo::base

#endif  // VARLO_BASE_INI_FILE_H_
