#include "database/startup_settings.h"

#include <gtest/gtest.h>

#include "base/scramble.h"
#include "support/test_db.h"
#include "support/test_util.h"

namespace varlo::db {
namespace {

using varlo::testing::TempDir;
using varlo::testing::WriteAll;

TEST(StartupSettings, SystemIniInAnyCaseOfItsName) {
  TempDir dir;
  WriteAll(dir.path() / "SYSTEM.INI",
           "[adoconnection]\r\n"
           "ConnectionString = host=db dbname=pdv \r\n"
           "Isolation=RU\r\n"
           "DesligarJIT=0\r\n"
           "KeepAliveOcioso=20\r\nKeepAliveIntervalo=4\r\n"
           "KeepAliveContagem=dez\r\nTempoLimiteTCP=0\r\n"
           "[AppInfo]\r\nNetFileDir=  /srv/pdv  \r\n"
           "[Operador]\r\nUsuario= MARIA \r\nSenha= xyz \r\n"
           "[Seguranca]\r\nSenhaInicialAdmin= inicial \r\n");
  const StartupSettings s = ReadStartupSettings({}, dir.path());
  EXPECT_EQ(s.system_ini, dir.path() / "SYSTEM.INI");
  EXPECT_EQ(s.connection_setting, "host=db dbname=pdv");
  EXPECT_TRUE(s.read_uncommitted);
  EXPECT_FALSE(s.jit_off);
  EXPECT_EQ(s.keepalives.idle_seconds, 20);
  EXPECT_EQ(s.keepalives.interval_seconds, 4);
  EXPECT_EQ(s.keepalives.count, 3);  // not a number: the default
  EXPECT_EQ(s.keepalives.user_timeout_seconds, 0);
  EXPECT_EQ(s.net_file_dir, "/srv/pdv");
  EXPECT_EQ(s.user, "MARIA");
  EXPECT_EQ(s.password, "xyz");
  EXPECT_FALSE(s.user_option_given);
  EXPECT_EQ(s.initial_admin_password, "inicial");
  EXPECT_EQ(s.restart_count, 0);
}

TEST(StartupSettings, AMissingFileGivesTheDefaults) {
  TempDir dir;
  const StartupSettings s = ReadStartupSettings({}, dir.path());
  EXPECT_EQ(s.connection_setting, "");
  EXPECT_FALSE(s.read_uncommitted);
  EXPECT_TRUE(s.jit_off);
  EXPECT_EQ(s.keepalives.idle_seconds, 10);
  EXPECT_EQ(s.keepalives.user_timeout_seconds, 15);
  EXPECT_EQ(s.user, "");
  EXPECT_EQ(s.initial_admin_password, "");
}

TEST(StartupSettings, TheCommandLineAndTheOperatorSection) {
  TempDir dir;
  WriteAll(dir.path() / "System.ini",
           "[Operador]\r\nUsuario=MARIA\r\nSenha=guardada\r\n");
  const std::string scrambled = base::ScrambleTwice("segredo", "");
  struct Case {
    std::vector<std::string> args;
    std::string user, password, computer;
    bool user_given;
    int restart_count;
  } cases[] = {
      {{}, "MARIA", "guardada", "", false, 0},
      // "/U:" wins over the section, even without a password.
      {{"/u: JOAO "}, "JOAO", "", "", true, 0},
      {{"/U:JOAO", "/K: segredo "}, "JOAO", scrambled, "", true, 0},
      {{"/U:JOAO", "/p: " + scrambled + " "}, "JOAO", scrambled, "", true, 0},
      // A password alone does not name an operator: the section does.
      {{"/K:segredo"}, "MARIA", "guardada", "", false, 0},
      {{"/C:\"CAIXA 2\"", "/T:3"}, "MARIA", "guardada", "CAIXA 2", false, 4},
      {{"/c:.", "/T:x", "/U"}, "MARIA", "guardada", ".", false, 1001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    const StartupSettings s = ReadStartupSettings(c.args, dir.path());
    EXPECT_EQ(s.user, c.user);
    EXPECT_EQ(s.password, c.password);
    EXPECT_EQ(s.computer_override, c.computer);
    EXPECT_EQ(s.user_option_given, c.user_given);
    EXPECT_EQ(s.restart_count, c.restart_count);
  }
}

}  // namespace
}  // namespace varlo::db
