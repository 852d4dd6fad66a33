// The data module: the program's one database connection and what the
// program writes into the point-of-sale database when it starts and ends.
//
// Creation reads System.ini in the program folder:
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
// and the command line: "/U:user", "/P:scrambled password", "/K:plain
// password", "/C:computer profile" ("." = this computer's own), "/T:n"
// (restart count, read by base::DataModuleRestartCount). It connects (60 s
// to connect, 600 s per statement, keepalives as above: the same libpq
// keywords written in the connection string win over them), registers the
// computer in "Computadores", logs the operator in, registers the session
// in "Conexões", compares the clocks, and makes sure the person row
// "Fornecedores" 0 exists. Destruction closes the session's rows.
//
// Messages for the operator (the start-up progress texts and every warning
// and refusal) are written to the program log and handed to the message
// callback. Secrets (passwords, the connection string) never are.
//
// Thread-safety: creation and destruction run on the main thread while no
// request is served. The connection is not thread-safe: the request order
// serialises its use (see connection_watch.h for the probe).
#ifndef VARLO_DATABASE_DM_H_
#define VARLO_DATABASE_DM_H_

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/pg.h"

namespace varlo::db {

enum class MessageKind {
  kProgress,  // start-up progress ("Conectando-se a ...")
  kWarning,   // start-up goes on
  kError,     // a refusal or a failure
};

// A computer profile the operator may choose at login.
struct LoginProfile {
  int code = 0;  // "Computadores"."Código"
  std::string description;
};

// What the operator typed at the login prompt.
struct LoginAnswer {
  std::string user;
  std::string password;  // plain, as typed
  int profile = 0;       // code of the chosen profile; 0 = this computer's
};

// Asks the operator to log in. `message` is the previous attempt's refusal
// ("" on the first ask); `profiles` are the ones to choose from (possibly
// none). Returns std::nullopt when the operator gives up.
using LoginPrompt = std::function<std::optional<LoginAnswer>(
    const std::string& message, const std::vector<LoginProfile>& profiles)>;

// System.ini is read from base::ProgramFolder() (base/files.h), which the program
// start sets from --home before creating the data module.
struct DataModuleOptions {
  // The command-line arguments after the program's name. A caller that
  // received credentials another way (a restart's hand-over) may append
  // "/U:" and "/P:" options here: they are read like typed ones.
  std::vector<std::string> arguments{};
  // This computer's name in "Computadores"; empty means the host name. At
  // most 15 characters are kept.
  std::string computer_name{};
  // Receives each message; may be empty.
  std::function<void(MessageKind, const std::string&)> on_message{};
  // Asks the operator when no command-line or System.ini login succeeds;
  // empty (no terminal, no operator) makes that a refused login.
  LoginPrompt prompt_login{};
  // The restart routine (RestartAfterConnectionLoss), called with the login
  // user and scrambled password when start-up fails and the restart count
  // is not 0. It normally ends the process; if it returns, creation ends
  // with StartupEnded (kRestarted). Empty: no restart, the failure ends
  // start-up.
  std::function<void(const std::string& user, const std::string& password)>
      restart{};
  // The local clock compared with the server's; empty means the system
  // clock.
  std::function<std::chrono::system_clock::time_point()> clock{};
};

// Start-up ended: the message was already shown (and the error file written
// where one is due). The program should exit with status 1.
class StartupEnded : public std::runtime_error {
 public:
  enum class Reason {
    kNoConnectionString,  // System.ini has no ConnectionString
    kConnectionFailed,    // connecting, the clock, or a start-up statement
    kLoginRefused,        // no operator could be logged in
    kNotRegistered,       // the computer or the session has no code
    kRestarted,           // the restart routine returned
  };
  StartupEnded(Reason reason, const std::string& message)
      : std::runtime_error(message), reason_(reason) {}
  Reason reason() const { return reason_; }

 private:
  Reason reason_;
};

// Who is logged in, and where; kept for the life of the process.
struct LoginContext {
  std::string user;      // operator user name as given
  std::string password;  // scrambled form (as "/P:" takes it)
  int code = 0;          // "Fornecedores"."Código"
  std::string name;      // "Fornecedores"."Nome"
  std::string nickname;  // "Fornecedores"."Apelido"
  // Bit 2^r for each rule r (1 to 62) granted to the operator.
  std::uint64_t rights = 0;
  bool admin_name = false;        // the user name is "ADMIN" (any case)
  bool admin_rule = false;        // named "ADMIN" or granted rule 1
  std::string computer_override;  // the "/C:" value
  int computer_code = 0;          // "Computadores"."Código"
  int connection_code = 0;        // "Conexões"."Código" of this session
  int local_unit = 0;             // 0 when the database is not replicated
  std::string computer_name;      // this computer's name (15 characters)
  bool logged_in = false;
};

// A session of "Conexões" whose server process is still alive.
struct LiveConnection {
  int code = 0;      // "Código"
  int computer = 0;  // "Computador"
  int user = 0;      // "Usuário"
};

class DataModule {
 public:
  // Runs the creation steps. Throws StartupEnded when start-up must end
  // (after the restart routine was called, where one is due).
  static std::unique_ptr<DataModule> Create(DataModuleOptions options);

  // Runs the destruction steps (when the connection is open) and closes the
  // connection. Never throws.
  ~DataModule();
  DataModule(const DataModule&) = delete;
  DataModule& operator=(const DataModule&) = delete;

  // The program's one connection (the main window's `conn`).
  Connection& conn() { return *conn_; }
  const LoginContext& login() const { return login_; }
  // The restart count read from "/T:" (also base::RestartCount()).
  int restart_count() const { return restart_count_; }
  bool read_uncommitted() const { return read_uncommitted_; }
  // The database as the operator knows it: host, "\" and database name.
  const std::string& display_name() const { return display_name_; }
  // The connection string and the session settings the connection was made
  // with, for further connections to the same database as the same role.
  const std::string& conninfo() const { return conninfo_; }
  const ConnectOptions& connect_options() const { return connect_options_; }

  // The sessions of "Conexões" whose server process is alive.
  std::vector<LiveConnection> LiveConnections();

  // Runs the destruction steps now and closes the connection; later calls
  // do nothing. Never throws (failures are logged).
  void Close();

  // When on, a failing start-up statement's error is written to a file for
  // any operator, not only before the login or for ADMIN. Off by default.
  void SetDetailedErrors(bool on) { detailed_errors_ = on; }

 private:
  explicit DataModule(DataModuleOptions options);

  void Start();
  void ReadCommandLine();
  void ReadSettings();
  void Connect();
  void AfterConnect(bool first_run);
  void SetIsolation();
  void ReadLocalUnit();
  void RegisterComputer();
  void LogIn(bool silent);
  bool ApplyComputerOverride();
  std::optional<std::string> VerifyCredentials(const std::string& user,
                                               const std::string& password,
                                               int computer_code);
  void EnsureFirstAdministrator(const std::string& user);
  void RegisterConnection();
  void CheckOpenTransactionAndClock();
  void EnsureGeneralPerson();
  // A failure while connecting or logging in: the restart when a restart
  // count is set, otherwise the error file; then StartupEnded.
  [[noreturn]] void FailStartup(StartupEnded::Reason reason,
                                const std::string& message);

  // Runs one of the module's own statements; on failure writes the error
  // file where due and rethrows.
  Result Run(std::string_view sql, const std::vector<Param>& params = {});
  void Show(MessageKind kind, const std::string& text);
  std::chrono::system_clock::time_point Now() const;

  DataModuleOptions options_;
  std::filesystem::path system_ini_;
  std::string connection_setting_;
  std::string data_source_;
  std::string display_name_;
  bool read_uncommitted_ = false;
  Keepalives keepalives_;
  bool jit_off_ = true;
  bool user_option_given_ = false;
  bool detailed_errors_ = false;
  int restart_count_ = 0;
  int publication_ = 0;
  LoginContext login_;
  std::string conninfo_;
  ConnectOptions connect_options_;
  std::unique_ptr<Connection> conn_;
};

}  // namespace varlo::db

#endif  // VARLO_DATABASE_DM_H_
