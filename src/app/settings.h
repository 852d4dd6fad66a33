// The settings the program shell reads from System.ini in the program
// folder: the handhelds' port, the console's address and port, the database
// connection string and the operator of an unattended start.
//
// Plain functions; thread-safe.
#ifndef VARLO_APP_SETTINGS_H_
#define VARLO_APP_SETTINGS_H_

#include <string>

#include "database/ini_file.h"

namespace varlo::app {

inline constexpr char kSystemIni[] = "System.ini";

struct ShellSettings {
  unsigned short port = 8682;                 // [Servidor] Porta
  unsigned short console_port = 8683;         // [Servidor] PortaConsole
  std::string console_address = "127.0.0.1";  // [Servidor] EnderecoConsole
  std::string connection_string;  // [ADOConnection] ConnectionString
  std::string operator_user;      // [Operador] Usuario
  std::string operator_password;  // [Operador] Senha (scrambled)
};

// Reads the settings; an absent or empty key keeps its default. A port that
// is not a number from 1 to 65535 keeps its default and is reported in the
// log. The connection string is the setting as written ("FILE NAME=" is
// resolved when the connection is opened).
ShellSettings ReadShellSettings(const db::IniFile& ini);

}  // namespace varlo::app

#endif  // VARLO_APP_SETTINGS_H_
