// A small HTTP client for tests: one request to 127.0.0.1, the whole answer
// read until the server closes the connection (the console and the
// handhelds' server close after every answer). Plain sockets, no Beast.
#ifndef VARLO_TESTS_CONSOLE_LOOPBACK_HTTP_H_
#define VARLO_TESTS_CONSOLE_LOOPBACK_HTTP_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace varlo::testing {

struct HttpReply {
  int status = 0;
  std::string headers;  // the status line and header lines
  std::string body;

  // The value of header `name` (exact spelling), "" when absent.
  std::string Header(const std::string& name) const {
    const std::string key = "\r\n" + name + ": ";
    const auto at = headers.find(key);
    if (at == std::string::npos) return "";
    const auto start = at + key.size();
    return headers.substr(start, headers.find("\r\n", start) - start);
  }
};

// A connection to 127.0.0.1:port, from the loopback address `from` (any
// of 127.0.0.0/8) when it is not empty; -1 when it cannot be made.
inline int ConnectLoopback(unsigned short port, const std::string& from = "") {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  if (!from.empty()) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (inet_pton(AF_INET, from.c_str(), &local.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      close(fd);
      return -1;
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// True when something accepts connections on 127.0.0.1:port.
inline bool CanConnect(unsigned short port) {
  const int fd = ConnectLoopback(port);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Sends `request` (a whole HTTP request, as given) to 127.0.0.1:port (from
// the loopback address `from` when it is not empty) and returns the reply
// read until the server closes. Throws std::runtime_error when nothing
// listens.
inline HttpReply SendRaw(unsigned short port, const std::string& request,
                         const std::string& from = "") {
  const int fd = ConnectLoopback(port, from);
  if (fd < 0)
    throw std::runtime_error("nothing listens on port " + std::to_string(port));
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t n =
        send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string raw;
  char buffer[4096];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
    raw.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  HttpReply reply;
  const auto end = raw.find("\r\n\r\n");
  reply.headers =
      raw.substr(0, end == std::string::npos ? raw.size() : end + 2);
  if (end != std::string::npos) reply.body = raw.substr(end + 4);
  if (raw.size() > 12) reply.status = std::stoi(raw.substr(9, 3));
  return reply;
}

// Sends one request; `extra_headers` are whole lines ending in CR LF.
// Throws std::runtime_error when nothing listens.
inline HttpReply SendHttp(unsigned short port, const std::string& method,
                          const std::string& target,
                          const std::string& body = "",
                          const std::string& extra_headers = "") {
  std::string request = method + " " + target +
                        " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nConnection: close\r\n" + extra_headers;
  if (method == "POST") {
    request += "Content-Type: application/x-www-form-urlencoded\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  request += "\r\n" + body;
  return SendRaw(port, request);
}

// A port that was free a moment ago on 127.0.0.1.
inline unsigned short FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// Polls `condition` every 20 ms until it holds or `limit` has passed.
inline bool WaitUntil(
    const std::function<bool()>& condition,
    std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace varlo::testing

#endif  // VARLO_TESTS_CONSOLE_LOOPBACK_HTTP_H_
