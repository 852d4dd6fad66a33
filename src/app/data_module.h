// What the program needs of the data module before its own arrives: the
// restart count it holds, the operator's login as the command line or
// System.ini give it, and the one database connection. Everything the data
// module will do lives in CreateDataModule, so it is replaced in one place.
//
// Not thread-safe; created and destroyed on the main thread.
#ifndef VARLO_APP_DATA_MODULE_H_
#define VARLO_APP_DATA_MODULE_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/settings.h"
#include "database/pg.h"

namespace varlo::app {

struct DataModule {
  // The program's connection; null when System.ini names no database.
  std::unique_ptr<db::Connection> connection;
  std::string user;      // the operator's user name
  std::string password;  // the operator's password, scrambled
};

// The data module's creation: sets the restart count (DataModuleRestartCount
// of the arguments), reads "/U:" and "/P:" (or, without "/U:", [Operador]
// Usuario and Senha) and opens the connection named by [ADOConnection]
// ConnectionString. When the connection fails, a restarted copy (count not
// 0) restarts again through RestartAfterConnectionLoss, and a first copy
// shows the connection error and returns std::nullopt: the program ends.
std::optional<DataModule> CreateDataModule(const std::vector<std::string>& args,
                                           const ShellSettings& settings);

}  // namespace varlo::app

#endif  // VARLO_APP_DATA_MODULE_H_
