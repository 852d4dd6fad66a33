#include "database/ini_file.h"

#include <gtest/gtest.h>

namespace varlo::db {
namespace {

TEST(IniFile, GetFindsKeysWithoutRegardToCase) {
  const IniFile ini = IniFile::Parse(
      "[ADOConnection]\r\nConnectionString = host=x dbname=y \r\n"
      "\r\n[servidor]\r\nPORTA=9000\r\n");
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> want;
  } cases[] = {
      {"ADOConnection", "ConnectionString", "host=x dbname=y"},
      {"adoconnection", "connectionstring", "host=x dbname=y"},
      {"Servidor", "Porta", "9000"},
      {"Servidor", "PortaConsole", std::nullopt},
      {"Nada", "Porta", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ini.Get(c.section, c.key), c.want) << c.section << "/" << c.key;
  }
}

TEST(IniFile, BrokenAndBinaryLinesAreIgnoredAndKept) {
  const std::string text =
      "garbage without equals\n[A\n\x01\xff\xfe=\n[B]\nk=v\n=novalue\n";
  IniFile ini = IniFile::Parse(text);
  EXPECT_EQ(ini.Get("B", "k"), "v");
  EXPECT_EQ(ini.Get("B", ""), "novalue");
  ini.Set("B", "k", "w");
  EXPECT_EQ(ini.Text(), "garbage without equals\n[A\n\x01\xff\xfe=\n[B]\nk=w\n=novalue\n");
}

TEST(IniFile, SetKeepsEveryOtherLine) {
  struct Case {
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
  } cases[] = {
      {"; c\r\n[S]\r\na=1\r\n\r\n[T]\r\nb=2\r\n", "S", "c", "3",
       "; c\r\n[S]\r\na=1\r\nc=3\r\n\r\n[T]\r\nb=2\r\n"},
      {"[S]\r\nA = 1\r\n", "s", "a", "9", "[S]\r\na=9\r\n"},
      {"[S]\na=1\n", "New", "k", "v", "[S]\na=1\n\n[New]\nk=v\n"},
      {"", "S", "k", "v", "[S]\r\nk=v\r\n"},
  };
  for (const Case& c : cases) {
    IniFile ini = IniFile::Parse(c.before);
    ini.Set(c.section, c.key, c.value);
    EXPECT_EQ(ini.Text(), c.after) << c.before;
  }
}

}  // namespace
}  // namespace varlo::db
