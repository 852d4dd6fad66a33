// The HTTP listener both ports stand on: the handhelds' server and the
// operator console. It accepts connections on one address and port, reads
// one request per connection whole (within a deadline and size limits),
// hands it to the port's handler, and writes the answer the handler gives
// (at once or later, from any thread); then the connection is closed.
//
// Limits, one policy for both ports (values in ListenerOptions):
// - A client has `read_timeout` to send its whole request.
// - A client that takes no byte of its answer for `write_timeout` is closed.
// - At most `max_connections` are open; one more closes the oldest
//   connection still sending its request, or, when none is, the new one.
// - Bytes held for a connection beyond `free_bytes_per_connection` count
//   against the byte budget: the request being read, and the answer waiting
//   to be sent. A request that the budget cannot hold is dropped unanswered.
//   An answer that it cannot hold closes, first, the connections whose
//   clients have taken nothing of their answers for longest; when that
//   frees too little, the answer is dropped and its connection closed.
// - A failed accept (no descriptor left...) is tried again after a pause,
//   never in a busy loop.
//
// An answer may be held back for a while before it is sent (a timer of the
// listener: no thread waits), and an answer may be a stream that the
// listener feeds from its source until the source ends, the client goes or
// the listener stops.
//
// Stopping: the listener stops accepting, gives the requests still waiting
// for their handler the options' stop answer (none: they are closed), ends
// the streams, lets the answers being written finish for at most
// `stop_grace`, then closes every connection. Answers given afterwards are
// dropped.
//
// Nothing thrown on the I/O threads ends the listener: it is noted in the
// program log and the thread goes on.
//
// Thread-safe: Start, Stop, IsActive, port and RunAfter may be called from
// any thread but the listener's own I/O threads. A Reply may be called from
// any thread, the I/O threads included.
#ifndef VARLO_SERVER_LISTENER_H_
#define VARLO_SERVER_LISTENER_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "server/byte_budget.h"
#include "server/shared_bytes.h"

namespace varlo::server {

// The defaults are the handhelds' port's.
struct ListenerOptions {
  std::string address = "0.0.0.0";
  unsigned short port = 8682;  // 0 picks a free port (see Listener::port)
  // One thread measures fastest for the handhelds: the frame's worker does
  // the rest. With more than one, each connection's work runs on a strand.
  int io_threads = 1;
  // Time a client has to send its whole request; a client that stalls is
  // closed when it runs out.
  std::chrono::milliseconds read_timeout{15000};
  // A client that takes nothing of its answer for this long is closed.
  std::chrono::milliseconds write_timeout{30000};
  std::size_t max_header_bytes = 1 << 20;  // request line and header lines
  std::size_t max_header_lines = 1024;
  std::size_t max_query_bytes = 256 * 1024;
  std::size_t max_body_bytes = 1 << 20;
  // Connections open at once (see the header).
  std::size_t max_connections = 1024;
  // Bytes each connection may hold for its request, and for its answer,
  // before they count against the byte budget: small requests and answers
  // never wait on large ones.
  std::size_t free_bytes_per_connection = 64 * 1024;
  // A request that breaks a size limit: true hands it to the handler
  // marked `refused` (its answer goes out, and what the client still sends
  // is read and dropped for a short while, so that the answer is not lost
  // to a reset); false closes it unanswered.
  bool answer_refused = true;
  // Time given at Stop to the answers being written.
  std::chrono::milliseconds stop_grace{2000};
  // How often a stream asks its source for more.
  std::chrono::milliseconds stream_tick{250};
  // Names the listener in the program log ("HTTP server", "console").
  std::string name = "HTTP server";
};

// One request as read: plain texts, nothing of the HTTP library.
struct IncomingRequest {
  std::string method;  // as sent
  std::string target;  // path and query, as sent
  unsigned version = 11;  // 10 for HTTP/1.0, 11 for HTTP/1.1
  // The first header of each name; "" when absent.
  std::string host;
  std::string user_agent;
  std::string content_type;
  std::string authorization;
  std::string body;  // decoded from chunks when it came in chunks
  std::string remote_address;  // dotted IPv4 (a mapped IPv6 address too)
  // The request broke a size limit: only method and remote address are set.
  bool refused = false;
};

// One answer, as bytes.
struct Outgoing {
  // The status line and the header lines, through the empty line.
  std::string head;
  // Sent after the head (not for a stream).
  SharedBytes body;
  // How long the listener waits before it sends the answer.
  std::chrono::milliseconds hold_back{0};
  // Set for a stream: after the head, the listener calls it every
  // stream_tick on an I/O thread and sends what it returns; "" sends
  // nothing, std::nullopt ends the stream. Must not block or throw (a
  // throw ends the stream, noted in the log).
  std::function<std::optional<std::string>()> stream;
};

namespace listener_detail {
class Core;
class Session;
}  // namespace listener_detail

// The one answer of a request. Copyable; only the first call sends, later
// ones do nothing, and so does any call after Stop.
class Reply {
 public:
  void operator()(Outgoing answer) const;

 private:
  friend class listener_detail::Session;
  explicit Reply(std::shared_ptr<listener_detail::Session> session)
      : session_(std::move(session)) {}
  std::shared_ptr<listener_detail::Session> session_;
};

class Listener {
 public:
  // Handles one request: calls `reply` once, before returning or later from
  // any thread. `share` holds the request's bytes against the budget; keep
  // it while the request waits, if it waits (dropping it gives them back).
  // Runs on an I/O thread: must not block, and should not throw (a throw
  // closes the connection, noted in the log).
  using Handler = std::function<void(IncomingRequest request,
                                     ByteBudget::Share share, Reply reply)>;

  struct Hooks {
    Handler handler;
    // Told why a request or an answer was dropped; may be empty. Called on
    // any thread; must be thread-safe and must not throw.
    std::function<void(const char* why)> on_dropped{};
    // The answer of a request (of this HTTP version) still waiting for its
    // handler at Stop; empty: such connections are closed unanswered.
    std::function<Outgoing(unsigned version)> stop_answer{};
  };

  // `budget` must outlive the listener and every Reply it gave out.
  Listener(ListenerOptions options, ByteBudget& budget, Hooks hooks);
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  // Stop().
  ~Listener();

  // Binds, listens and starts the I/O threads. Does nothing when already
  // active. Throws std::system_error whose what() names address:port when
  // the address cannot be used (invalid, port taken).
  void Start();
  // Stops as the header says. Does nothing when inactive; Start may be
  // called again afterwards.
  void Stop();
  bool IsActive() const;
  // The port listened on (the one picked when the options said 0); 0 while
  // inactive.
  unsigned short port() const;

  // Runs `fn` on an I/O thread after `delay`. Dropped when the listener is
  // not active or stops first.
  void RunAfter(std::chrono::milliseconds delay, std::function<void()> fn);

 private:
  const ListenerOptions options_;
  ByteBudget& budget_;
  const Hooks hooks_;
  mutable std::mutex mutex_;
  std::shared_ptr<listener_detail::Core> core_;  // while active
};

}  // namespace varlo::server

#endif  // VARLO_SERVER_LISTENER_H_
