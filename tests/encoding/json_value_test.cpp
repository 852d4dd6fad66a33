/*
 * Tests for ParseJson and JsonValue. They cover how strings are unescaped into UTF-8 text, how
 * each value type is read and looked up, and which documents are refused with JsonError. They also
 * check that parsed values stay valid after the input text is gone and after a move.
 */
#include "encoding/json_value.h"

#include <gtest/gtest.h>

namespace varlo::encoding {
namespace {

using std::literals::string_view_literals::operator""sv;

// The text of the string value of {"s": ...}.
std::string StringOf(std::string_view json_string) {
  // Wraps the JSON string as the value of member s, so every case goes through the object parser
  // as a member value.
  const JsonValue v = ParseJson("{\"s\":" + std::string(json_string) + "}");
  return std::string(v.Find("s")->text());
}

TEST(ParseJson, StringEscapesAndEncoding) {
  struct Case {
    std::string_view json;
    std::string_view text;
  } cases[] = {
      {R"("plain")", "plain"},
      {R"("")", ""},
      {R"("a\"b\'c\/d\\e")", "a\"b'c/d\\e"},
      {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
      {R"("\u00E7\u00e7")", "\xC3\xA7\xC3\xA7"},
      {R"("\u20AC")", "\xE2\x82\xAC"},
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
      {R"("\u0000")", "\0"sv},
      {"\"P\xC3\xA3o\"", "P\xC3\xA3o"},
      {"\"tab\there\"", "tab\there"},
      // Not UTF-8 after decoding: the empty text.
      {"\"Pa\xE7o\"", ""},
      {"\"\xC0\xAF\"", ""},
      {R"("\uD83D")", ""},
      {R"("x\uDE00y")", ""},
      {R"("\uD83D\u0041")", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StringOf(c.json), c.text) << c.json;
  }
}

// Whitespace before and after the value, CR LF included, is skipped. An exponent that underflows
// reads as 0, while 1.7e308 stays exact. Find returns null for a name in the wrong case and when
// called on a value that is not an object.
TEST(ParseJson, ValuesOfEveryType) {
  const JsonValue v = ParseJson(
      " {\"n\":-12.5e1 ,\"i\":0,\"t\":true,\"f\":false,\"z\":null,"
      "\"a\":[1,[],{}],\"o\":{\"x\":\"y\"},\"tiny\":1e-400,\"big\":1.7e308}"
      "\r\n");
  ASSERT_TRUE(v.is_object());
  EXPECT_EQ(v.members().size(), 9u);
  EXPECT_EQ(v.Find("n")->number(), -125);
  EXPECT_EQ(v.Find("i")->number(), 0);
  EXPECT_TRUE(v.Find("t")->boolean());
  EXPECT_FALSE(v.Find("f")->boolean());
  EXPECT_TRUE(v.Find("z")->is_null());
  EXPECT_EQ(v.Find("a")->elements().size(), 3u);
  EXPECT_EQ(v.Find("o")->Find("x")->text(), "y");
  EXPECT_EQ(v.Find("tiny")->number(), 0);
  EXPECT_EQ(v.Find("big")->number(), 1.7e308);
  EXPECT_EQ(v.Find("N"), nullptr);  // names are case-sensitive
  EXPECT_EQ(v.Find("n")->Find("x"), nullptr);
  EXPECT_EQ(ParseJson("[\"a\",2]").elements()[1].number(), 2);
  EXPECT_EQ(ParseJson("\"s\"").text(), "s");
}

TEST(ParseJson, InvalidDocumentsFailCleanly) {
  // Exactly kMaxJsonDepth nested arrays parse. One level more, of arrays or of objects, is
  // refused, and so is a document 100000 levels deep.
  const std::string deep_ok =
      std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_NO_THROW(ParseJson(deep_ok));
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string too_deep =
      std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
  const std::string deep_objects = [] {
    std::string s;
    for (int i = 0; i <= kMaxJsonDepth; ++i) s += "{\"a\":";
    return s + "1" + std::string(kMaxJsonDepth + 1, '}');
  }();
  // Refused cases include trailing text after the value, truncation, trailing commas, unquoted or
  // single-quoted names and bad escapes. So are a raw NUL inside or after the document, a leading
  // zero or plus sign, hex, NaN and Infinity, and numbers that overflow a double. A name repeated
  // within one object is refused even after sixteen other members.
  const std::string_view cases[] = {
      "",
      "   ",
      "pack={\"a\":1}",
      "{\"a\":1} x",
      "{\"a\":1}{}",
      "{\"a\":1",
      "{\"a\":",
      "{\"a\"",
      "{\"a",
      "{",
      "[1,",
      "[1 2]",
      "{\"a\":1,}",
      "[1,]",
      "{a:1}",
      "{'a':1}",
      "{\"a\" 1}",
      "\"abc",
      R"("\x")",
      R"("\u12G4")",
      R"("\u12")",
      "\"a\0b\""sv,
      "{\"a\":1}\0"sv,
      "\0"sv,
      "tru",
      "nul",
      "True",
      "01",
      "-",
      "1.",
      ".5",
      "1e",
      "1e+",
      "+1",
      "0x10",
      "NaN",
      "Infinity",
      "1e309",
      "-1e400",
      "123456789e999999999999999999",
      "{\"a\":1,\"a\":2}",
      "{\"a\":{\"b\":1,\"c\":2,\"b\":3}}",
      "{\"a\":1,\"b\":2,\"c\":3,\"d\":4,\"e\":5,\"f\":6,\"g\":7,\"h\":8,\"i\":"
      "9,"
      "\"j\":10,\"k\":11,\"l\":12,\"m\":13,\"n\":14,\"o\":15,\"p\":16,\"q\":17,"
      "\"a\":18}",
      deep,
      too_deep,
      deep_objects,
  };
  for (std::string_view text : cases) {
    EXPECT_THROW(ParseJson(text), JsonError) << text.substr(0, 80);
  }
}

// A 4 MiB string reads back whole, and the same name in different objects is not a duplicate.
TEST(ParseJson, MegabyteStringsAndSameNamesInOtherObjects) {
  const std::string big(4 << 20, 'x');
  EXPECT_EQ(ParseJson("[\"" + big + "\"]").elements()[0].text().size(),
            big.size());
  const JsonValue v = ParseJson("[{\"a\":1},{\"a\":2},{\"b\":{\"a\":3}}]");
  EXPECT_EQ(v.elements()[1].Find("a")->number(), 2);
  EXPECT_EQ(v.elements()[2].Find("b")->Find("a")->number(), 3);
}

// Overwriting the source text and parsing other documents afterwards must not change the kept
// values. Moving the root keeps plain strings, escaped strings and nested members readable.
TEST(ParseJson, ValuesOutliveTheTextAndMoveWithTheirRoot) {
  JsonValue kept;
  {
    std::string text = R"({"a":"plain","b":"esc\u00e7","c":[{"d":1}]})";
    kept = ParseJson(text);
    // After this overwrite, any value still reading from the source text would read x instead of
    // the parsed content.
    text.assign(text.size(), 'x');
  }
  // Documents read after it reuse memory of documents that are gone.
  for (int i = 0; i < 100; ++i) {
    const JsonValue other =
        ParseJson("[\"" + std::string(i * 100, 'y') + "\"]");
    ASSERT_EQ(other.elements()[0].text().size(), i * 100u);
  }
  const JsonValue moved = std::move(kept);
  EXPECT_EQ(moved.Find("a")->text(), "plain");
  EXPECT_EQ(moved.Find("b")->text(), "esc\xC3\xA7");
  EXPECT_EQ(moved.Find("c")->elements()[0].Find("d")->number(), 1);
}

}  // namespace
}  // namespace varlo::encoding
