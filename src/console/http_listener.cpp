#include "console/http_listener.h"

#include <sstream>
#include <utility>

#include "base/log.h"
#include "server/net.h"

namespace varlo::console {
namespace {

namespace http = server::http;

constexpr auto kIoDeadline = std::chrono::seconds(10);
constexpr std::size_t kHeaderLimit = 8 * 1024;
constexpr std::size_t kBodyLimit = 64 * 1024;
constexpr std::size_t kBudget = std::size_t{64} << 20;
// How often an event stream asks its source for news.
constexpr auto kEventTick = std::chrono::milliseconds(250);

constexpr char kEventStreamHead[] =
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: text/event-stream; charset=utf-8\r\n"
    "Cache-Control: no-store\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "Connection: close\r\n\r\n";

// The answer's bytes: the head as Beast writes it for this HTTP version,
// then the body.
server::Outgoing ToOutgoing(HttpResponse r, unsigned version) {
  server::Outgoing out;
  out.hold_back = r.delay;
  if (r.events) {
    out.head = kEventStreamHead;
    out.stream = std::move(r.events);
    return out;
  }
  http::response<http::string_body> res{static_cast<http::status>(r.status),
                                        version};
  res.set(http::field::content_type, r.content_type);
  res.set(http::field::cache_control, "no-store");
  res.set("X-Frame-Options", "DENY");
  res.set("X-Content-Type-Options", "nosniff");
  if (!r.location.empty()) res.set(http::field::location, r.location);
  if (!r.www_authenticate.empty())
    res.set(http::field::www_authenticate, r.www_authenticate);
  res.keep_alive(false);
  res.body() = std::move(r.body);
  res.prepare_payload();
  std::ostringstream head;
  head << res.base();
  out.head = head.str();
  out.body = std::move(res.body());
  return out;
}

server::ListenerOptions Options(std::string address, unsigned short port) {
  server::ListenerOptions o;
  o.address = std::move(address);
  o.port = port;
  o.io_threads = 1;
  o.read_timeout = kIoDeadline;
  o.write_timeout = kIoDeadline;
  o.max_header_bytes = kHeaderLimit;
  o.max_header_lines = kHeaderLimit;
  o.max_query_bytes = kHeaderLimit;
  o.max_body_bytes = kBodyLimit;
  o.max_connections = HttpListener::kMaxConnections;
  o.free_bytes_per_connection = kBodyLimit;
  // Requests past the limits are not the operator's browser: no answer.
  o.answer_refused = false;
  o.stream_tick = kEventTick;
  o.name = "Console";
  return o;
}

}  // namespace

HttpListener::HttpListener(std::string address, unsigned short port,
                           Handler handler)
    : handler_(std::move(handler)),
      budget_(kBudget),
      listener_(Options(std::move(address), port), budget_,
                server::Listener::Hooks{
                    .handler =
                        [this](server::IncomingRequest request,
                               server::ByteBudget::Share, server::Reply reply) {
                          Handle(std::move(request), std::move(reply));
                        },
                    .stop_answer =
                        [](unsigned version) {
                          return ToOutgoing(
                              PlainTextResponse(
                                  503, "O console está sendo encerrado."),
                              version);
                        }}) {}

HttpListener::~HttpListener() { Stop(); }

void HttpListener::Handle(server::IncomingRequest in, server::Reply reply) {
  const unsigned version = in.version;
  if (in.host.empty()) {
    reply(ToOutgoing(PlainTextResponse(400, ""), version));
    return;
  }
  const HttpRequest request{std::move(in.method),        std::move(in.target),
                            std::move(in.host),          std::move(in.authorization),
                            std::move(in.content_type),  std::move(in.body),
                            std::move(in.remote_address)};
  try {
    handler_(request, [reply, version](HttpResponse r) {
      reply(ToOutgoing(std::move(r), version));
    });
  } catch (const std::exception& e) {
    LogLine("Console: " + OneLine(e.what()));
    reply(ToOutgoing(PlainTextResponse(500, e.what()), version));
  }
}

void HttpListener::Start() { listener_.Start(); }

void HttpListener::Stop() { listener_.Stop(); }

unsigned short HttpListener::port() const { return listener_.port(); }

void HttpListener::RunAfter(std::chrono::milliseconds delay,
                            std::function<void()> fn) {
  listener_.RunAfter(delay, std::move(fn));
}

}  // namespace varlo::console
