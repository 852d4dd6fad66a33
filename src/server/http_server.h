// The HTTP server of the handheld protocol, on the listener both ports share
// (server/listener.h: its limits, its stop). It hands each request read
// whole to the request frame and writes the frame's answer: status 200,
// "Content-Type" (text/html unless a file answer says otherwise),
// "Content-Length", the bytes; then the connection is closed. An answer the
// frame holds back (Response::hold_back) waits on a timer of the listener;
// the order goes on meanwhile.
//
// GET, POST and HEAD reach the frame (HEAD gets the headers of the answer
// and no body). Any other method gets a 200 with headers only and reaches no
// command. A request that breaks a size limit (header bytes, header lines,
// query string, body) gets the default status page from the frame, which
// runs no command for it. A request that is not HTTP, or that is not read
// whole before the deadline, is closed without an answer. So is a request
// whose bytes the frame's byte budget cannot hold, and the oldest request
// still being read when a connection past `max_connections` arrives.
// Answers waiting to be sent count in the same budget (see the listener).
//
// Thread-safe: Start, Stop and IsActive may be called from any thread but the
// server's own I/O threads (Stop may be called from inside the frame's order).
#ifndef VARLO_SERVER_HTTP_SERVER_H_
#define VARLO_SERVER_HTTP_SERVER_H_

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "server/listener.h"
#include "server/request_frame.h"

namespace varlo::server {

// The listener's options; their defaults are the handhelds' port's.
using ServerOptions = ListenerOptions;

class HttpServer {
 public:
  // `frame` must outlive the server.
  HttpServer(RequestFrame& frame, ServerOptions options);
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;
  // Stop().
  ~HttpServer();

  // Starts listening. Does nothing when already active. Throws
  // std::system_error whose what() names address:port when the address
  // cannot be used (port taken, no such address).
  void Start();
  // Stops accepting, lets the answers being written finish (for at most a
  // couple of seconds) and closes every connection; answers still being
  // prepared by the frame are dropped. Does nothing when inactive; Start()
  // may be called again afterwards.
  void Stop();
  bool IsActive() const;
  // The port listened on (the one picked when the options said 0); 0 while
  // inactive.
  unsigned short port() const;

 private:
  void Handle(IncomingRequest request, ByteBudget::Share share, Reply reply);

  RequestFrame& frame_;
  Listener listener_;
};

}  // namespace varlo::server

#endif  // VARLO_SERVER_HTTP_SERVER_H_
