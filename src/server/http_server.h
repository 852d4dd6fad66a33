// The HTTP listener of the handheld protocol. It accepts connections, reads
// each request whole within a deadline and size limits, hands it to the
// request frame and writes the frame's answer: status 200, "Content-Type"
// (text/html unless a file answer says otherwise), "Content-Length", the
// bytes; then the connection is closed.
//
// GET, POST and HEAD reach the frame (HEAD gets the headers of the answer
// and no body). Any other method gets a 200 with headers only and reaches no
// command. A request that breaks a size limit (header bytes, header lines,
// query string, body) gets the default status page from the frame, which
// runs no command for it. A request that is not HTTP, or that is not read
// whole before the deadline, is closed without an answer. So is a request
// whose bytes the frame's byte budget cannot hold, and the oldest request
// still being read when a connection past `max_connections` arrives.
//
// Nothing thrown on the I/O threads ends the server: it is noted in the
// program log and the thread goes on.
//
// Thread-safe: Start, Stop and IsActive may be called from any thread but the
// server's own I/O threads (Stop may be called from inside the frame's order).
#ifndef VARLO_SERVER_HTTP_SERVER_H_
#define VARLO_SERVER_HTTP_SERVER_H_

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "server/request_frame.h"

namespace varlo::server {

struct ServerOptions {
  std::string address = "0.0.0.0";
  unsigned short port = 8682;  // 0 picks a free port (see HttpServer::port)
  // One thread measures fastest: the frame's worker does the rest.
  int io_threads = 1;
  // Time a client has to send its whole request; a client that stalls is
  // closed when it runs out.
  std::chrono::milliseconds read_timeout{15000};
  // Time a client has to take its answer.
  std::chrono::milliseconds write_timeout{15000};
  std::size_t max_header_bytes = 1 << 20;  // request line and header lines
  std::size_t max_header_lines = 1024;
  std::size_t max_query_bytes = 256 * 1024;
  std::size_t max_body_bytes = 1 << 20;
  // Connections open at once. A new connection past this closes the oldest
  // one still sending its request (a stalled or idle client); when every
  // connection is past that stage, the new one is closed at once.
  std::size_t max_connections = 1024;
  // Bytes each connection may hold while its request is read before they
  // count against the frame's byte budget: small requests never wait on
  // large ones.
  std::size_t free_bytes_per_connection = 64 * 1024;
};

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
  // Stops accepting and closes every connection; answers still being
  // prepared by the frame are dropped. Does nothing when inactive; Start()
  // may be called again afterwards.
  void Stop();
  bool IsActive() const;
  // The port listened on (the one picked when the options said 0); 0 while
  // inactive.
  unsigned short port() const;

 private:
  class Running;
  RequestFrame& frame_;
  const ServerOptions options_;
  mutable std::mutex mutex_;
  std::unique_ptr<Running> running_;
};

}  // namespace varlo::server

#endif  // VARLO_SERVER_HTTP_SERVER_H_
