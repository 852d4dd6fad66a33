// The console's HTTP listener: accepts connections on one address and port,
// reads one request per connection (10-second deadline, 64 KiB body limit),
// hands it to the handler and writes the answer the handler gives, at once
// or later, then closes the connection. An event-stream answer keeps the
// connection open and writes what its source gives until the source ends,
// the client goes or the listener stops.
//
// Everything runs on one thread of its own; a handler that needs time (the
// database) answers later from another thread, so that the listener keeps
// serving the other requests meanwhile. At most kMaxConnections connections
// are open at once; the ones past it are closed at once.
//
// Thread-safety: Start and Stop from one controlling thread, never from a
// handler; RunAfter from any thread.
#ifndef VARLO_CONSOLE_HTTP_LISTENER_H_
#define VARLO_CONSOLE_HTTP_LISTENER_H_

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>  // before Boost 1.74's awaitable.hpp, which needs std::exchange

#include "console/http_exchange.h"

namespace varlo::console {

class HttpListener {
 public:
  // Handles one request: calls `reply` once, before returning or later
  // from any thread. Must not throw (a throw ends as a 500 answer). A reply
  // that comes after Stop is dropped.
  using Handler = std::function<void(const HttpRequest&, Reply reply)>;

  static constexpr int kMaxConnections = 64;

  HttpListener(std::string address, unsigned short port, Handler handler);
  // Stops.
  ~HttpListener();
  HttpListener(const HttpListener&) = delete;
  HttpListener& operator=(const HttpListener&) = delete;

  // Binds and starts the thread. Throws std::system_error whose text names
  // address:port when the address is invalid or cannot be bound.
  // REQUIRES: not started before.
  void Start();
  // Closes the listening socket, answers the requests still waiting for
  // their handler with 503, ends the event streams, lets the answers being
  // written end (at most about two seconds) and joins the thread.
  // Idempotent.
  void Stop();
  // The bound port; 0 before Start.
  unsigned short port() const;

  // Runs `fn` on the listener's thread after `delay`. Dropped when the
  // listener is not running or stops first.
  void RunAfter(std::chrono::milliseconds delay, std::function<void()> fn);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace varlo::console

#endif  // VARLO_CONSOLE_HTTP_LISTENER_H_
