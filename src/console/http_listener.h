// The console's side of HTTP, on the listener both ports share
// (server/listener.h: one accept loop, one limits policy, one way to stop).
// It reads one request per connection (10-second deadline, 8 KiB of
// header, 64 KiB body limit), refuses a request without a Host header (400,
// so that the console's check of the name it is reached by cannot be
// skipped), hands the others to the handler and writes the answer the
// handler gives, at once or later, then closes the connection. An
// event-stream answer keeps the connection open and writes what its source
// gives until the source ends, the client goes or the listener stops.
//
// Everything runs on one I/O thread of its own; a handler that needs time
// (the database) answers later from another thread, so that the listener
// keeps serving the other requests meanwhile. At most kMaxConnections
// connections are open at once.
//
// Thread-safety: Start and Stop from one controlling thread, never from a
// handler; RunAfter from any thread.
#ifndef VARLO_CONSOLE_HTTP_LISTENER_H_
#define VARLO_CONSOLE_HTTP_LISTENER_H_

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "console/http_exchange.h"
#include "server/byte_budget.h"
#include "server/listener.h"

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
  void Start();
  // Closes the listening socket, answers the requests still waiting for
  // their handler with 503, ends the event streams, lets the answers being
  // written end (at most about two seconds) and joins the thread.
  // Idempotent.
  void Stop();
  // The bound port; 0 before Start and after Stop.
  unsigned short port() const;

  // Runs `fn` on the listener's thread after `delay`. Dropped when the
  // listener is not running or stops first.
  void RunAfter(std::chrono::milliseconds delay, std::function<void()> fn);

 private:
  void Handle(server::IncomingRequest request, server::Reply reply);

  const Handler handler_;
  // The bytes of the console's requests and answers.
  server::ByteBudget budget_;
  server::Listener listener_;
};

}  // namespace varlo::console

#endif  // VARLO_CONSOLE_HTTP_LISTENER_H_
