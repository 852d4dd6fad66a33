// The yes-word test the commands apply to switches sent as words ("S",
// "SIM", "TRUE", "LOGIN ACEITO", ...). Pure function; thread-safe.
#ifndef VARLO_SERVER_YES_WORD_H_
#define VARLO_SERVER_YES_WORD_H_

#include <string_view>

namespace varlo::server {

// True when `text`, with blanks trimmed and the letters a to z upper-cased
// (accented letters stay as they are), is one of the yes-words; false for
// anything else, the empty text included.
bool IsYesWord(std::string_view text);

}  // namespace varlo::server

#endif  // VARLO_SERVER_YES_WORD_H_
