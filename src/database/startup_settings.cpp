#include "database/startup_settings.h"

#include <optional>
#include <stdexcept>

#include "base/files.h"
#include "base/ini_file.h"
#include "base/log.h"
#include "base/restart_option.h"
#include "base/scramble.h"
#include "base/text.h"

namespace varlo::db {
namespace {

void ReadCommandLine(const std::vector<std::string>& arguments,
                     StartupSettings& settings) {
  settings.restart_count = base::DataModuleRestartCount(arguments);
  for (const std::string& arg : arguments) {
    if (arg.size() < 3) continue;
    const std::string option = base::UpperAscii(arg.substr(0, 3));
    const std::string value = arg.substr(3);
    if (option == "/U:") {
      settings.user = base::TrimBlanks(value);
      settings.user_option_given = true;
    } else if (option == "/P:") {
      settings.password = base::TrimBlanks(value);
    } else if (option == "/K:") {
      settings.password = base::ScrambleTwice(base::TrimBlanks(value), "");
    } else if (option == "/C:") {
      std::string v = value;
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
      settings.computer_override = v;
    }
  }
}

// The connection's keepalive timing from [ADOConnection]; absent keys keep
// the defaults of Keepalives.
Keepalives ReadKeepalives(const base::IniFile& ini) {
  const auto seconds = [&ini](std::string_view key, int fallback) {
    return static_cast<int>(
        base::SettingNumber(ini, "ADOConnection", key, fallback, 0, 86400));
  };
  Keepalives k;
  k.idle_seconds = seconds("KeepAliveOcioso", k.idle_seconds);
  k.interval_seconds = seconds("KeepAliveIntervalo", k.interval_seconds);
  k.count = seconds("KeepAliveContagem", k.count);
  k.user_timeout_seconds = seconds("TempoLimiteTCP", k.user_timeout_seconds);
  return k;
}

std::string Trimmed(const base::IniFile& ini, std::string_view section,
                    std::string_view key) {
  return std::string(base::TrimBlanks(ini.Get(section, key).value_or("")));
}

}  // namespace

StartupSettings ReadStartupSettings(const std::vector<std::string>& arguments,
                                    const std::filesystem::path& program_folder) {
  StartupSettings settings;
  ReadCommandLine(arguments, settings);
  settings.system_ini = base::FileInFolderNoCase(program_folder, "System.ini");
  base::IniFile ini;
  try {
    ini = base::IniFile::Load(settings.system_ini);
  } catch (const std::runtime_error& e) {
    LogLine(e.what());  // read as an empty file
  }
  settings.net_file_dir = Trimmed(ini, "AppInfo", "NetFileDir");
  settings.connection_setting =
      ini.Get("ADOConnection", "ConnectionString").value_or("");
  const std::string isolation =
      ini.Get("ADOConnection", "Isolation").value_or("");
  settings.read_uncommitted =
      base::SameTextNoCase(isolation, "readuncommitted") ||
      base::SameTextNoCase(isolation, "ru");
  settings.keepalives = ReadKeepalives(ini);
  // The server's statements are short: compiling them just in time costs
  // more than it saves. Only a value that is not a yes-word keeps it on.
  const std::optional<std::string> jit_off =
      ini.Get("ADOConnection", "DesligarJIT");
  settings.jit_off = !jit_off || base::IsYesWord(*jit_off);
  if (!settings.user_option_given) {
    const std::string user = Trimmed(ini, "Operador", "Usuario");
    if (!user.empty()) {
      settings.user = user;
      settings.password = Trimmed(ini, "Operador", "Senha");
    }
  }
  settings.initial_admin_password = Trimmed(ini, "Seguranca", "SenhaInicialAdmin");
  return settings;
}

}  // namespace varlo::db
