/*
 * Writes a byte string as a quoted JSON string, using one of two 256-entry tables built at compile
 * time: the list table also escapes '/', the plain one does not. Both entry points go through
 * AppendEscaped, which copies runs of bytes that need no change in one append and stops only at
 * bytes the table marks. Only the list form decodes multi-byte UTF-8, writing '?' for each byte
 * that does not start a well-formed sequence.
 */
#include "encoding/json_writer.h"

#include <array>

#include "encoding/ascii.h"
#include "encoding/utf8.h"

namespace varlo::encoding {
namespace {

// What each byte becomes: 0 unchanged, 'u' a \u00XX escape, 'U' possibly
// the start of a multi-byte sequence, any other value the letter after the
// backslash.
using EscapeTable = std::array<char, 256>;

constexpr EscapeTable MakeTable(bool escape_slash) {
  EscapeTable t{};
  for (int b = 0; b < 0x20; ++b) t[b] = 'u';
  for (int b = 0x80; b < 0x100; ++b) t[b] = 'U';
  t['\b'] = 'b';
  t['\t'] = 't';
  t['\n'] = 'n';
  t['\f'] = 'f';
  t['\r'] = 'r';
  t['"'] = '"';
  t['\\'] = '\\';
  if (escape_slash) t['/'] = '/';
  return t;
}

constexpr EscapeTable kListTable = MakeTable(true);
constexpr EscapeTable kPlainTable = MakeTable(false);

void AppendEscaped(std::string_view text, const EscapeTable& table,
                   bool check_utf8, std::string* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The slash setting is read back from the table and passed to SkipPlainBytes, so the skip agrees
  // with the table about '/'.
  const bool escape_slash = table['/'] != 0;
  out->push_back('"');
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  while (true) {
    i = SkipPlainBytes(text, i, escape_slash);
    if (i >= text.size()) break;
    const unsigned char b = static_cast<unsigned char>(text[i]);
    const char action = table[b];
    if (action == 'U') {
      char32_t cp;
      // Without the check, every byte at or above 0x80 counts as a one-byte sequence and is kept.
      const std::size_t len = check_utf8 ? DecodeUtf8(text, i, &cp) : 1;
      if (len != 0) {
        i += len;
        continue;
      }
      // For a malformed byte, flush the pending run, write '?' in its place and resume at the next
      // byte, so any stray continuation bytes are also looked at one by one.
      out->append(text.data() + run, i - run);
      out->push_back('?');
      run = ++i;
      continue;
    }
    out->append(text.data() + run, i - run);
    out->push_back('\\');
    if (action == 'u') {
      out->append("u00");
      out->push_back(kHex[b >> 4]);
      out->push_back(kHex[b & 0xF]);
    } else {
      out->push_back(action);
    }
    run = ++i;
  }
  out->append(text.data() + run, text.size() - run);
  out->push_back('"');
}

}  // namespace

void AppendListJsonString(std::string_view utf8, std::string* out) {
  AppendEscaped(utf8, kListTable, true, out);
}

void AppendPlainJsonString(std::string_view text, std::string* out) {
  AppendEscaped(text, kPlainTable, false, out);
}

}  // namespace varlo::encoding
