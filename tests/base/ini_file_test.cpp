#include "base/ini_file.h"

#include <gtest/gtest.h>

#include "base/variant.h"
#include "support/test_db.h"
#include "support/test_util.h"

namespace varlo::base {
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

TEST(IniFile, SettingNumbers) {
  const IniFile ini = IniFile::Parse(
      "[S]\r\nok=250\r\nlow=0\r\nempty=\r\nword=dez\r\nneg=-1\r\n"
      "big=99999999999\r\nblank=1 0\r\n");
  struct Case {
    const char* key;
    long long want;
    const char* logged;  // "" when nothing is logged
  } cases[] = {
      {"ok", 250, ""},
      {"low", 0, ""},
      {"absent", 7, ""},
      {"empty", 7, ""},
      {"word", 7, "[S] word=dez não é um número de 0 a 1000; usando 7."},
      {"neg", 7, "[S] neg=-1 não é um número de 0 a 1000; usando 7."},
      {"big", 7, "[S] big=99999999999 não é um número de 0 a 1000; usando 7."},
      {"blank", 7, "[S] blank=1 0 não é um número de 0 a 1000; usando 7."},
  };
  for (const Case& c : cases) {
    varlo::testing::LogCapture log;
    EXPECT_EQ(SettingNumber(ini, "S", c.key, 7, 0, 1000), c.want) << c.key;
    EXPECT_EQ(log.Lines(), std::string(c.logged).empty()
                               ? std::vector<std::string>{}
                               : std::vector<std::string>{c.logged})
        << c.key;
  }
}

TEST(IniFile, SettingPorts) {
  const IniFile ini = IniFile::Parse(
      "[S]\r\nok=8080\r\none=1\r\ntop=65535\r\nzero=0\r\nover=65536\r\n"
      "neg=-80\r\nplus=+80\r\nword=oitenta\r\nblank=80 80\r\nempty=\r\n");
  struct Case {
    const char* key;
    unsigned short highest;
    unsigned short want;
    bool logged;
  } cases[] = {
      {"ok", 65535, 8080, false},   {"one", 65535, 1, false},
      {"top", 65535, 65535, false}, {"top", 65534, 9, true},
      {"zero", 65535, 9, true},     {"over", 65535, 9, true},
      {"neg", 65535, 9, true},      {"plus", 65535, 9, true},
      {"word", 65535, 9, true},     {"blank", 65535, 9, true},
      {"empty", 65535, 9, false},   {"absent", 65535, 9, false},
  };
  for (const Case& c : cases) {
    varlo::testing::LogCapture log;
    EXPECT_EQ(SettingPort(ini, "S", c.key, 9, c.highest), c.want) << c.key;
    const std::vector<std::string> want_log =
        c.logged
            ? std::vector<std::string>{"System.ini: [S] " + std::string(c.key) +
                                       "=" + *ini.Get("S", c.key) +
                                       " não é uma porta; usando 9."}
            : std::vector<std::string>{};
    EXPECT_EQ(log.Lines(), want_log) << c.key;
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

namespace fs = std::filesystem;
using varlo::testing::InFolder;
using varlo::testing::LogCapture;
using varlo::testing::ReadAll;
using varlo::testing::TempDir;
using varlo::testing::VariantText;
using varlo::testing::WriteAll;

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

TEST_F(IniValueTest, ATextLiteralDefaultReadsAText) {
  EXPECT_EQ(VariantText(ReadIniValue(file_, "S", "int", "d")), "text:42");
}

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

TEST(IniFile, ReadSystemConfig2ReadsTheCurrentFolder) {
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

}  // namespace
}  // namespace varlo::base
