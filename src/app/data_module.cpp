#include "app/data_module.h"

#include <unistd.h>

#include "app/restart.h"
#include "database/login_prompt.h"

namespace varlo::app {

std::optional<DataModule> CreateDataModule(
    const std::vector<std::string>& args) {
  DataModule dm;
  try {
    // The data module writes every message to the program log itself, and
    // the operator's console only starts after it: no message callback.
    dm.module = db::DataModule::Create(db::DataModuleOptions{
        .arguments = args,
        .prompt_login = isatty(STDIN_FILENO) == 1 ? db::TerminalLoginPrompt()
                                                  : db::LoginPrompt{},
        .restart = [](const std::string& user, const std::string& password) {
          RestartAfterConnectionLoss(user, password);
        }});
  } catch (const db::StartupEnded&) {
    return std::nullopt;  // the message has been shown
  }
  dm.connection = &dm.module->conn();
  dm.user = dm.module->login().user;
  dm.password = dm.module->login().password;
  return dm;
}

}  // namespace varlo::app
