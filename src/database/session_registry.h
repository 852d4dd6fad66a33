// The session registry: this computer's row of "Computadores" (found or
// added), this session's row of "Conexões", the sessions still alive, and
// the closing of the rows at exit.
//
// A session counts as alive while its server process is still the one that
// registered it: same pid and database, started at the same second, same
// program.
//
// Not thread-safe; used by start-up and at exit on the main thread.
#ifndef VARLO_DATABASE_SESSION_REGISTRY_H_
#define VARLO_DATABASE_SESSION_REGISTRY_H_

#include <string>
#include <vector>

#include "database/login_context.h"
#include "database/pg.h"
#include "database/startup_outcome.h"
#include "database/startup_statements.h"

namespace varlo::db {

// A session of "Conexões" whose server process is still alive.
struct LiveConnection {
  int code = 0;      // "Código"
  int computer = 0;  // "Computador"
  int user = 0;      // "Usuário"
};

// This computer's rows of "Computadores": those of its name and, in a
// replicated database, of the local unit.
struct ComputerRows {
  std::string name;
  int unit = 0;  // 0: not replicated

  // The condition on "Computadores", with the name as $1 and the unit as $2.
  std::string Where() const;
  // The parameters of Where(), in order.
  std::vector<Param> Params() const;
  // The next free parameter ("$2" or "$3").
  std::string NextParam() const;
};

class SessionRegistry {
 public:
  // REQUIRES: both outlive the registry.
  SessionRegistry(StartupStatements& statements, LoginContext& login)
      : statements_(statements), login_(login) {}

  // Reads the local unit of a replicated database into the login context.
  void ReadLocalUnit();
  // Finds this computer's row or adds it; sets the login's computer code.
  // Throws StartupStepFailed (kNotRegistered) when it has no code.
  void RegisterComputer();
  // Adds this session's row for the logged-in operator; the session's older
  // row, if any, is retired. Throws StartupEnded (kNotRegistered) after
  // showing the refusal when it has no code.
  void RegisterConnection(const StartupMessages& show);

  ComputerRows ThisComputer() const {
    return {login_.computer_name, login_.local_unit};
  }
  std::vector<LiveConnection> LiveConnections();

  // Closes this session's row and the rows of sessions that died. Failures
  // are logged. Never throws.
  void Close();

 private:
  StartupStatements& statements_;
  LoginContext& login_;
  int publication_ = 0;
};

}  // namespace varlo::db

#endif  // VARLO_DATABASE_SESSION_REGISTRY_H_
