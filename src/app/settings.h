// The settings the program shell reads from System.ini in the program
// folder: the handhelds' port, the console's address and port, the
// connections of the read lane, and whether devices may log in with the
// stored form of a password.
//
// Plain functions; thread-safe.
#ifndef VARLO_APP_SETTINGS_H_
#define VARLO_APP_SETTINGS_H_

#include <cstddef>
#include <string>

#include "base/ini_file.h"

namespace varlo::app {

inline constexpr char kSystemIni[] = "System.ini";

struct ShellSettings {
  unsigned short port = 8682;                 // [Servidor] Porta
  unsigned short console_port = 8683;         // [Servidor] PortaConsole
  std::string console_address = "127.0.0.1";  // [Servidor] EnderecoConsole
  // [Leitura] Conexoes: connections of the read lane, 1 to 64; default: one
  // per core.
  std::size_t read_connections = DefaultReadConnections();

  static std::size_t DefaultReadConnections();
  // [Seguranca] SenhaArmazenadaNosAparelhos: a yes-word (absent or empty:
  // yes). No: load sets 3 and 6 answer no stored password and "/auth.asp"
  // refuses every one (command::CommandContext::stored_password_login).
  bool stored_password_login = true;
};

// Reads the settings; an absent or empty key keeps its default. A port that
// is not a number from 1 to 65535 keeps its default and is reported in the
// log. The connection and the operator's login are the main session's to
// read (see database/startup_settings.h).
ShellSettings ReadShellSettings(const base::IniFile& ini);

}  // namespace varlo::app

#endif  // VARLO_APP_SETTINGS_H_
