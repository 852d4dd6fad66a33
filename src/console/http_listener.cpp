#include "console/http_listener.h"

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <optional>
#include <system_error>
#include <thread>

#include "base/log.h"

namespace varlo::console {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

constexpr auto kIoDeadline = std::chrono::seconds(10);
constexpr std::size_t kBodyLimit = 64 * 1024;
constexpr auto kStopGrace = std::chrono::seconds(2);

http::response<http::string_body> ToBeast(const HttpResponse& r,
                                          unsigned version) {
  http::response<http::string_body> res{static_cast<http::status>(r.status),
                                        version};
  res.set(http::field::content_type, r.content_type);
  res.set(http::field::cache_control, "no-store");
  res.set("X-Frame-Options", "DENY");
  if (!r.location.empty()) res.set(http::field::location, r.location);
  if (!r.www_authenticate.empty())
    res.set(http::field::www_authenticate, r.www_authenticate);
  res.keep_alive(false);
  res.body() = r.body;
  res.prepare_payload();
  return res;
}

}  // namespace

struct HttpListener::Impl {
  std::string address;
  unsigned short port;
  Handler handler;
  net::io_context io{1};
  std::optional<tcp::acceptor> acceptor;
  std::thread thread;
  std::atomic<int> sessions{0};
  std::atomic<unsigned short> bound_port{0};

  net::awaitable<void> Accept() {
    for (;;) {
      beast::error_code ec;
      tcp::socket socket = co_await acceptor->async_accept(
          net::redirect_error(net::use_awaitable, ec));
      if (ec == net::error::operation_aborted || !acceptor->is_open())
        co_return;
      if (ec) {
        LogLine("console: accept failed: " + ec.message());
        continue;
      }
      net::co_spawn(io, Session(std::move(socket)), net::detached);
    }
  }

  net::awaitable<void> Session(tcp::socket socket) {
    ++sessions;
    struct Leave {
      std::atomic<int>& n;
      ~Leave() { --n; }
    } leave{sessions};

    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    parser.body_limit(kBodyLimit);
    beast::error_code ec;
    stream.expires_after(kIoDeadline);
    co_await http::async_read(stream, buffer, parser,
                              net::redirect_error(net::use_awaitable, ec));
    if (ec)
      co_return;  // the client went away or was too slow: nothing to answer
    const auto& req = parser.get();
    HttpRequest request{std::string(req.method_string()),
                        std::string(req.target()),
                        std::string(req[http::field::host]),
                        std::string(req[http::field::authorization]),
                        std::string(req[http::field::content_type]),
                        req.body()};
    HttpResponse response;
    try {
      response = handler(request);
    } catch (const std::exception& e) {
      LogLine(std::string("console: ") + e.what());
      response = HttpResponse{.status = 500,
                              .content_type = "text/plain; charset=utf-8",
                              .body = e.what()};
    }
    auto res = ToBeast(response, req.version());
    stream.expires_after(kIoDeadline);
    co_await http::async_write(stream, res,
                               net::redirect_error(net::use_awaitable, ec));
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  }

  // Waits for the requests in progress, then stops the loop.
  net::awaitable<void> Drain() {
    net::steady_timer timer(io);
    const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
    while (sessions > 0 && std::chrono::steady_clock::now() < deadline) {
      timer.expires_after(std::chrono::milliseconds(20));
      beast::error_code ec;
      co_await timer.async_wait(net::redirect_error(net::use_awaitable, ec));
    }
    io.stop();
  }
};

HttpListener::HttpListener(std::string address, unsigned short port,
                           Handler handler)
    : impl_(std::make_unique<Impl>()) {
  impl_->address = std::move(address);
  impl_->port = port;
  impl_->handler = std::move(handler);
}

HttpListener::~HttpListener() { Stop(); }

void HttpListener::Start() {
  const std::string where = impl_->address + ":" + std::to_string(impl_->port);
  beast::error_code ec;
  const auto addr = net::ip::make_address(impl_->address, ec);
  if (ec) throw std::system_error(ec, where);
  const tcp::endpoint endpoint(addr, impl_->port);
  tcp::acceptor& acceptor = impl_->acceptor.emplace(impl_->io);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    impl_->acceptor.reset();
    throw std::system_error(ec, where);
  }
  impl_->bound_port = acceptor.local_endpoint().port();
  net::co_spawn(impl_->io, impl_->Accept(), net::detached);
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

void HttpListener::Stop() {
  if (!impl_->thread.joinable()) return;
  net::post(impl_->io, [impl = impl_.get()] {
    beast::error_code ec;
    impl->acceptor->close(ec);
    net::co_spawn(impl->io, impl->Drain(), net::detached);
  });
  impl_->thread.join();
}

unsigned short HttpListener::port() const { return impl_->bound_port; }

}  // namespace varlo::console
