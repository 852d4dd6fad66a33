// One request to the operator console and its answer, as plain types, so
// that the console's behaviour can be exercised without sockets.
#ifndef VARLO_CONSOLE_HTTP_EXCHANGE_H_
#define VARLO_CONSOLE_HTTP_EXCHANGE_H_

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace varlo::console {

struct HttpRequest {
  std::string method{};  // "GET", "POST", ...
  std::string target{};  // path and query
  std::string host{};    // Host header
  std::string authorization{};
  std::string content_type{};
  std::string body{};
  std::string remote_address{};  // the peer's address, "" when unknown
};

struct HttpResponse {
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::string body{};
  std::string location{};          // for 303
  std::string www_authenticate{};  // for 401
  // The answer goes out only after this pause (a refused login).
  std::chrono::milliseconds delay{0};
  // Set for an event stream (text/event-stream): after the head the
  // listener calls it every few hundred milliseconds, on its own thread,
  // and writes what it returns; "" writes nothing, std::nullopt ends the
  // stream. It must not block. `body` is not sent.
  std::function<std::optional<std::string>()> events{};
};

// A plain-text answer (UTF-8).
inline HttpResponse PlainTextResponse(int status, std::string text) {
  HttpResponse r;
  r.status = status;
  r.content_type = "text/plain; charset=utf-8";
  r.body = std::move(text);
  return r;
}

// Gives the answer to one request. Called once, from any thread; later
// calls are ignored by whoever made it.
using Reply = std::function<void(HttpResponse)>;

}  // namespace varlo::console

#endif  // VARLO_CONSOLE_HTTP_EXCHANGE_H_
