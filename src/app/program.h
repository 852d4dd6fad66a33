// The process entry: reads the command line, refuses a second copy for the
// same program folder, fixes the process formats, creates the main session
// and the main window in their order, runs the main loop and shuts down.
#ifndef VARLO_APP_PROGRAM_H_
#define VARLO_APP_PROGRAM_H_

#include <string>

namespace varlo::app {

// Exit statuses of the program.
inline constexpr int kExitOk = 0;      // operator's exit, SIGTERM, SIGINT
inline constexpr int kExitFailed = 1;  // refused or ended by a start-up step
inline constexpr int kExitUsage = 2;   // malformed options

// Runs the program; returns its exit status.
int RunProgram(int argc, char** argv);

// Makes every library conversion use the "C" locale whatever the machine's
// locale is: numbers, dates and money are written by the program's own
// formatters ("," decimals, "dd/MM/yyyy", "HH:mm:ss"), never by the locale.
void FixProcessFormats();

// The console's maker panel: the maker's name, site and phones.
std::string MakerPanel();

}  // namespace varlo::app

#endif  // VARLO_APP_PROGRAM_H_
