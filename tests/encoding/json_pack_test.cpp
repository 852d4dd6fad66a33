/*
 * Tests for the pack readers over parsed JSON. PackRecords and IsStandardPack recognise the
 * three-member list envelope. The Pack accessors each read one named member of a record, with
 * their own rules for absence, null, comma-decimal text, rounding and range. QuestionnaireParts
 * picks out an optional Cliente object and DataFieldDetail array, and ReadJsonPack accepts only a
 * whole JSON object. Every failure surfaces as JsonError.
 */
#include "encoding/json_pack.h"

#include <gtest/gtest.h>

#include <charconv>

namespace varlo::encoding {
namespace {

// Records exist only when the root has exactly three members and one of them, matched
// case-sensitively as DataFieldList, holds an array. The other two names are not checked. An extra
// member, a missing member or an object in place of the array gives no records.
TEST(PackRecords, OnlyTheThreeMemberLayoutHasRecords) {
  struct Case {
    std::string_view pack;
    std::size_t records;
  } cases[] = {
      {R"({"DataSetName":"P","DataSetCount":2,"DataFieldList":[{"a":1},{"a":2}]})",
       2},
      {R"({"DataFieldList":[{"a":1}],"x":0,"y":0})", 1},
      {R"({"DataSetName":"P","DataSetCount":1,"DataFieldList":[{"a":1}],"Extra":1})",
       0},
      {R"({"DataSetName":"P","DataFieldList":[{"a":1}]})", 0},
      {R"({"DataSetName":"P","DataSetCount":1,"datafieldlist":[{"a":1}]})", 0},
      {R"({"DataSetName":"P","DataSetCount":0,"DataFieldList":[]})", 0},
      {R"({"DataSetName":"P","DataSetCount":1,"DataFieldList":{"a":1}})", 0},
      {R"({})", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackRecords(ParseJson(c.pack)).size(), c.records) << c.pack;
  }
  const JsonValue root = ParseJson(
      R"({"DataSetName":"P","DataSetCount":2,"DataFieldList":[{"a":"x"},{"a":"y"}]})");
  // Records keep list order, so index 0 is the first object of DataFieldList.
  const auto records = PackRecords(root);
  EXPECT_EQ(PackText(records[0], "a"), "x");
  EXPECT_EQ(PackText(records[1], "a"), "y");
}

// One accessor call on the member "m" of a one-member record, with the
// result as text ("error" when it throws JsonError).
using Accessor = std::string (*)(const JsonValue&);

// An empty member_json stands for an absent member: the record is then {} rather than one with m
// set to something. A JsonError thrown by the accessor is reported as the text error.
std::string Read(Accessor accessor, std::string_view member_json) {
  const JsonValue record = ParseJson(
      member_json.empty() ? std::string("{}")
                          : "{\"m\":" + std::string(member_json) + "}");
  try {
    return accessor(record);
  } catch (const JsonError&) {
    return "error";
  }
}

std::string Bool(bool b) { return b ? "true" : "false"; }

std::string ShortestText(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

TEST(PackAccessors, EachAccessorOnEachKindOfValue) {
  // PackHas only asks whether the member exists, so null and the empty string both count as
  // present.
  const Accessor has = [](const JsonValue& r) { return Bool(PackHas(r, "m")); };
  // PackFilled is true only for a non-empty string, and a single blank counts. Absent, null and
  // the empty string give false, while numbers and booleans throw.
  const Accessor filled = [](const JsonValue& r) {
    return Bool(PackFilled(r, "m"));
  };
  // PackNonZero reads numbers, booleans and comma-decimal numeric text, so the texts 0 and 0,0 are
  // false and true is true. Absent and null give false, while the empty text, other text and
  // arrays throw.
  const Accessor nonzero = [](const JsonValue& r) {
    return Bool(PackNonZero(r, "m"));
  };
  const Accessor text = [](const JsonValue& r) { return PackText(r, "m"); };
  // PackInt rounds numbers half to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. It throws
  // outside the 32-bit signed range. Text may carry blanks and a sign but no decimals.
  const Accessor integer = [](const JsonValue& r) {
    return std::to_string(PackInt(r, "m"));
  };
  // PackBool takes true, false or a number, where any non-zero number such as -1 is true. Text and
  // null throw.
  const Accessor boolean = [](const JsonValue& r) {
    return Bool(PackBool(r, "m"));
  };
  // PackFloat takes numbers, or text with a comma decimal and an optional exponent. A point
  // decimal, a thousands separator, a lone comma, empty text or an overflowing value throws.
  const Accessor floating = [](const JsonValue& r) {
    return ShortestText(PackFloat(r, "m"));
  };
  // PackMoney keeps four decimals: 0.12345678 rounds up to 0.1235, and the text 12,34565 is a tie
  // that stays at the even digit, 12.3456. SqlText writes a point and drops trailing zeros. Values
  // out of range, such as 1e20, throw.
  const Accessor money = [](const JsonValue& r) {
    return PackMoney(r, "m").SqlText();
  };
  // PackFilledText gives no value for an absent member, null or the empty string, and throws for
  // anything that is not a string.
  const Accessor filled_text = [](const JsonValue& r) {
    return PackFilledText(r, "m").value_or("(absent)");
  };
  // PackScalarText writes numbers with a comma decimal, booleans as True or False and null as the
  // empty text. It throws for arrays, objects and an absent member.
  const Accessor scalar = [](const JsonValue& r) {
    return PackScalarText(r, "m");
  };
  struct Case {
    Accessor accessor;
    std::string_view member;  // "" for an absent member
    std::string_view want;
  } cases[] = {
      {has, "", "false"},
      {has, "null", "true"},
      {has, "\"\"", "true"},
      {filled, "", "false"},
      {filled, "null", "false"},
      {filled, "\"\"", "false"},
      {filled, "\" \"", "true"},
      {filled, "0", "error"},
      {filled, "true", "error"},
      {nonzero, "", "false"},
      {nonzero, "null", "false"},
      {nonzero, "0", "false"},
      {nonzero, "0.0001", "true"},
      {nonzero, "\"12\"", "true"},
      {nonzero, "\"0\"", "false"},
      {nonzero, "\"0,0\"", "false"},
      {nonzero, "\"\"", "error"},
      {nonzero, "\"abc\"", "error"},
      {nonzero, "true", "true"},
      {nonzero, "[]", "error"},
      {text, "\"Ol\\u00e1\"", "Ol\xC3\xA1"},
      {text, "\"\xE4\xB8\xAD!\"", "?!"},
      {text, "\"Pa\xE7o\"", ""},
      {text, "\"\"", ""},
      {text, "12", "error"},
      {text, "null", "error"},
      {text, "", "error"},
      {integer, "12", "12"},
      {integer, "-7", "-7"},
      {integer, "2.5", "2"},
      {integer, "3.5", "4"},
      {integer, "-2.5", "-2"},
      {integer, "2.6", "3"},
      {integer, "2147483647", "2147483647"},
      {integer, "-2147483648", "-2147483648"},
      {integer, "2147483648", "error"},
      {integer, "1e300", "error"},
      {integer, "\"42\"", "42"},
      {integer, "\" -42 \"", "-42"},
      {integer, "\"+5\"", "5"},
      {integer, "\"2147483648\"", "error"},
      {integer, "\"4.5\"", "error"},
      {integer, "\"4,5\"", "error"},
      {integer, "\"\"", "error"},
      {integer, "\"12a\"", "error"},
      {integer, "true", "error"},
      {integer, "", "error"},
      {boolean, "true", "true"},
      {boolean, "false", "false"},
      {boolean, "0", "false"},
      {boolean, "-1", "true"},
      {boolean, "\"true\"", "error"},
      {boolean, "null", "error"},
      {floating, "12.5", "12.5"},
      {floating, "-1e2", "-100"},
      {floating, "\"12,5\"", "12.5"},
      {floating, "\" -0,25 \"", "-0.25"},
      {floating, "\"3\"", "3"},
      {floating, "\"1,5E2\"", "150"},
      {floating, "\"12.5\"", "error"},
      {floating, "\"1.000,5\"", "error"},
      {floating, "\"\"", "error"},
      {floating, "\",\"", "error"},
      {floating, "\"1e999\"", "error"},
      {floating, "false", "error"},
      {money, "12.5", "12.5"},
      {money, "0.29", "0.29"},
      {money, "1.00004", "1"},
      {money, "0.12345678", "0.1235"},
      {money, "\"12,34565\"", "12.3456"},
      {money, "\"-0,5\"", "-0.5"},
      {money, "\"12.5\"", "error"},
      {money, "1e20", "error"},
      {money, "\"abc\"", "error"},
      {money, "null", "error"},
      {filled_text, "\"x\"", "x"},
      {filled_text, "\"\"", "(absent)"},
      {filled_text, "null", "(absent)"},
      {filled_text, "", "(absent)"},
      {filled_text, "5", "error"},
      {scalar, "\"1,5\"", "1,5"},
      {scalar, "\"Ol\\u00e1\"", "Ol\xC3\xA1"},
      {scalar, "1.5", "1,5"},
      {scalar, "12", "12"},
      {scalar, "-0.25", "-0,25"},
      {scalar, "true", "True"},
      {scalar, "false", "False"},
      {scalar, "null", ""},
      {scalar, "[]", "error"},
      {scalar, "{}", "error"},
      {scalar, "", "error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.accessor, c.member), c.want) << c.member;
  }
}

// Standard means exactly three members with DataFieldList an array; the list may be empty or hold
// empty objects. An object in place of the array, or only two members, disqualifies the pack.
TEST(IsStandardPack, ThreeMembersWithADataFieldListArray) {
  struct Case {
    std::string_view pack;
    bool standard;
  } cases[] = {
      {R"({"DataSetName":"P","DataSetCount":0,"DataFieldList":[]})", true},
      {R"({"DataSetName":"P","DataSetCount":1,"DataFieldList":[{}]})", true},
      {R"({"DataSetName":"P","DataSetCount":1,"DataFieldList":{}})", false},
      {R"({"DataSetName":"P","DataFieldList":[]})", false},
      {R"({"a":1,"b":2,"c":3})", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsStandardPack(ParseJson(c.pack)), c.standard) << c.pack;
  }
}

// The JsonError text names the failing member between double quotes.
TEST(PackAccessors, ErrorsNameTheMember) {
  const JsonValue record = ParseJson(R"({"Qtd":"x"})");
  try {
    PackInt(record, "Qtd");
    FAIL() << "no error";
  } catch (const JsonError& e) {
    EXPECT_NE(std::string(e.what()).find("\"Qtd\""), std::string::npos);
  }
}

// parts.cliente is null when Cliente is absent. has_answers tells whether DataFieldDetail was
// present, and answers holds its elements, empty objects included.
TEST(QuestionnaireParts, ClienteAndAnswersAreEachOptional) {
  const JsonValue both = ParseJson(
      R"({"Cliente":{"Nome":"Ana"},"DataFieldDetail":[{"QuestaoId":"1"},{}]})");
  QuestionnairePack parts = QuestionnaireParts(both);
  ASSERT_NE(parts.cliente, nullptr);
  EXPECT_EQ(PackText(*parts.cliente, "Nome"), "Ana");
  EXPECT_TRUE(parts.has_answers);
  EXPECT_EQ(parts.answers.size(), 2u);

  parts = QuestionnaireParts(ParseJson(R"({"Cliente":{}})"));
  EXPECT_NE(parts.cliente, nullptr);
  EXPECT_FALSE(parts.has_answers);
  parts = QuestionnaireParts(ParseJson(R"({"DataFieldDetail":[{}]})"));
  EXPECT_EQ(parts.cliente, nullptr);
  EXPECT_EQ(parts.answers.size(), 1u);
}

// ReadJsonPack throws JsonError for anything but a complete JSON object. That covers a prefix
// before the brace, a top-level array, a bare number or string, empty input and a truncated
// object.
TEST(ReadJsonPack, OnlyAnObjectIsAPack) {
  const std::string_view bad[] = {
      R"(pack={"DataFieldList":[]})",
      R"([{"a":1}])",
      "12",
      "\"text\"",
      "",
      R"({"a":1)",
  };
  for (std::string_view pack : bad) {
    EXPECT_THROW(ReadJsonPack(pack), JsonError) << pack;
  }
  // Reading a pack masks nothing: the Senha value comes back exactly as written.
  const JsonValue root = ReadJsonPack(
      R"({"DataSetName":"P","DataSetCount":1,"DataFieldList":[{"Senha":"1234"}]})");
  EXPECT_EQ(PackText(PackRecords(root)[0], "Senha"), "1234");
}

}  // namespace
}  // namespace varlo::encoding
