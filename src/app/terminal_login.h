// The operator's login asked on a terminal, for a program started by hand.
#ifndef VARLO_APP_TERMINAL_LOGIN_H_
#define VARLO_APP_TERMINAL_LOGIN_H_

#include "database/operator_login.h"

namespace varlo::app {

// A LoginPrompt that reads from `input_fd` and writes to `output_fd`, or,
// with -1, the process's controlling terminal (/dev/tty). It shows the
// previous refusal, asks "Usuário: ", then "Senha: " without echo (at most 16
// characters are kept, as the login dialog takes), and, when there are
// several profiles, lists them and asks "Perfil: " (a blank answer keeps this
// computer's own). Returns std::nullopt at the end of input or when there is
// no terminal.
db::LoginPrompt TerminalLoginPrompt(int input_fd = -1, int output_fd = -1);

}  // namespace varlo::app

#endif  // VARLO_APP_TERMINAL_LOGIN_H_
