#include "app/settings.h"

#include <gtest/gtest.h>
#include "base/ini_file.h"

namespace varlo::app {
namespace {

TEST(SettingsTest, DefaultsAndValues) {
  const ShellSettings none = ReadShellSettings(base::IniFile::Parse(""));
  EXPECT_EQ(none.port, 8682);
  EXPECT_EQ(none.console_port, 8683);
  EXPECT_EQ(none.console_address, "127.0.0.1");
  EXPECT_EQ(none.read_connections, ShellSettings::DefaultReadConnections());
  EXPECT_GE(none.read_connections, 1u);
  EXPECT_TRUE(none.stored_password_login);

  const ShellSettings set = ReadShellSettings(base::IniFile::Parse(
      "[servidor]\r\nPorta = "
      "9000\r\nPortaConsole=9001\r\nEnderecoConsole=0.0.0.0\r\n"
      "[ADOConnection]\r\nConnectionString=host=127.0.0.1 dbname=x\r\n"
      "[Operador]\r\nUsuario=ADMIN\r\nSenha=abc\r\n"
      "[Leitura]\r\nConexoes=3\r\n"));
  EXPECT_EQ(set.port, 9000);
  EXPECT_EQ(set.console_port, 9001);
  EXPECT_EQ(set.console_address, "0.0.0.0");
  EXPECT_EQ(set.read_connections, 3u);
}

TEST(SettingsTest, AReadPoolOutOfRangeKeepsOnePerCore) {
  for (const char* value : {"0", "65", "dois", "-2"}) {
    const ShellSettings s = ReadShellSettings(
        base::IniFile::Parse(std::string("[Leitura]\nConexoes=") + value));
    EXPECT_EQ(s.read_connections, ShellSettings::DefaultReadConnections())
        << value;
  }
}

TEST(SettingsTest, StoredPasswordLogIn) {
  struct Case {
    const char* line;
    bool on;
  } cases[] = {{"SenhaArmazenadaNosAparelhos=1", true},
               {"SenhaArmazenadaNosAparelhos=", true},
               {"SenhaArmazenadaNosAparelhos = S", true},
               {"SenhaArmazenadaNosAparelhos=0", false},
               {"senhaarmazenadanosaparelhos=nao", false},
               {"ChaveCriptografia=1", true}};
  for (const Case& c : cases) {
    const ShellSettings s = ReadShellSettings(
        base::IniFile::Parse(std::string("[Seguranca]\r\n") + c.line + "\r\n"));
    EXPECT_EQ(s.stored_password_login, c.on) << c.line;
  }
}

TEST(SettingsTest, BadPortsKeepTheirDefaults) {
  for (const char* value : {"abc", "0", "65536", "-1", "80x", "99999999999"}) {
    const ShellSettings s = ReadShellSettings(
        base::IniFile::Parse(std::string("[Servidor]\nPorta=") + value +
                           "\nPortaConsole=" + value + "\n"));
    EXPECT_EQ(s.port, 8682) << value;
    EXPECT_EQ(s.console_port, 8683) << value;
  }
}

}  // namespace
}  // namespace varlo::app
