// The console's HTTP listener: accepts connections on one address and port,
// reads one request per connection (10-second deadline, 64 KiB body limit),
// hands it to the handler and writes the answer, then closes the connection.
// Runs on one thread of its own; handlers run there one at a time.
//
// Thread-safety: Start and Stop from one controlling thread, never from a
// handler.
#ifndef VARLO_CONSOLE_HTTP_LISTENER_H_
#define VARLO_CONSOLE_HTTP_LISTENER_H_

#include <functional>
#include <memory>
#include <string>
#include <utility>  // before Boost 1.74's awaitable.hpp, which needs std::exchange

#include "console/console.h"

namespace varlo::console {

class HttpListener {
 public:
  // The handler must not throw; what it throws ends as a 500 answer.
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  HttpListener(std::string address, unsigned short port, Handler handler);
  // Stops.
  ~HttpListener();
  HttpListener(const HttpListener&) = delete;
  HttpListener& operator=(const HttpListener&) = delete;

  // Binds and starts the thread. Throws std::system_error whose text names
  // address:port when the address is invalid or cannot be bound.
  // REQUIRES: not started before.
  void Start();
  // Closes the listening socket, lets requests in progress end (at most about
  // two seconds) and joins the thread. Idempotent.
  void Stop();
  // The bound port; 0 before Start.
  unsigned short port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace varlo::console

#endif  // VARLO_CONSOLE_HTTP_LISTENER_H_
