// What start-up reads before it connects: the command line and System.ini
// in the program folder. Reading needs no database.
//
// System.ini:
//
//   [ADOConnection]
//   ConnectionString=<libpq connection string>, or FILE NAME=<file holding it>
//   Isolation=ru | readuncommitted        read-uncommitted sessions
//   DesligarJIT=1 | 0                     1, the default: no just-in-time
//                                         compilation in this session
//   KeepAliveOcioso=10                    seconds idle before the first probe
//   KeepAliveIntervalo=3                  seconds between probes
//   KeepAliveContagem=3                   probes unanswered before the link
//                                         counts as dead
//   TempoLimiteTCP=15                     seconds sent data may stay
//                                         unacknowledged (0: the system's)
//   [AppInfo]
//   NetFileDir=<working folder>           warned about when missing
//   [Operador]
//   Usuario=<operator>  Senha=<scrambled password>
//                                         unattended start, read when no /U:
//                                         is given
//   [Seguranca]
//   SenhaInicialAdmin=<password>          the first ADMIN's password, created
//                                         at a prompted login as ADMIN; empty
//                                         (the default): no ADMIN is created
//
// The command line: "/U:user", "/P:scrambled password", "/K:plain password",
// "/C:computer profile" ("." = this computer's own), "/T:n" (restart count,
// as base::DataModuleRestartCount reads it). Option names in any case.
//
// Thread-safe (reads only its arguments and the file).
#ifndef VARLO_DATABASE_STARTUP_SETTINGS_H_
#define VARLO_DATABASE_STARTUP_SETTINGS_H_

#include <filesystem>
#include <string>
#include <vector>

#include "database/pg.h"

namespace varlo::db {

struct StartupSettings {
  // The operator: "/U:" with "/P:" or "/K:", else [Operador]. Both empty
  // when neither names one.
  std::string user;
  std::string password;  // scrambled (as "/P:" takes it)
  bool user_option_given = false;  // a "/U:" option was given
  std::string computer_override;   // the "/C:" value, without quotes
  int restart_count = 0;           // from "/T:"

  std::filesystem::path system_ini;  // the file read (it may be missing)
  std::string connection_setting;    // as written; blank: none
  std::string net_file_dir;          // trimmed; empty: none
  bool read_uncommitted = false;
  bool jit_off = true;
  Keepalives keepalives;
  std::string initial_admin_password;  // trimmed; empty: none
};

// Reads the command-line `arguments` (after the program's name) and
// System.ini (any case of the name) in `program_folder`. A missing or
// unreadable file reads as an empty one (the failure is logged).
StartupSettings ReadStartupSettings(const std::vector<std::string>& arguments,
                                    const std::filesystem::path& program_folder);

}  // namespace varlo::db

#endif  // VARLO_DATABASE_STARTUP_SETTINGS_H_
