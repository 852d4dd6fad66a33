// The program's hold on the data module (db::DataModule): the one database
// connection and the operator who logged in, as the main window uses them.
//
// Not thread-safe; created and destroyed on the main thread.
#ifndef VARLO_APP_DATA_MODULE_H_
#define VARLO_APP_DATA_MODULE_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/dm.h"
#include "database/pg.h"

namespace varlo::app {

struct DataModule {
  // The data module itself; its destruction closes the session's rows and
  // the connection.
  std::unique_ptr<db::DataModule> module;
  // The program's connection (module's own); never null once created.
  db::Connection* connection = nullptr;
  std::string user;      // the operator's user name
  std::string password;  // the operator's password, scrambled
};

// Creates the data module from the command-line arguments (after the
// program's name, holding a restart's "/P:" hand-over), which reads
// System.ini from the program folder (db::SetProgramFolder must have been
// called): the connection, and the operator from "/U:" with "/P:" or "/K:",
// or [Operador] Usuario and Senha. Without a login the operator is asked on
// the terminal when standard input is one. A restarted copy (restart count
// not 0) that fails restarts again through RestartAfterConnectionLoss.
// Returns std::nullopt when start-up ended: the message was already logged
// and the program ends with status 1.
std::optional<DataModule> CreateDataModule(
    const std::vector<std::string>& args);

}  // namespace varlo::app

#endif  // VARLO_APP_DATA_MODULE_H_
