// The program's command line: the options of this port (--home,
// --schema-update, --password-fd, --commands) and the argument list the
// main session reads its login and restart options ("/U:", "/P:", "/K:",
// "/C:", "/T:") from (the restart option's reading is
// base/restart_option.h).
//
// Plain functions; thread-safe.
#ifndef VARLO_APP_COMMAND_LINE_H_
#define VARLO_APP_COMMAND_LINE_H_

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace varlo::app {

// How start-up questions ("DESEJA ATUALIZAR AGORA?" and the like) are
// answered: always yes, always no, or by asking the operator.
enum class AnswerPolicy { kAsk, kYes, kNo };

struct CommandLine {
  // The arguments in order, as the main session reads them. A
  // "--password-fd=N" argument stays here until ReadPasswordHandOver
  // replaces it.
  std::vector<std::string> args;
  // --home DIR or --home=DIR: the program folder.
  std::optional<std::filesystem::path> home;
  // --schema-update=yes|no|ask (default ask).
  AnswerPolicy schema_update = AnswerPolicy::kAsk;
  bool schema_update_given = false;
  // --password-fd=N: a pipe from which the password of a restarted copy is
  // read (see restart.h).
  std::optional<int> password_fd;
  // --commands: print the protocol reference (every command the server
  // answers) and end, without a database.
  bool print_commands = false;
};

// A malformed option of this port; what() is the message for the operator.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the arguments (without the program name). Arguments that are not
// options of this port are kept in `args` and otherwise ignored. Throws
// UsageError for --home without a folder, a --schema-update value other than
// yes, no or ask, or a --password-fd that is not a descriptor number.
CommandLine ParseCommandLine(std::vector<std::string> args);

// Reads the password handed over on the pipe `fd` (at most 4096 bytes),
// closes it, and replaces the "--password-fd=" argument of `line.args` with
// "/P:" + the password, so the main session takes it as a "/P:" option. The
// password exists only in this process's memory. Does nothing without
// --password-fd. Throws std::runtime_error when `fd` is not a readable pipe.
void ReadPasswordHandOver(CommandLine& line);

}  // namespace varlo::app

#endif  // VARLO_APP_COMMAND_LINE_H_
