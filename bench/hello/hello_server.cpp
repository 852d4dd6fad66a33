// The HTTP listener and the request frame without a database, for measuring
// the request path with "/hello". Usage:
//   hello_server [--address A] [--port N] [--io-threads N]
// Prints "listening on A:N" once ready; SIGINT or SIGTERM stop it.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "command_table/command_table.h"
#include "server/http_server.h"
#include "server/request_frame.h"

int main(int argc, char** argv) {
  varlo::server::ServerOptions options;
  options.address = "127.0.0.1";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--address") == 0) {
      options.address = argv[i + 1];
    } else if (std::strcmp(argv[i], "--port") == 0) {
      options.port = static_cast<unsigned short>(std::atoi(argv[i + 1]));
    } else if (std::strcmp(argv[i], "--io-threads") == 0) {
      options.io_threads = std::atoi(argv[i + 1]);
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }

  // The signals are taken by sigwait below, on this thread only.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  varlo::server::RequestFrame::Hooks hooks;
  hooks.connection = [] { return nullptr; };
  hooks.commands = varlo::command_table::TableDispatcher();
  varlo::server::RequestFrame frame(hooks, ".");
  varlo::server::HttpServer server(frame, options);
  server.Start();
  std::printf("listening on %s:%u\n", options.address.c_str(), server.port());
  std::fflush(stdout);

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  server.Stop();
  frame.Shutdown();
  return 0;
}
