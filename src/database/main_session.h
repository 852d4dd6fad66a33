// The main session: the program's one database connection, the operator
// logged in on it, and this session's rows in the point-of-sale database,
// from start-up to exit.
//
// Start-up reads the settings (database/startup_settings.h), connects (60 s
// to connect, 600 s per statement, keepalives from System.ini: the same
// libpq keywords written in the connection string win over them), registers
// the computer in "Computadores", logs the operator in
// (database/operator_login.h), registers the session in "Conexões"
// (database/session_registry.h), compares the clocks
// (database/clock_check.h), and makes sure the person row "Fornecedores" 0
// exists. Closing closes the session's rows.
//
// Messages for the operator (the start-up progress texts and every warning
// and refusal) are written to the program log and handed to the message
// callback. Secrets (passwords, the connection string) never are.
//
// Thread-safety: creation and destruction run on the main thread while no
// request is served. The connection is not thread-safe: the request order
// serialises its use (see connection_watch.h for the probe).
#ifndef VARLO_DATABASE_MAIN_SESSION_H_
#define VARLO_DATABASE_MAIN_SESSION_H_

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/login_context.h"
#include "database/operator_login.h"
#include "database/pg.h"
#include "database/session_registry.h"
#include "database/startup_outcome.h"
#include "database/startup_settings.h"
#include "database/startup_statements.h"

namespace varlo::db {

// System.ini is read from base::ProgramFolder() (base/files.h), which the
// program start sets from --home before the session is opened.
struct MainSessionOptions {
  // The command-line arguments after the program's name. A caller that
  // received credentials another way (a restart's hand-over) may append
  // "/U:" and "/P:" options here: they are read like typed ones.
  std::vector<std::string> arguments{};
  // This computer's name in "Computadores"; empty means the host name. At
  // most 15 characters are kept.
  std::string computer_name{};
  // Receives each message; may be empty.
  StartupMessages on_message{};
  // Asks the operator when no command-line or System.ini login succeeds;
  // empty (no terminal, no operator) makes that a refused login.
  LoginPrompt prompt_login{};
  // The restart routine (RestartAfterConnectionLoss), called with the login
  // user and scrambled password when start-up fails and the restart count
  // is not 0. It normally ends the process; if it returns, opening ends
  // with StartupEnded (kRestarted). Empty: no restart, the failure ends
  // start-up.
  StartupRestart restart{};
  // The local clock compared with the server's; empty means the system
  // clock.
  std::function<std::chrono::system_clock::time_point()> clock{};
};

class MainSession {
 public:
  // Runs the start-up steps. Throws StartupEnded when start-up must end
  // (after the restart routine was called, where one is due).
  static std::unique_ptr<MainSession> Open(MainSessionOptions options);

  // Close().
  ~MainSession();
  MainSession(const MainSession&) = delete;
  MainSession& operator=(const MainSession&) = delete;

  // The program's one connection.
  Connection& conn() { return *conn_; }
  const LoginContext& login() const { return login_; }
  // The restart count read from "/T:" (also base::RestartCount()).
  int restart_count() const { return settings_.restart_count; }
  bool read_uncommitted() const { return settings_.read_uncommitted; }
  // The database as the operator knows it: host, "\" and database name.
  const std::string& display_name() const { return display_name_; }
  // The connection string and the session settings the connection was made
  // with, for further connections to the same database as the same role.
  const std::string& conninfo() const { return conninfo_; }
  const ConnectOptions& connect_options() const { return connect_options_; }

  // The sessions of "Conexões" whose server process is alive.
  std::vector<LiveConnection> LiveConnections() {
    return registry_->LiveConnections();
  }

  // Closes the session's rows (when the connection is open) and the
  // connection; later calls do nothing. Never throws (failures are logged).
  void Close();

  // When on, a failing start-up statement's error is written to a file for
  // any operator, not only before the login or for ADMIN. Off by default.
  void SetDetailedErrors(bool on) { detailed_errors_ = on; }

 private:
  explicit MainSession(MainSessionOptions options);

  void Start();
  void WarnIfDiskAlmostFull();
  void CheckSettings();
  void Connect();
  void AfterConnect(bool first_run);
  void EnsureGeneralPerson();
  // A failure while connecting or logging in: the restart when a restart
  // count is set, otherwise the error file; then StartupEnded.
  [[noreturn]] void FailStartup(StartupEnded::Reason reason,
                                const std::string& message);
  void Show(MessageKind kind, const std::string& text);

  MainSessionOptions options_;
  StartupSettings settings_;
  std::string data_source_;
  std::string display_name_;
  bool detailed_errors_ = false;
  LoginContext login_;
  std::string conninfo_;
  ConnectOptions connect_options_;
  std::unique_ptr<Connection> conn_;
  std::unique_ptr<StartupStatements> statements_;
  std::unique_ptr<SessionRegistry> registry_;
  std::unique_ptr<OperatorLogin> operator_login_;
};

}  // namespace varlo::db

#endif  // VARLO_DATABASE_MAIN_SESSION_H_
