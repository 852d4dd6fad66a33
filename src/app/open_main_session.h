// Opens the program's main session (db::MainSession): the one database
// connection and the operator who logged in.
//
// Not thread-safe; runs on the main thread at start.
#ifndef VARLO_APP_OPEN_MAIN_SESSION_H_
#define VARLO_APP_OPEN_MAIN_SESSION_H_

#include <memory>
#include <string>
#include <vector>

#include "database/main_session.h"

namespace varlo::app {

// Opens the main session from the command-line arguments (after the
// program's name, holding a restart's "/P:" hand-over), which reads
// System.ini from the program folder (base::SetProgramFolder must have been
// called): the connection, and the operator from "/U:" with "/P:" or "/K:",
// or [Operador] Usuario and Senha. Without a login the operator is asked on
// the terminal when standard input is one. A restarted copy (restart count
// not 0) that fails restarts again through RestartAfterConnectionLoss.
// Returns null when start-up ended: the message was already logged and the
// program ends with status 1.
std::unique_ptr<db::MainSession> OpenMainSession(
    const std::vector<std::string>& args);

}  // namespace varlo::app

#endif  // VARLO_APP_OPEN_MAIN_SESSION_H_
