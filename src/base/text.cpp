#include "base/text.h"

namespace varlo::base {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
    text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
    text.remove_suffix(1);
  return text;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAsciiChar(c);
  return out;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAsciiChar(c);
  return out;
}

namespace {

// `text` with A to Z moved by `ascii_shift` and the second byte of a Latin-1
// letter (C3 xx) from `first` to `first` + 0x1E moved by `latin_shift`.
std::string ShiftLatin(std::string_view text, char ascii_first, int ascii_shift,
                       unsigned char first, int latin_shift) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c >= static_cast<unsigned char>(ascii_first) &&
        c <= static_cast<unsigned char>(ascii_first + 25)) {
      out[i] = static_cast<char>(c + ascii_shift);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      const auto next = static_cast<unsigned char>(out[i + 1]);
      // The multiplication and division signs sit among the letters.
      if (next >= first && next <= first + 0x1E && next != first + 0x17)
        out[i + 1] = static_cast<char>(next + latin_shift);
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string LowerLatin(std::string_view text) {
  return ShiftLatin(text, 'A', 'a' - 'A', 0x80, 0x20);
}

std::string UpperLatin(std::string_view text) {
  return ShiftLatin(text, 'a', 'A' - 'a', 0xA0, -0x20);
}

bool SameTextNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperAsciiChar(a[i]) != UpperAsciiChar(b[i])) return false;
  return true;
}

bool IsYesWord(std::string_view text) {
  static constexpr std::string_view kYesWords[] = {
      "S",
      "SIM",
      "Y",
      "YES",
      "1",
      "T",
      "TRUE",
      "V",
      "VERDADE",
      "VERDADEIRO",
      "OK",
      "AFIRMATIVO",
      "LIGADO",
      "ACESO",
      "CORRETO",
      "CONFIRMADO",
      "CERTO",
      "COM CERTEZA",
      "CERTAMENTE",
      "ACEITO",
      "PERMITIDO",
      "TEM PERMISSÃO",
      "LOGIN ACEITO",
      "PERMISSÃO CONCEDIDA",
  };
  const std::string word = UpperAscii(TrimBlanks(text));
  for (std::string_view yes : kYesWords)
    if (word == yes) return true;
  return false;
}

bool IsNumber(std::string_view text) {
  if (text.empty() || text.size() > 19) return false;
  for (char c : text)
    if (!IsAsciiDigit(c)) return false;
  return true;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string ReplaceText(std::string_view text, std::string_view old_piece,
                        std::string_view new_piece) {
  std::string s(text);
  if (old_piece.empty()) return s;
  // Backwards, one position at a time, as the callers' templates expect: a
  // replacement is never scanned again, and the position is pulled back to
  // the end when a replacement shortened the text.
  std::size_t p = s.size();
  while (p > 0) {
    if (p > s.size()) p = s.size();
    const std::size_t at = p - 1;
    if (at + old_piece.size() <= s.size() &&
        SameTextNoCase(std::string_view(s).substr(at, old_piece.size()),
                       old_piece)) {
      s.replace(at, old_piece.size(), new_piece);
    }
    --p;
  }
  return s;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(std::string_view text, bool plus_is_blank) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
        HexDigitValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigitValue(text[i + 1]) * 16 +
                                      HexDigitValue(text[i + 2])));
      i += 2;
    } else if (c == '+' && plus_is_blank) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

namespace {

// `text` with the bytes for which `escape` holds written as "%XX"
// (upper-case hex), every other byte kept.
template <class Escape>
std::string PercentEscape(std::string_view text, Escape escape) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (escape(byte)) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string EscapeControls(std::string_view text) {
  return PercentEscape(text, [](unsigned char b) { return b < 0x20 || b == 0x7F; });
}

std::string PercentEncode(std::string_view text) {
  return PercentEscape(text, [](unsigned char b) {
    const bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    return !(letter || IsAsciiDigit(static_cast<char>(b)) || b == '-' ||
             b == '_' || b == '.' || b == '~');
  });
}

}  // namespace varlo::base
