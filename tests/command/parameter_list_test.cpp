#include "command/parameter_list.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/text.h"
#include "command/request.h"
#include "database/query_helpers.h"

namespace varlo::command {
namespace {

std::string Joined(const ParameterList& list) {
  std::string out;
  for (const std::string& item : list.items()) out += "[" + item + "]";
  return out;
}

TEST(ParameterListTest, SplitsAndDecodesPieces) {
  struct Case {
    const char* encoded;
    const char* items;
  } cases[] = {
      {"", ""},
      {"a=1&b=2", "[a=1][b=2]"},
      {"a=1&", "[a=1]"},
      {"a=1&&b=2", "[a=1][][b=2]"},
      {"&a", "[][a]"},
      {"1&12", "[1][12]"},
      {"nome=Minha+Consulta", "[nome=Minha Consulta]"},
      {"x=%2B1%3D2", "[x=+1=2]"},
      {"x=a%26b", "[x=a&b]"},
      {"x=%C3%A7", "[x=\xC3\xA7]"},
      {"x=%41%4a%4A", "[x=AJJ]"},
      // Malformed escapes stay as received.
      {"x=100%", "[x=100%]"},
      {"x=%4", "[x=%4]"},
      {"x=%zz1", "[x=%zz1]"},
      {"x=%%41", "[x=%A]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoded);
    EXPECT_EQ(Joined(ParameterList::Parse(c.encoded)), c.items);
  }
}

TEST(ParameterListTest, DecodesNulBytes) {
  ParameterList list = ParameterList::Parse("x=%00y");
  EXPECT_EQ(list.Item(1), std::string("x=\0y", 4));
}

TEST(ParameterListTest, ReadsItemsAndValues) {
  ParameterList list = ParameterList::Parse("a=1&12&&b=x=y&c=");
  EXPECT_EQ(list.size(), 5u);
  EXPECT_EQ(list.Item(1), "a=1");
  EXPECT_EQ(list.Value(1), "1");
  // A bare piece loses its first character when read as a value.
  EXPECT_EQ(list.Item(2), "12");
  EXPECT_EQ(list.Value(2), "2");
  EXPECT_EQ(list.Value(3), "");
  EXPECT_EQ(list.Value(4), "x=y");
  EXPECT_EQ(list.Value(5), "");
  EXPECT_THROW(list.Item(0), ParameterError);
  EXPECT_THROW(list.Item(6), ParameterError);
  EXPECT_THROW(list.Value(6), ParameterError);
}

TEST(ParameterListTest, ReadsIntegers) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      {"0", 0},
      {"7", 7},
      {"007", 7},
      {"-12", -12},
      {"+12", 12},
      {"  42", 42},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseInteger(c.text), c.value);
  }
  const char* errors[] = {
      "",     "x",   "1x",  "1 ",         "1.0",         "1,0",
      "-",    "+",   "--1", "2147483648", "-2147483649", "99999999999999999999",
      "0x10", "$10", " "};
  for (const char* text : errors) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ParseInteger(text), ParameterError);
  }
}

TEST(ParameterListTest, IntegerOfItemReadsTheWholePiece) {
  ParameterList list = ParameterList::Parse("1&2&u=3");
  EXPECT_EQ(list.IntegerOfItem(1), 1);
  EXPECT_EQ(list.IntegerOfItem(2), 2);
  EXPECT_THROW(list.IntegerOfItem(3), ParameterError);
  EXPECT_EQ(list.Integer(3), 3);
}

TEST(ParameterListTest, ReadsRealsWithTheDecimalSeparator) {
  struct Case {
    const char* text;
    char separator;
    double value;
  } cases[] = {
      {"12,5", ',', 12.5}, {"12", ',', 12.0},   {" -0,25 ", ',', -0.25},
      {"1,5e2", ',', 150}, {"12.5", '.', 12.5}, {"+3", ',', 3.0},
      {",5", ',', 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(ParseReal(c.text, c.separator), c.value);
  }
  struct Error {
    const char* text;
    char separator;
  } errors[] = {{"12.5", ','},  {"12,5", '.'}, {"", ','},    {"abc", ','},
                {"1,2,3", ','}, {"inf", ','},  {"nan", ','}, {"1.000,5", ','},
                {",", ','},     {"1e", ','},   {"1-2", ','}};
  for (const Error& e : errors) {
    SCOPED_TRACE(e.text);
    EXPECT_THROW(ParseReal(e.text, e.separator), ParameterError);
  }
}

TEST(ParameterListTest, ReadsDateTimes) {
  using namespace std::chrono;
  struct Case {
    const char* text;
    DateTime value;
  } cases[] = {
      {"25/12/2018", local_days{year{2018} / 12 / 25}},
      {"25/12/2018 19:05:00",
       local_days{year{2018} / 12 / 25} + hours{19} + minutes{5}},
      {"25/12/2018 19:05",
       local_days{year{2018} / 12 / 25} + hours{19} + minutes{5}},
      {"1/2/2018 7:05:09.250", local_days{year{2018} / 2 / 1} + hours{7} +
                                   minutes{5} + seconds{9} + milliseconds{250}},
      {" 29/02/2020 ", local_days{year{2020} / 2 / 29}},
      {"31/12/1999 23:59:59", local_days{year{1999} / 12 / 31} + hours{23} +
                                  minutes{59} + seconds{59}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDateTime(c.text), c.value);
  }
  const char* errors[] = {"",
                          "x",
                          "2018-12-25",
                          "12/25/2018",
                          "29/02/2019",
                          "25/12/2018 24:00",
                          "25/12/2018 10:60",
                          "25/12/2018 10:00:60",
                          "25/12/2018T10:00",
                          "25/12",
                          "25/12/20181",
                          "25/12/2018 10",
                          "00/12/2018",
                          "25/13/2018"};
  for (const char* text : errors) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ParseDateTime(text), ParameterError);
  }
}

TEST(ParameterListTest, TwoDigitYearsFallInTheCenturyWindow) {
  using namespace std::chrono;
  // Whatever today is, "01/01/00" is 2000 until 2050.
  year_month_day ymd{floor<days>(ParseDateTime("01/01/00"))};
  EXPECT_EQ(static_cast<int>(ymd.year()), 2000);
}

TEST(ParameterListTest, ReadsFlags) {
  struct Case {
    const char* text;
    bool value;
  } cases[] = {{"1", true},  {"S", true},    {"s", true},  {"Sim", true},
               {"y", true},  {" yes", true}, {"0", false}, {"N", false},
               {"", false},  {"  ", false},  {"T", false}, {"true", false},
               {"10", true}, {"x1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsFlagText(c.text), c.value);
  }
}

TEST(ParameterListTest, ReadsYesWords) {
  struct Case {
    const char* text;
    bool value;
  } cases[] = {
      {" sim ", true},
      {"S", true},
      {"verdadeiro", true},
      {"Login Aceito", true},
      {"TEM PERMISSÃO", true},
      {"com certeza", true},
      {"nao", false},
      {"", false},
      {"0", false},
      {"tem permissão", false},  // the accented letter is not upper-cased
      {"simm", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(base::IsYesWord(c.text), c.value);
  }
  EXPECT_TRUE(ParameterList::Parse("p=sim").YesWord(1));
  EXPECT_FALSE(ParameterList::Parse("p=talvez").YesWord(1));
}

TEST(RequestTest, BuildsDocumentAndParameters) {
  struct Case {
    const char* method;
    const char* target;
    const char* content_type;
    const char* body;
    const char* document;
    const char* items;
  } cases[] = {
      {"GET", "/hello", "", "", "/hello", ""},
      {"GET", "/pedidos.asp?a=1&b=x", "", "", "/pedidos.asp", "[a=1][b=x]"},
      {"GET", "/ol%C3%A1?x=a+b", "", "", "/ol\xC3\xA1", "[x=a b]"},
      {"GET", "/a+b%2Fc%zz", "", "", "/a+b/c%zz", ""},
      {"GET", "http://host:8682/cg.asp?c=1", "", "", "/cg.asp", "[c=1]"},
      {"GET", "/?", "", "", "/", ""},
      {"POST", "/auth.asp?c=3", "application/x-www-form-urlencoded", "a=1&b=2",
       "/auth.asp", "[a=1][b=2][c=3]"},
      {"POST", "/auth.asp", "Application/X-WWW-Form-Urlencoded; charset=UTF-8",
       "a=1+2", "/auth.asp", "[a=1 2]"},
      {"POST", "/auth.asp?c=3", "application/x-www-form-urlencoded", "",
       "/auth.asp", "[c=3]"},
      // Other content types leave the body unread.
      {"POST", "/pedi_json.asp?p=1", "application/json", "{\"a\":1}",
       "/pedi_json.asp", "[p=1]"},
      {"GET", "/x?c=3", "application/x-www-form-urlencoded", "a=1", "/x",
       "[c=3]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Request request =
        MakeRequest(RequestPieces{c.method, c.target, "127.0.0.1", "agent",
                                  "host", c.content_type, c.body});
    EXPECT_EQ(request.document, c.document);
    EXPECT_EQ(Joined(request.parameters), c.items);
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.remote_address, "127.0.0.1");
    EXPECT_EQ(request.user_agent, "agent");
    EXPECT_EQ(request.host, "host");
  }
}

}  // namespace
}  // namespace varlo::command
