// The program's text scramble (used for operator passwords) and the
// protected settings file built on it ("configSecure.ini"). The scramble
// hides a text from a casual look; it is not encryption.
//
// Keys are texts of decimal digits and capital letters. The two keys the
// program uses by default are settings of System.ini in the program folder:
//
//   [Seguranca]
//   ChaveCriptografia=<default key>      (kBuiltInScrambleKey when absent)
//   ChaveArquivoSeguro=<file key>        (kBuiltInSecureFileKey when absent)
//
// The default key must be the one the database's password functions use
// (EncodeStr255 with an empty key): passwords stored in "Fornecedores" are
// scrambled with it.
//
// Plain functions, thread-safe.
#ifndef VARLO_BASE_SCRAMBLE_H_
#define VARLO_BASE_SCRAMBLE_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace varlo::base {

// The protected settings file, in the process's current folder.
inline constexpr char kSecureSettingsFile[] = "configSecure.ini";

inline constexpr char kBuiltInScrambleKey[] = "73926184052";
inline constexpr char kBuiltInSecureFileKey[] = "58203917462038517294630185274";

// The default scramble key: the setting [Seguranca] ChaveCriptografia, or
// kBuiltInScrambleKey when it is absent or empty.
std::string DefaultScrambleKey();

// The key of the protected settings file: [Seguranca] ChaveArquivoSeguro, or
// kBuiltInSecureFileKey.
std::string SecureFileKey();

// Each character of `text` (a UTF-8 code point) XOR the value of a key
// character: for the i-th character (i from 1) the key character at 0-based
// index i mod L, L the key's length, valued 0-9 for "0"-"9", 10-35 for
// "A"-"Z" (upper-cased first), 0 for anything else. An empty key means
// DefaultScrambleKey(). A character that becomes code 0 is kept and the
// message "Caractere zero encontrado na criptografia." is logged. The result
// has as many characters as `text`; the operation is its own inverse.
std::string ScrambleText(std::string_view text, std::string_view key);

// ScrambleText(reverse of ScrambleText(text, key), key), the characters
// reversed in order. Also its own inverse. Passwords are kept in this form
// with the default key.
std::string ScrambleTwice(std::string_view text, std::string_view key);

// The value of the first "name=value" line of the protected file whose name
// equals `name` without regard to case; `default_value` when there is none
// or the file does not exist. Throws std::runtime_error when the file exists
// but cannot be read.
std::string ReadSecureValue(std::string_view name,
                            std::string_view default_value,
                            const std::filesystem::path& file);

// Sets `name` to `value` in the protected file (replacing its first line, or
// adding one; an empty value removes the line) and writes the file anew.
// Throws std::runtime_error when the file cannot be read or written.
void WriteSecureValue(std::string_view name, std::string_view value,
                      const std::filesystem::path& file);

// The protected file's content for the lines' text `text` (hex digits of its
// bytes, scrambled twice with SecureFileKey()), and back. Decoding ignores a
// trailing odd character and skips pairs that are not hexadecimal.
std::string EncodeSecureText(std::string_view text);
std::string DecodeSecureText(std::string_view content);

}  // namespace varlo::base

#endif  // VARLO_BASE_SCRAMBLE_H_
