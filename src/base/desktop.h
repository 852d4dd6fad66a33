// Opening a file, folder or address with the desktop's default program, as
// the operator's shell would. Plain functions, thread-safe.
#ifndef VARLO_BASE_DESKTOP_H_
#define VARLO_BASE_DESKTOP_H_

#include <string>
#include <string_view>

namespace varlo::base {

// What OpenWithShell did.
struct ShellOpenResult {
  // True when the desktop's opener (xdg-open) was started.
  bool launched = false;
  // The file, folder or address that was to be opened, for the console to
  // show when nothing was launched.
  std::string target;
};

// Opens a file, folder or address with the desktop's default program. This
// happens only in a graphical session (DISPLAY or WAYLAND_DISPLAY set):
// xdg-open is started with the target as its one argument (no shell is
// involved), and its failure is logged later, when it ends. Otherwise the
// target is named in the log and returned for the console. A local target
// that does not exist logs "O arquivo especificado não foi encontrado." (or,
// when its folder is missing too, "O caminho especificado não foi
// encontrado.") and opens nothing. Never throws.
ShellOpenResult OpenWithShell(const std::string& target);

// Writes `text` to "texto.txt" in the current folder (a text that ends with
// a line break gets an empty last line) and opens it with OpenWithShell.
// Throws std::runtime_error when the file cannot be written.
ShellOpenResult ShowTextFile(std::string_view text);

}  // namespace varlo::base

#endif  // VARLO_BASE_DESKTOP_H_
