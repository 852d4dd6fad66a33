#include "app/open_main_session.h"

#include <unistd.h>

#include "app/restart.h"
#include "app/terminal_login.h"

namespace varlo::app {

std::unique_ptr<db::MainSession> OpenMainSession(
    const std::vector<std::string>& args) {
  try {
    // The session writes every message to the program log itself, and the
    // operator's console only starts after it: no message callback.
    return db::MainSession::Open(db::MainSessionOptions{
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
