// Small text routines of the request path. Pure functions; thread-safe.
#ifndef VARLO_SERVER_TEXT_H_
#define VARLO_SERVER_TEXT_H_

#include <string>
#include <string_view>

namespace varlo::server {

// `text` without the blanks (spaces and control characters) at both ends.
std::string_view TrimBlanks(std::string_view text);

// `text` with the ASCII letters A to Z lower-cased; every other byte
// (accented letters included) is kept.
std::string LowerAscii(std::string_view text);

// `text` with the ASCII letters a to z upper-cased; every other byte kept.
std::string UpperAscii(std::string_view text);

}  // namespace varlo::server

#endif  // VARLO_SERVER_TEXT_H_
