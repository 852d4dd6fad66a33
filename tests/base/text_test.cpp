#include "base/text.h"

#include <gtest/gtest.h>

#include <vector>

namespace varlo::base {
namespace {

TEST(Text, IsNumber) {
  struct Case {
    const char* text;
    bool want;
  } cases[] = {
      {"0123", true},
      {"7", true},
      {"1234567890123456789", true},    // 19 digits
      {"12345678901234567890", false},  // 20 digits
      {"", false},
      {"-1", false},
      {"+1", false},
      {" 1", false},
      {"1 ", false},
      {"1,5", false},
      {"1.5", false},
      {"１", false},  // a full-width digit is not a decimal digit here
  };
  for (const Case& c : cases) EXPECT_EQ(IsNumber(c.text), c.want) << c.text;
}

TEST(Text, IsYesWord) {
  struct Case {
    const char* text;
    bool want;
  } cases[] = {
      {" sim ", true},
      {"S", true},
      {"s", true},
      {"1", true},
      {"true", true},
      {"Com Certeza", true},
      {"  permitido\t", true},
      {"LOGIN ACEITO", true},
      {"TEM PERMISSÃO", true},
      {"PERMISSÃO CONCEDIDA", true},
      {"tem permissão", false},  // the accented letter is not upper-cased
      {"nao", false},
      {"N", false},
      {"", false},
      {"   ", false},
      {"0", false},
      {"SIMM", false},
      {"COM  CERTEZA", false},
      {"10", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsYesWord(c.text), c.want) << c.text;
}

TEST(Text, ReplaceText) {
  struct Case {
    const char* text;
    const char* old_piece;
    const char* new_piece;
    const char* want;
  } cases[] = {
      {"1,,2", ",", ".", "1..2"},
      {"xxx", "x", "xx", "xxxxxx"},
      {"Total: {TOTAL} / {total}", "{TOTAL}", "12,50", "Total: 12,50 / 12,50"},
      {"C:\\a\\b", "\\", "/", "C:/a/b"},
      {"'a'b'", "'", "", "ab"},
      {"abab", "AB", "", ""},
      {"aaa", "aa", "b", "ab"},  // from the end: the last two go first
      {"sem nada", "x", "y", "sem nada"},
      {"", "x", "y", ""},
      {"abc", "", "y", "abc"},
      {"ÇA ça", "ça", "ok", "ÇA ok"},  // only a to z ignore case
      {"a b c", " ", "%", "a%b%c"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReplaceText(c.text, c.old_piece, c.new_piece), c.want)
        << c.text << " / " << c.old_piece << " -> " << c.new_piece;
}

TEST(Text, TrimBlanksAndSameText) {
  EXPECT_EQ(TrimBlanks(" \t\r\n a b \r\n"), "a b");
  EXPECT_EQ(TrimBlanks("   "), "");
  EXPECT_TRUE(SameTextNoCase("System.INI", "system.ini"));
  EXPECT_FALSE(SameTextNoCase("Ç", "ç"));
  EXPECT_FALSE(SameTextNoCase("ab", "abc"));
}

TEST(Text, SplitLinesReadsEveryLineEnd) {
  struct Case {
    const char* text;
    std::vector<std::string_view> want;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\rc\r\n", {"a", "b", "c"}},
      {"a\r\n\r\n", {"a", ""}},
      {"\n", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitLines(c.text), c.want) << c.text;
}

TEST(TextTest, LatinCaseOfAccentedLetters) {
  struct Case {
    const char* text;
    const char* lower;
    const char* upper;
  } cases[] = {
      {"JOÃO Ç", "joão ç", "JOÃO Ç"},
      {"ação", "ação", "AÇÃO"},
      {"ÀÞ àþ", "àþ àþ", "ÀÞ ÀÞ"},
      // The signs among the letters and the letters of one case alone stay.
      {"× ÷ ß ÿ", "× ÷ ß ÿ", "× ÷ ß ÿ"},
      {"Œ €", "Œ €", "Œ €"},     // outside Latin-1
      {"\xC3", "\xC3", "\xC3"},  // a lead byte at the end is kept
      {"Z@[`{", "z@[`{", "Z@[`{"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LowerLatin(c.text), c.lower) << c.text;
    EXPECT_EQ(UpperLatin(c.text), c.upper) << c.text;
  }
}

TEST(TextTest, PercentEncodeReadsBack) {
  EXPECT_EQ(PercentEncode("/cg.asp?a=b&c d%ç~_-."),
            "%2Fcg.asp%3Fa%3Db%26c%20d%25%C3%A7~_-.");
  for (const std::string text : {"", "a+b", "[1]=77\r\n", "50%_off"})
    EXPECT_EQ(PercentDecode(PercentEncode(text), true), text);
}

}  // namespace
}  // namespace varlo::base
