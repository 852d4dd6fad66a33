// The operator login at start-up: the "/C:" computer profile, the
// operator named on the command line or in System.ini, else the login
// prompt (three attempts), the first administrator, and the checks of a
// login: a user of the system, active, the right password, one system per
// profile, the sessions the operator may have at once. A login fills the
// login context with the operator and the rules granted.
//
// Not thread-safe; start-up runs on one thread.
#ifndef VARLO_DATABASE_OPERATOR_LOGIN_H_
#define VARLO_DATABASE_OPERATOR_LOGIN_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "database/login_context.h"
#include "database/session_registry.h"
#include "database/startup_outcome.h"
#include "database/startup_statements.h"

namespace varlo::db {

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

// The restart routine, called with the user and scrambled password.
using StartupRestart =
    std::function<void(const std::string& user, const std::string& password)>;

class OperatorLogin {
 public:
  struct Dependencies {
    StartupStatements& statements;
    SessionRegistry& registry;
    // Holds the operator named at start (user, scrambled password, "/C:")
    // and this computer; receives the login.
    LoginContext& login;
    LoginPrompt prompt;   // empty: no prompt
    StartupMessages show;  // may be empty
    // Called when the person table cannot be read (the connection is in
    // doubt); empty: the error goes on.
    StartupRestart restart;
    std::string initial_admin_password;  // empty: no first ADMIN
  };
  explicit OperatorLogin(Dependencies deps) : deps_(std::move(deps)) {}

  // The first login: the "/C:" profile (one that is not found forgets the
  // named operator), the named operator, then the prompt. Throws
  // StartupStepFailed (kLoginRefused) after showing the refusal, or
  // StartupEnded (kRestarted) after the restart routine returned.
  void LogIn();
  // The same operator and computer again (after the session settings are
  // made once more). Throws as LogIn.
  void LogInAgain();

 private:
  bool ApplyComputerOverride();
  std::vector<LoginProfile> Profiles();
  // The refusal, or std::nullopt when the login holds (the context is then
  // filled).
  std::optional<std::string> Verify(const std::string& user,
                                    const std::string& password,
                                    int computer_code);
  void EnsureFirstAdministrator(const std::string& user);
  [[noreturn]] void Refuse(const std::string& message);
  void Show(const std::string& message);

  Dependencies deps_;
};

}  // namespace varlo::db

#endif  // VARLO_DATABASE_OPERATOR_LOGIN_H_
