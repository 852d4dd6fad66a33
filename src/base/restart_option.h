// The restart option "/T:n" of the command line: a copy started by the
// restart after a lost database carries the number of the attempt that
// started it. Both the program start and the data module read it here.
//
// Pure functions; thread-safe.
#ifndef VARLO_BASE_RESTART_OPTION_H_
#define VARLO_BASE_RESTART_OPTION_H_

#include <string>
#include <string_view>
#include <vector>

namespace varlo::base {

// True when `arg` begins with "/T:" (any case).
bool IsRestartArgument(std::string_view arg);

// The text of the restart option's value: `value` trimmed of blanks when it
// is 1 to 19 decimal digits, otherwise "1000".
std::string NormaliseRestartValue(std::string_view value);

// The restart count a normalised value stands for. A value of up to 19
// digits that does not fit a 32-bit signed integer counts as 1000, like a
// value that is not a number: such a copy is past the attempt limit and will
// not restart itself again.
int RestartCountOfValue(std::string_view normalised);

// What the command line says of restarts, read at program start: the marker
// is set when any argument begins with "/T:" (any case); the count is the
// last such argument's value (0 without one).
struct RestartOption {
  bool marker = false;
  int count = 0;
};
RestartOption ReadRestartOption(const std::vector<std::string>& args);

// The restart count the data module holds: 0 without a "/T:" argument,
// otherwise the last one's value plus one (at most the largest 32-bit
// integer). (Holding a key at start to skip this reading has no meaning for
// a program started without a keyboard of its own, so there is no such key.)
int DataModuleRestartCount(const std::vector<std::string>& args);

}  // namespace varlo::base

#endif  // VARLO_BASE_RESTART_OPTION_H_
