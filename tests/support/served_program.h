// The handheld server as the program runs it, for the end-to-end suites:
// the request frame over the command table and the HTTP listener on a free
// loopback port, with a program folder and a database connection of the
// test's choosing.
#ifndef VARLO_TESTS_SUPPORT_SERVED_PROGRAM_H_
#define VARLO_TESTS_SUPPORT_SERVED_PROGRAM_H_

#include <filesystem>
#include <string>
#include <utility>

#include "command/dispatcher.h"
#include "command_table/command_table.h"
#include "console/loopback_http.h"
#include "database/connection_pool.h"
#include "database/pg.h"
#include "server/http_server.h"
#include "server/request_frame.h"

namespace varlo::testing {

class ServedProgram {
 public:
  // `conn` may be null (the lost-connection page is then the default);
  // `ad_hoc_connections` are the ad-hoc lane's (null: none).
  ServedProgram(db::Connection* conn, std::filesystem::path program_folder,
                command::Dispatcher commands = command_table::TableDispatcher(),
                db::ConnectionPool* ad_hoc_connections = nullptr)
      : port_(FreePort()),
        frame_(server::RequestFrame::Hooks{.connection = [conn] { return conn; },
                                           .log_request = {},
                                           .commands = std::move(commands),
                                           .on_finished = {},
                                           .read_connections = nullptr,
                                           .ad_hoc_connections =
                                               ad_hoc_connections},
               std::move(program_folder), FrameOptions(port_)),
        server_(frame_, server::ServerOptions{.address = "127.0.0.1",
                                              .port = port_}) {
    server_.Start();
  }

  unsigned short port() const { return port_; }
  std::string Url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
  }

 private:
  static server::RequestFrame::Options FrameOptions(unsigned short port) {
    server::RequestFrame::Options options;
    options.url_port = port;
    return options;
  }

  unsigned short port_;
  server::RequestFrame frame_;
  server::HttpServer server_;
};

// A GET of `target` with this Host header.
inline HttpReply Get(unsigned short port,
                                     const std::string& target,
                                     const std::string& host) {
  return SendRaw(port, "GET " + target + " HTTP/1.1\r\nHost: " + host +
                           "\r\nConnection: close\r\n\r\n");
}

}  // namespace varlo::testing

#endif  // VARLO_TESTS_SUPPORT_SERVED_PROGRAM_H_
