#include "server/http_server.h"

#include <string_view>
#include <utility>

namespace varlo::server {
namespace {

bool ReachesFrame(std::string_view method) {
  return method == "GET" || method == "POST" || method == "HEAD";
}

// Answers may echo request text, so a browser is told neither to guess a
// content type nor to run any script; the server's pages need none (their
// styles are inline, the bill refreshes by a meta tag, forms go to this
// server). Pictures come from this server (the status pages' logo, the
// customer's logo of the bill, which the browser fetches from here by its
// file name) or are written into the page.
constexpr std::string_view kSecurityHeaders =
    "\r\nX-Content-Type-Options: nosniff"
    "\r\nContent-Security-Policy: default-src 'none'; img-src 'self' data:; "
    "style-src 'unsafe-inline'; form-action 'self'; base-uri 'none'";

std::string HeaderBlock(const std::string& reason,
                        const std::string& content_type, std::size_t length) {
  std::string head;
  head.reserve(96 + kSecurityHeaders.size() + reason.size() +
               content_type.size());
  head += "HTTP/1.1 200 ";
  head += reason;
  head += "\r\nContent-Type: ";
  head += content_type;
  head += "\r\nContent-Length: ";
  head += std::to_string(length);
  head += kSecurityHeaders;
  head += "\r\nConnection: close\r\n\r\n";
  return head;
}

// The bytes of `response`; a HEAD request gets the headers alone.
Outgoing ToOutgoing(Response response, bool head_only) {
  Outgoing out;
  out.head = HeaderBlock(response.reason, response.content_type,
                         response.body.size());
  if (!head_only) out.body = std::move(response.body);
  out.hold_back = response.hold_back;
  return out;
}

ListenerOptions ToListenerOptions(ServerOptions options) {
  options.answer_refused = true;
  options.name = "Servidor HTTP";
  return options;
}

}  // namespace

HttpServer::HttpServer(RequestFrame& frame, ServerOptions options)
    : frame_(frame),
      listener_(ToListenerOptions(options), frame.budget(),
                Listener::Hooks{
                    .handler =
                        [this](IncomingRequest request, ByteBudget::Share share,
                               Reply reply) {
                          Handle(std::move(request), std::move(share),
                                 std::move(reply));
                        },
                    .on_dropped =
                        [&frame](const char* why) { frame.NoteDropped(why); }}) {}

HttpServer::~HttpServer() { Stop(); }

void HttpServer::Handle(IncomingRequest in, ByteBudget::Share share,
                        Reply reply) {
  const bool head_only = in.method == "HEAD";
  command::Request request;
  if (in.refused) {
    request.method = in.method;
    request.remote_address = in.remote_address;
    request.refused = true;
  } else if (!ReachesFrame(in.method)) {
    reply(ToOutgoing(Response(), false));
    return;
  } else {
    request = command::MakeRequest(command::RequestPieces{
        in.method, in.target, in.remote_address, in.user_agent, in.host,
        in.content_type, in.body});
  }
  // The texts read are the request's now: nothing else holds them.
  in = IncomingRequest();
  frame_.Submit(
      std::move(request),
      [reply = std::move(reply), head_only](Response response) {
        reply(ToOutgoing(std::move(response), head_only));
      },
      std::move(share));
}

void HttpServer::Start() { listener_.Start(); }

void HttpServer::Stop() { listener_.Stop(); }

bool HttpServer::IsActive() const { return listener_.IsActive(); }

unsigned short HttpServer::port() const { return listener_.port(); }

}  // namespace varlo::server
