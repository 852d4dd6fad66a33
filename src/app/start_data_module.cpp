#include "app/start_data_module.h"

#include <unistd.h>

#include "app/restart.h"
#include "app/terminal_login.h"

namespace varlo::app {

std::unique_ptr<db::DataModule> StartDataModule(
    const std::vector<std::string>& args) {
  try {
    // The data module writes every message to the program log itself, and
    // the operator's console only starts after it: no message callback.
    return db::DataModule::Create(db::DataModuleOptions{
        .arguments = args,
        .prompt_login = isatty(STDIN_FILENO) == 1 ? TerminalLoginPrompt()
                                                  : db::LoginPrompt{},
        .restart = [](const std::string& user, const std::string& password) {
          RestartAfterConnectionLoss(user, password);
        }});
  } catch (const db::StartupEnded&) {
    return nullptr;  // the message has been shown
  }
}

}  // namespace varlo::app
