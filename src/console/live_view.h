// What the main page shows live, without being loaded again: the server's
// state, the requests served and per minute, the last requests with the
// time each took, the database connection's state, the host list, the
// console's database work in progress, which commands are enabled, the
// messages and the questions waiting for the operator. The page is given
// it once in its HTML and then as JSON over its event stream.
//
// Pure functions; thread-safe.
#ifndef VARLO_CONSOLE_LIVE_VIEW_H_
#define VARLO_CONSOLE_LIVE_VIEW_H_

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "server/request_stats.h"

namespace varlo::console {

// One line of the message list.
struct MessageView {
  std::uint64_t seq = 0;
  std::string time{};  // "dd/MM/yyyy HH:mm:ss"
  std::string text{};  // lines separated by CR LF or LF
  // The result of a command that ended after its button had been answered:
  // the page shows it as a dialog when it arrives.
  bool dialog = false;
};

// A question waiting for the operator's Sim or Não.
struct QuestionView {
  std::uint64_t id = 0;
  std::string text{};
};

struct RecentRequestView {
  std::string time{};      // "HH:mm:ss"
  std::string document{};  // control characters shown as "?"
  int row = 0;
  std::string outcome{};  // "ok", "failed", ...
  std::string took{};     // "3,2 ms"
};

struct LiveView {
  bool server_active = false;
  unsigned short port = 0;
  std::uint64_t served = 0;
  std::uint64_t per_minute = 0;
  std::size_t queue = 0;
  std::vector<RecentRequestView> recent{};  // newest first
  bool database_ok = false;
  std::string database{};
  bool hosts_known = false;  // false: the program has no host list
  bool hosts_on = false;
  std::vector<std::string> hosts{};
  std::string busy{};  // the console's database work; "" when idle
  std::map<std::string, bool> enabled{};  // command id -> enabled
  std::vector<MessageView> messages{};    // newest first
  std::vector<QuestionView> questions{};  // oldest first
};

// The list lines of `stats.recent`: local time, document, row, outcome and
// the time taken in milliseconds with a decimal comma ("0,4 ms").
std::vector<RecentRequestView> RecentRequests(
    const std::vector<server::FinishedRequest>& recent);

// "3,2 ms" for 3.2 ms; whole milliseconds from 100 ms up ("250 ms").
std::string TookText(std::chrono::nanoseconds duration);

// The view as one JSON object (UTF-8, on one line, so that it fits one
// event of an event stream).
std::string LiveJson(const LiveView& view);

}  // namespace varlo::console

#endif  // VARLO_CONSOLE_LIVE_VIEW_H_
