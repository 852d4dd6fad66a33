#include "app/settings.h"

#include <algorithm>
#include <charconv>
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

unsigned short Port(const base::IniFile& ini, std::string_view section,
                    std::string_view key, unsigned short fallback) {
  const auto value = ini.Get(section, key);
  if (!value || value->empty()) return fallback;
  unsigned port = 0;
  const auto [end, ec] =
      std::from_chars(value->data(), value->data() + value->size(), port);
  if (ec != std::errc() || end != value->data() + value->size() || port == 0 ||
      port > 65535) {
    LogLine("System.ini: [" + std::string(section) + "] " + std::string(key) +
            "=" + *value + " não é uma porta; usando " +
            std::to_string(fallback) + ".");
    return fallback;
  }
  return static_cast<unsigned short>(port);
}

}  // namespace

ShellSettings ReadShellSettings(const base::IniFile& ini) {
  ShellSettings s;
  s.port = Port(ini, "Servidor", "Porta", s.port);
  s.console_port = Port(ini, "Servidor", "PortaConsole", s.console_port);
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
