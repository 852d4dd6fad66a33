/*
 * Tests the database helper functions against their expected values: text tests, quoting, date
 * formatting and replacement, typed INI reading and writing, System.ini and connection string
 * lookup, and the query helpers. Those helpers run on a real database, created once per suite by
 * the test support code. File tests work in a fresh temporary folder, set up as the current or
 * program folder by InFolder or InProgramFolder. VariantText turns each typed result into one
 * comparable string.
 */
#include "database/funcoes2.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include "database/test_util.h"
#include "support/test_db.h"

namespace varlo::db {
namespace {

namespace fs = std::filesystem;
using varlo::testing::InFolder;
using varlo::testing::InProgramFolder;
using varlo::testing::LogCapture;
using varlo::testing::ReadAll;
using varlo::testing::TempDir;
using varlo::testing::WriteAll;

// Prefixes each value with its kind, so a test sees which alternative was chosen as well as its
// value: int and long long are tagged apart, and any alternative not named falls to the text
// branch.
std::string VariantText(const Variant& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        std::ostringstream ss;
        if constexpr (std::is_same_v<T, std::monostate>) {
          ss << "empty";
        } else if constexpr (std::is_same_v<T, bool>) {
          ss << "bool:" << (x ? "true" : "false");
        } else if constexpr (std::is_same_v<T, int>) {
          ss << "int:" << x;
        } else if constexpr (std::is_same_v<T, long long>) {
          ss << "int64:" << x;
        } else if constexpr (std::is_same_v<T, double>) {
          ss << "double:" << x;
        } else {
          ss << "text:" << x;
        }
        return ss.str();
      },
      v);
}

// Only plain ASCII digits count, from 1 up to 19 of them; an empty string, a sign, spaces or a
// decimal separator all make it false.
TEST(Funcoes2, IsNumber) {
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

// Blanks around the word are trimmed and case is ignored for ASCII letters only, so "tem
// permissão" fails on its lower-case "ã". A phrase must match with single spaces, and "SIMM" or
// "10" are not prefixes that pass.
TEST(Funcoes2, IsYesWord) {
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

// Each single quote is doubled, then the whole is wrapped: "''x" becomes ' + '''' + x + ', that is
// '''''x'.
TEST(Funcoes2, SQLQuote) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"O'Brien", "'O''Brien'"},  {"", "''"}, {"'", "''''"}, {"''x", "'''''x'"},
      {"São João", "'São João'"},
  };
  for (const Case& c : cases) EXPECT_EQ(SQLQuote(c.text), c.want) << c.text;
}

TEST(Funcoes2, QuoteIdentifier) {
  EXPECT_EQ(QuoteIdentifier("Conexões"), "\"Conexões\"");
  EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
}

// Builds a moment from local calendar fields. A tm_isdst of -1 lets mktime decide daylight saving
// itself, so the wall-clock fields come back as given.
std::chrono::system_clock::time_point LocalMoment(int y, int mo, int d, int h,
                                                  int mi, int s, int ms) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm)) +
         std::chrono::milliseconds(ms);
}

// Local time as 'YYYYMMDD HH:MM:SS.mmm', with milliseconds padded to three digits, so 7 ms gives
// .007.
TEST(Funcoes2, SQLDateTime) {
  struct Case {
    std::chrono::system_clock::time_point moment;
    const char* want;
  } cases[] = {
      {LocalMoment(2018, 12, 25, 19, 5, 0, 0), "'20181225 19:05:00.000'"},
      {LocalMoment(2001, 2, 3, 4, 5, 6, 7), "'20010203 04:05:06.007'"},
      {LocalMoment(1999, 12, 31, 23, 59, 59, 999), "'19991231 23:59:59.999'"},
  };
  for (const Case& c : cases) EXPECT_EQ(SQLDateTime(c.moment), c.want);
}

// The match ignores case only for a to z, and inserted text is not scanned again, so "xxx" with x
// -> xx gives six x. An empty old piece leaves the text as it is.
TEST(Funcoes2, ReplaceText) {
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

TEST(Funcoes2, IIfReturnsTheChosenValue) {
  EXPECT_EQ(VariantText(IIf(true, 1, std::string("n"))), "int:1");
  EXPECT_EQ(VariantText(IIf(false, 1, std::string("n"))), "text:n");
}

// Tab, CR and LF are trimmed like spaces, and only ASCII letters compare without case, so Ç and ç
// differ.
TEST(Funcoes2, TrimBlanksAndSameText) {
  EXPECT_EQ(TrimBlanks(" \t\r\n a b \r\n"), "a b");
  EXPECT_EQ(TrimBlanks("   "), "");
  EXPECT_TRUE(SameTextNoCase("System.INI", "system.ini"));
  EXPECT_FALSE(SameTextNoCase("Ç", "ç"));
  EXPECT_FALSE(SameTextNoCase("ab", "abc"));
}

// CR, LF and CRLF each end a line. A final line end adds no empty line after it, but "a\r\n\r\n"
// still keeps the blank line between.
TEST(Funcoes2, SplitLinesReadsEveryLineEnd) {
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

// Writes a CRLF file with a comment line, two sections that share the key "int", values of every
// kind, an unparseable value, an empty value, and a line that is neither a section nor key=value,
// which the reader must step over.
class IniValueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_.path() / "teste.ini";
    WriteAll(file_,
             "; comentário\r\n"
             "[S]\r\n"
             "int=42\r\n"
             "big=9000000000\r\n"
             "neg=-7\r\n"
             "real=12,5\r\n"
             "realdot=3.25\r\n"
             "flag=1\r\n"
             "flagtwo=2\r\n"
             "flagoff=0\r\n"
             "text= olá mundo \r\n"
             "bad=abc\r\n"
             "empty=\r\n"
             "\x01\xff garbage line\r\n"
             "[Outra]\r\n"
             "int=1\r\n");
  }
  TempDir dir_;
  fs::path file_;
};

// The type of the default decides how the text is parsed. Section and key ignore case, and a comma
// decimal is read. A number outside 32 bits, text that will not parse, or an empty value read as a
// number all give back the default. Any nonzero flag is true, and text values are trimmed.
TEST_F(IniValueTest, ReadIsTypedAfterTheDefault) {
  struct Case {
    const char* section;
    const char* key;
    Variant def;
    const char* want;
  } cases[] = {
      {"S", "int", 0, "int:42"},
      {"s", "INT", 0, "int:42"},
      {"S", "neg", 0, "int:-7"},
      {"S", "big", 0LL, "int64:9000000000"},
      {"S", "big", 5, "int:5"},  // does not fit 32 bits: the default
      {"S", "real", 0.0, "double:12.5"},
      {"S", "realdot", 0.0, "double:3.25"},
      {"S", "int", 0.0, "double:42"},
      {"S", "flag", false, "bool:true"},
      {"S", "flagtwo", false, "bool:true"},
      {"S", "flagoff", true, "bool:false"},
      {"S", "bad", 5, "int:5"},
      {"S", "bad", true, "bool:true"},
      {"S", "bad", 1.5, "double:1.5"},
      {"S", "text", std::string("d"), "text:olá mundo"},
      {"S", "int", std::string("d"), "text:42"},
      {"S", "empty", std::string("d"), "text:"},
      {"S", "empty", 9, "int:9"},
      {"S", "nada", std::string("d"), "text:d"},
      {"Nada", "int", 3, "int:3"},
      {"Outra", "int", 0, "int:1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VariantText(ReadIniValue(file_, c.section, c.key, c.def)), c.want)
        << c.section << "/" << c.key;
}

TEST_F(IniValueTest, AMissingFileGivesTheDefault) {
  EXPECT_EQ(VariantText(ReadIniValue(dir_.path() / "nada.ini", "S", "int", 7)),
            "int:7");
}

// A string literal default counts as text, not as a bool.
TEST_F(IniValueTest, ATextLiteralDefaultReadsAText) {
  EXPECT_EQ(VariantText(ReadIniValue(file_, "S", "int", "d")), "text:42");
}

// An empty Variant is refused on read and on write with this message. The write still leaves the
// new file behind.
TEST_F(IniValueTest, TheEmptyVariantIsRefused) {
  try {
    ReadIniValue(file_, "S", "int", Variant());
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Unknow variant type");
  }
  const fs::path fresh = dir_.path() / "novo.ini";
  try {
    WriteIniValue(fresh, "S", "k", Variant());
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Unknow variant type");
  }
  // The file is written back all the same.
  EXPECT_TRUE(fs::exists(fresh));
}

// Each write replaces only its own line in place. A double is written with a decimal comma and
// false as 0. A value holding '=' is kept whole, and an unknown section is appended at the end
// after a blank line.
TEST_F(IniValueTest, WriteKeepsEveryOtherLineAndReadsBack) {
  const std::string before = ReadAll(file_);
  WriteIniValue(file_, "S", "int", 43);
  WriteIniValue(file_, "S", "real", 0.25);
  WriteIniValue(file_, "S", "flag", false);
  WriteIniValue(file_, "S", "text", std::string("x=y"));
  WriteIniValue(file_, "Nova", "big", 9000000001LL);
  std::string want = before;
  // Replaces the whole line that starts with `start` (the first one).
  const auto set_line = [&want](const std::string& start,
                                const std::string& line) {
    // The +1 steps past the newline. "\nint=" first meets the key in [S], before the one in
    // [Outra], and "\nflag=" cannot match "flagtwo=".
    const size_t at = want.find("\n" + start) + 1;
    want.replace(at, want.find("\r\n", at) - at, line);
  };
  set_line("int=", "int=43");
  set_line("real=", "real=0,25");
  set_line("flag=", "flag=0");
  set_line("text=", "text=x=y");
  want += "\r\n[Nova]\r\nbig=9000000001\r\n";
  EXPECT_EQ(ReadAll(file_), want);
  EXPECT_EQ(VariantText(ReadIniValue(file_, "S", "real", 0.0)), "double:0.25");
  EXPECT_EQ(VariantText(ReadIniValue(file_, "S", "flag", true)), "bool:false");
  EXPECT_EQ(VariantText(ReadIniValue(file_, "S", "text", std::string())),
            "text:x=y");
  EXPECT_EQ(VariantText(ReadIniValue(file_, "Nova", "big", 0LL)),
            "int64:9000000001");
}

// With no System.ini the result is empty, not the default, and the error is logged with the
// current folder. The file name is matched without case, as SYSTEM.INI shows, and the key is too.
TEST(Funcoes2, ReadSystemConfig2ReadsTheCurrentFolder) {
  TempDir dir;
  InFolder here(dir.path());
  {
    LogCapture log;
    EXPECT_EQ(ReadSystemConfig2("LogoCliente", "Arquivo", "padrão"), "");
    EXPECT_TRUE(
        log.Has("Erro:\r\nReadSystemConfig2(LogoCliente,Arquivo,padrão);"
                "\r\nArquivo \"System.ini\" não encontrado no caminho\r\n\"" +
                fs::current_path().string() + "\""));
  }
  WriteAll(dir.path() / "SYSTEM.INI",
           "[LogoCliente]\nArquivo=logo.png\nAlturaPixels=XXXOOO\nVazio=\n");
  struct Case {
    const char* key;
    const char* def;
    const char* want;
  } cases[] = {
      {"Arquivo", "d", "logo.png"},   {"arquivo", "d", "logo.png"},
      {"AlturaPixels", "100", "100"},  // the sentinel reads as absent
      {"LarguraPixels", "", ""},      {"Vazio", "d", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReadSystemConfig2("LogoCliente", c.key, c.def), c.want) << c.key;
}

TEST(Funcoes2, AppFilePathUsesTheProgramFolder) {
  TempDir dir;
  InProgramFolder program(dir.path());
  // The name is joined to the program folder, not to the current one.
  EXPECT_EQ(AppFilePath("System.ini"), dir.path() / "System.ini");
}

// A plain setting comes back trimmed. A FILE NAME= setting, in any case, relative to the program
// folder, absolute or quoted, reads the file instead. It skips the byte-order mark, the section
// header, comments and blank lines, and returns the first remaining line trimmed, so
// "segunda=linha" is ignored.
TEST(Funcoes2, ResolveConnectionString) {
  TempDir dir;
  InProgramFolder program(dir.path());
  WriteAll(dir.path() / "banco.udl",
           "\xEF\xBB\xBF[oledb]\r\n; linha de comentário\r\n\r\n"
           "  host=127.0.0.1 dbname=pdv  \r\nsegunda=linha\r\n");
  struct Case {
    std::string setting;
    std::string want;
  } cases[] = {
      {"host=h dbname=d", "host=h dbname=d"},
      {"  postgresql://h/d  ", "postgresql://h/d"},
      {"FILE NAME=banco.udl", "host=127.0.0.1 dbname=pdv"},
      {"file name=" + (dir.path() / "banco.udl").string(),
       "host=127.0.0.1 dbname=pdv"},
      {"File Name=\"banco.udl\"", "host=127.0.0.1 dbname=pdv"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResolveConnectionString(c.setting), c.want) << c.setting;
  // A keyword with no '=' is refused, and the error text must not repeat the value that follows
  // it.
  try {
    ResolveConnectionString("host=h password segredo");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).find("segredo"), std::string::npos);
  }
  // A missing file, or one with nothing left after the skipped lines, is an error as well.
  EXPECT_THROW(ResolveConnectionString("FILE NAME=nada.udl"),
               std::runtime_error);
  WriteAll(dir.path() / "vazio.udl", "[oledb]\r\n; nada\r\n");
  EXPECT_THROW(ResolveConnectionString("FILE NAME=vazio.udl"),
               std::runtime_error);
}

class QueryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    conninfo_ = new std::string(
        varlo::testing::CreateTestDatabase("t_database_funcoes2"));
  }
  static std::string* conninfo_;
};
std::string* QueryTest::conninfo_ = nullptr;

// Only the first row is read, so the UNION ALL row is ignored. An empty field name takes the first
// column. Column types map to int, int64, double, bool and text, SQL NULL gives the empty Variant,
// and $1 is bound from the parameters.
TEST_F(QueryTest, QueryValueTypesTheFirstRow) {
  Connection c(*conninfo_);
  const char* sql =
      "SELECT 7::int AS i, 9000000000::bigint AS b, 12.5::numeric AS n, "
      "true AS t, 'olá'::text AS s, NULL::int AS z, $1::text AS p "
      "UNION ALL SELECT 8, 1, 1, false, 'outra', 1, 'x'";
  struct Case {
    const char* field;
    const char* want;
  } cases[] = {
      {"", "int:7"},        {"i", "int:7"},        {"b", "int64:9000000000"},
      {"n", "double:12.5"}, {"t", "bool:true"},    {"s", "text:olá"},
      {"z", "empty"},       {"p", "text:O'Brien"},
  };
  for (const Case& k : cases) {
    Variant v = std::string("antes");
    QueryValue(c, sql, k.field, &v, {P("O'Brien")});
    EXPECT_EQ(VariantText(v), k.want) << k.field;
  }
}

TEST_F(QueryTest, QueryValueLeavesTheValueOnFailure) {
  Connection c(*conninfo_);
  struct Case {
    const char* sql;
    const char* field;
  } cases[] = {
      {"SELECT * FROM \"Nada\"", ""},
      {"SELECT 1 AS a", "b"},
      {"SELECT 1 WHERE false", ""},
      {"SELECT 1/0", ""},
  };
  // A missing table, a missing column, no rows, or a division error all leave the prior value in
  // place. The final Exec shows the connection is still usable afterwards.
  for (const Case& k : cases) {
    Variant v = 5;
    QueryValue(c, k.sql, k.field, &v);
    EXPECT_EQ(VariantText(v), "int:5") << k.sql;
  }
  EXPECT_EQ(c.Exec("SELECT 2").Text(0, 0), "2");
}

// The server parses the literal as a timestamp, keeping the 123 ms.
TEST_F(QueryTest, SQLDateTimeIsReadByTheDatabase) {
  Connection c(*conninfo_);
  const Result r =
      c.Exec("SELECT " + SQLDateTime(LocalMoment(2018, 12, 25, 19, 5, 0, 123)) +
             "::timestamp(3)::text");
  EXPECT_EQ(r.Text(0, 0), "2018-12-25 19:05:00.123");
}

// With open false the query waits for Open. A query asked to open that fails stays closed instead
// of throwing, and the shared connection keeps working.
TEST_F(QueryTest, CreateQueryOnTheSharedConnection) {
  Connection c(*conninfo_);
  Query closed = CreateQuery(&c, "SELECT $1::int + 1 AS n", false);
  EXPECT_FALSE(closed.IsOpen());
  EXPECT_EQ(closed.connection(), &c);
  EXPECT_EQ(closed.Open({P(41)}).Text(0, 0), "42");
  EXPECT_TRUE(closed.IsOpen());

  Query opened = CreateQuery(&c, "SELECT $1::text AS s", true, {P("x")});
  ASSERT_TRUE(opened.IsOpen());
  EXPECT_EQ(opened.result().Text(0, 0), "x");

  Query failing = CreateQuery(&c, "SELECT * FROM \"Nada\"", true);
  EXPECT_FALSE(failing.IsOpen());
  EXPECT_THROW(failing.Open(), SqlError);
  EXPECT_EQ(c.Exec("SELECT 3").Text(0, 0), "3");
}

// Without a connection and without System.ini, the query has no connection and Open fails with
// SQLSTATE 08003. Once [ADOConnection] names a file with the connection string, the query opens a
// connection of its own to the test database.
TEST_F(QueryTest, CreateQueryWithoutConnectionReadsSystemIni) {
  TempDir dir;
  InProgramFolder program(dir.path());
  {
    Query none = CreateQuery(nullptr, "SELECT 1", true);
    EXPECT_EQ(none.connection(), nullptr);
    EXPECT_FALSE(none.IsOpen());
    try {
      none.Open();
      FAIL() << "no error";
    } catch (const SqlError& e) {
      EXPECT_EQ(e.sqlstate(), "08003");
    }
  }
  WriteAll(dir.path() / "conexao.txt", *conninfo_ + "\n");
  WriteAll(dir.path() / "system.ini",
           "[ADOConnection]\r\nConnectionString=FILE NAME=conexao.txt\r\n");
  Query own = CreateQuery(nullptr, "SELECT current_database()", true);
  ASSERT_NE(own.connection(), nullptr);
  ASSERT_TRUE(own.IsOpen());
  EXPECT_EQ(own.result().Text(0, 0), "t_database_funcoes2");
}

}  // namespace
}  // namespace varlo::db
