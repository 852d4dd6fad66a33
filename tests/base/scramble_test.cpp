#include "base/scramble.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/files.h"
#include "database/query_helpers.h"
#include "support/test_db.h"
#include "support/test_util.h"

namespace varlo::base {
namespace {

namespace fs = std::filesystem;
using varlo::testing::InProgramFolder;
using varlo::testing::LogCapture;
using varlo::testing::ReadAll;
using varlo::testing::TempDir;
using varlo::testing::WriteAll;

// Points the program folder at a fresh folder, optionally with a System.ini.
class ProgramFolderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = ProgramFolder();
    SetProgramFolder(dir_.path());
  }
  void TearDown() override { SetProgramFolder(old_); }
  void SystemIni(const std::string& text) {
    WriteAll(dir_.path() / "System.ini", text);
  }
  TempDir dir_;
  fs::path old_;
};

using ScrambleTest = ProgramFolderFixture;

// Vectors worked out by hand: the i-th character (from 1) is XORed with the
// value of key[i mod L] ("0"-"9" 0-9, "A"-"Z" 10-35, anything else 0).
TEST_F(ScrambleTest, KnownVectors) {
  struct Case {
    const char* text;
    const char* key;
    const char* once;
    const char* twice;
  } cases[] = {
      // key "12": values 2, 1, 2, 1...; "ABC" -> C C A; twice: reverse
      // "ACC" -> C B A.
      {"ABC", "12", "CCA", "CBA"},
      // key "A1Z": values 1, 35, 10, 1 for the four characters.
      {"abcd", "A1Z", "`Aie", nullptr},
      {"abcd", "a1z", "`Aie", nullptr},  // key letters are upper-cased
      {"abcd", "-1-", "`bce", nullptr},  // other key characters count 0
      // "ç" is U+00E7; XOR 2 gives U+00E5 "å".
      {"ç", "12", "å", "ç"},
      {"", "12", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScrambleText(c.text, c.key), c.once) << c.text << "/" << c.key;
    EXPECT_EQ(ScrambleText(c.once, c.key), c.text) << c.text << "/" << c.key;
    if (c.twice) {
      EXPECT_EQ(ScrambleTwice(c.text, c.key), c.twice) << c.text;
      EXPECT_EQ(ScrambleTwice(c.twice, c.key), c.text) << c.text;
    }
  }
}

TEST_F(ScrambleTest, RoundTripsKeepEveryCharacter) {
  const char* texts[] = {"senha123", "Ação ÇÉÍ €", "a\tb", "ADMIN",
                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"};
  const char* keys[] = {"", "9", "73926184052", "ZZ", "A1B2C3"};
  for (const char* t : texts) {
    for (const char* k : keys) {
      const std::string once = ScrambleText(t, k);
      const std::string twice = ScrambleTwice(t, k);
      EXPECT_EQ(ScrambleText(once, k), t) << t << "/" << k;
      EXPECT_EQ(ScrambleTwice(twice, k), t) << t << "/" << k;
    }
  }
}

TEST_F(ScrambleTest, AZeroCharacterIsKeptAndReported) {
  LogCapture log;
  // "W" is worth 32, the code of the blank.
  const std::string out = ScrambleText(" ", "XW");
  EXPECT_EQ(out, std::string(1, '\0'));
  EXPECT_TRUE(log.Has("Caractere zero encontrado na criptografia."));
  EXPECT_EQ(ScrambleText(out, "XW"), " ");
}

TEST_F(ScrambleTest, TheDefaultKeyIsASetting) {
  EXPECT_EQ(DefaultScrambleKey(), "73926184052");
  EXPECT_EQ(SecureFileKey(), "58203917462038517294630185274");
  EXPECT_EQ(ScrambleText("ABC", ""), ScrambleText("ABC", "73926184052"));
  SystemIni(
      "[Seguranca]\r\nChaveCriptografia=12\r\nChaveArquivoSeguro=A1Z\r\n");
  EXPECT_EQ(DefaultScrambleKey(), "12");
  EXPECT_EQ(SecureFileKey(), "A1Z");
  EXPECT_EQ(ScrambleText("ABC", ""), "CCA");
  SystemIni("[Seguranca]\r\nChaveCriptografia=\r\n");
  EXPECT_EQ(DefaultScrambleKey(), "73926184052");
}

using SecureFileTest = ProgramFolderFixture;

TEST_F(SecureFileTest, KnownFileContent) {
  // "A=1" is hex "413D31"; scrambled twice with key "12" by hand:
  // once "601E10", reversed "01E106", again "20G027".
  SystemIni("[Seguranca]\r\nChaveArquivoSeguro=12\r\n");
  const fs::path file = dir_.path() / "configSecure.ini";
  WriteSecureValue("A", "1", file);
  EXPECT_EQ(ReadAll(file), "20G027");
  EXPECT_EQ(DecodeSecureText("20G027"), "A=1");
  // A trailing odd character and pairs that are not hexadecimal are skipped.
  EXPECT_EQ(DecodeSecureText(ScrambleTwice("413D317", "12")), "A=1");
  EXPECT_EQ(DecodeSecureText(ScrambleTwice("41ZZ3D31", "12")), "A=1");
  EXPECT_EQ(ReadSecureValue("a", "padrão", file), "1");
}

TEST_F(SecureFileTest, ValuesRoundTrip) {
  const fs::path file = dir_.path() / "configSecure.ini";
  EXPECT_EQ(ReadSecureValue("ativarudp", "S", file), "S");
  WriteSecureValue("ativarudp", "N", file);
  WriteSecureValue("Outro", "valor=com=iguais", file);
  WriteSecureValue("Acentos", "ação", file);
  EXPECT_EQ(ReadSecureValue("ATIVARUDP", "S", file), "N");
  EXPECT_EQ(ReadSecureValue("outro", "", file), "valor=com=iguais");
  EXPECT_EQ(ReadSecureValue("Acentos", "", file), "ação");
  EXPECT_EQ(ReadAll(file).find("ativarudp"), std::string::npos);
  EXPECT_EQ(DecodeSecureText(ReadAll(file)),
            "ativarudp=N\r\nOutro=valor=com=iguais\r\nAcentos=ação");

  WriteSecureValue("ativarudp", "S", file);  // replaces in place
  WriteSecureValue("Outro", "", file);       // an empty value removes the line
  EXPECT_EQ(DecodeSecureText(ReadAll(file)), "ativarudp=S\r\nAcentos=ação");
  EXPECT_EQ(ReadSecureValue("Outro", "d", file), "d");
}

TEST_F(SecureFileTest, GarbageFileReadsAsDefaults) {
  const fs::path file = dir_.path() / "configSecure.ini";
  WriteAll(file, std::string("\x00\xff\xfe lixo\r\n=", 9));
  EXPECT_EQ(ReadSecureValue("ativarudp", "S", file), "S");
  WriteSecureValue("ativarudp", "N", file);
  EXPECT_EQ(ReadSecureValue("ativarudp", "S", file), "N");
}

}  // namespace
}  // namespace varlo::base
