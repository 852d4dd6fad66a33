#include "app/settings.h"

#include <algorithm>
#include <thread>

#include "base/ini_file.h"
#include "base/log.h"
#include "base/text.h"

namespace varlo::app {
namespace {

std::string Text(const base::IniFile& ini, std::string_view section,
                 std::string_view key, std::string fallback) {
  auto value = ini.Get(section, key);
  return value && !value->empty() ? *value : fallback;
}

}  // namespace

ShellSettings ReadShellSettings(const base::IniFile& ini) {
  ShellSettings s;
  s.port = base::SettingPort(ini, "Servidor", "Porta", s.port);
  s.console_port =
      base::SettingPort(ini, "Servidor", "PortaConsole", s.console_port);
  s.console_address =
      Text(ini, "Servidor", "EnderecoConsole", s.console_address);
  s.read_connections = static_cast<std::size_t>(base::SettingNumber(
      ini, "Leitura", "Conexoes", static_cast<long long>(s.read_connections),
      1, 64));
  const std::string stored =
      Text(ini, "Seguranca", "SenhaArmazenadaNosAparelhos", "1");
  s.stored_password_login = base::IsYesWord(stored);
  return s;
}

std::size_t ShellSettings::DefaultReadConnections() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : std::min<std::size_t>(cores, 64);
}

}  // namespace varlo::app
