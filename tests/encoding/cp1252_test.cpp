#include "encoding/cp1252.h"

#include <gtest/gtest.h>

namespace varlo::encoding {
namespace {

TEST(Cp1252, Utf8ToWindows1252) {
  struct Case {
    std::string_view utf8;
    std::string_view want;
  } cases[] = {
      {"", ""},
      {"plain ASCII \t\r\n", "plain ASCII \t\r\n"},
      {"A\xC3\xA7\xC3\xA3o", "A\xE7\xE3o"},  // Ação
      {"\xE2\x82\xAC 10", "\x80 10"},        // euro sign
      {"\xE2\x80\x9C"
       "x"
       "\xE2\x80\x9D",
       "\x93x\x94"},                                 // curly quotes
      {"\xC5\xB8\xC5\xBE\xCB\x9C", "\x9F\x9E\x98"},  // Ÿ ž ˜
      {"\xC2\xA0\xC3\xBF", "\xA0\xFF"},              // nbsp, ÿ
      {"\xC2\x81\xC2\x9D", "\x81\x9D"},              // unassigned bytes
      {"\xC4\x80", "?"},                             // Ā: not in the page
      {"\xE4\xB8\xAD\xE6\x96\x87", "??"},            // 中文
      {"\xF0\x9F\x98\x80!", "?!"},                   // emoji
      {std::string_view("a\0b", 3), std::string_view("a\0b", 3)},
      // Invalid UTF-8: one "?" per byte that belongs to no valid sequence.
      {"\xE7", "?"},                 // raw Latin-1 ç
      {"a\x80z", "a?z"},             // stray continuation byte
      {"\xC0\xAF", "??"},            // overlong slash
      {"\xED\xA0\x80", "???"},       // encoded surrogate
      {"\xF4\x90\x80\x80", "????"},  // above U+10FFFF
      {"\xE2\x82", "??"},            // cut short
      {"\xE2\x82z", "??z"},
      {"\xFF\xFE", "??"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToWindows1252(c.utf8), c.want) << c.utf8;
  }
}

TEST(Cp1252, Windows1252ToUtf8) {
  struct Case {
    std::string_view bytes;
    std::string_view want;
  } cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"A\xE7\xE3o", "A\xC3\xA7\xC3\xA3o"},
      {"\x80", "\xE2\x82\xAC"},
      {"\x8D", "\xC2\x8D"},
      {"\x99", "\xE2\x84\xA2"},
      {"\xFF", "\xC3\xBF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Windows1252ToUtf8(c.bytes), c.want) << c.bytes;
  }
}

TEST(Cp1252, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToWindows1252(Windows1252ToUtf8(all)), all);
}

TEST(Cp1252, FitKeepsWhatThePageHoldsAndMarksTheRest) {
  EXPECT_EQ(FitWindows1252("Caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD"),
            "Caf\xC3\xA9 \xE2\x82\xAC ?");
}

}  // namespace
}  // namespace varlo::encoding
