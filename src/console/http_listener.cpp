#include "console/http_listener.h"

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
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
// How often an event stream asks its source for news.
constexpr auto kEventTick = std::chrono::milliseconds(250);

constexpr char kEventStreamHead[] =
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: text/event-stream; charset=utf-8\r\n"
    "Cache-Control: no-store\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "Connection: close\r\n\r\n";

http::response<http::string_body> ToBeast(const HttpResponse& r,
                                          unsigned version) {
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
  res.body() = r.body;
  res.prepare_payload();
  return res;
}

}  // namespace

struct HttpListener::Impl : std::enable_shared_from_this<Impl> {
  // A request whose handler has not answered yet. On the listener's thread
  // only.
  struct Waiting {
    explicit Waiting(net::io_context& io) : wake(io) {}
    net::steady_timer wake;
    std::optional<HttpResponse> response;
  };

  std::string address;
  unsigned short port;
  Handler handler;
  net::io_context io{1};
  std::optional<tcp::acceptor> acceptor;
  std::thread thread;
  std::atomic<int> sessions{0};
  std::atomic<unsigned short> bound_port{0};
  std::atomic<bool> stopping{false};
  std::set<std::shared_ptr<Waiting>> waiting;

  // Work handed in from other threads goes into the loop only while it
  // runs: after Stop it is dropped instead of piling up in a dead loop.
  std::mutex post_mutex;
  bool open_for_posts = false;

  void Post(std::function<void()> fn) {
    std::scoped_lock lock(post_mutex);
    if (open_for_posts) net::post(io, std::move(fn));
  }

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
      // Past the limit the connection is closed unanswered, so that a flood
      // cannot hold the console's memory.
      if (sessions >= kMaxConnections) continue;
      net::co_spawn(io, Session(std::move(socket)), net::detached);
    }
  }

  // Waits until the handler has answered (or Stop answered for it).
  net::awaitable<HttpResponse> AnswerOf(const HttpRequest& request) {
    auto wait = std::make_shared<Waiting>(io);
    wait->wake.expires_at(net::steady_timer::time_point::max());
    waiting.insert(wait);
    std::weak_ptr<Impl> self = weak_from_this();
    try {
      handler(request, [self, wait](HttpResponse r) {
        const std::shared_ptr<Impl> impl = self.lock();
        if (!impl) return;
        impl->Post([wait, r = std::move(r)]() mutable {
          if (wait->response) return;
          wait->response = std::move(r);
          wait->wake.cancel();
        });
      });
    } catch (const std::exception& e) {
      LogLine(std::string("console: ") + e.what());
      if (!wait->response) wait->response = PlainTextResponse(500, e.what());
    }
    while (!wait->response) {
      beast::error_code ec;
      co_await wait->wake.async_wait(
          net::redirect_error(net::use_awaitable, ec));
    }
    waiting.erase(wait);
    co_return std::move(*wait->response);
  }

  net::awaitable<void> StreamEvents(beast::tcp_stream& stream,
                                    const HttpResponse& response) {
    beast::error_code ec;
    stream.expires_after(kIoDeadline);
    co_await net::async_write(stream, net::buffer(std::string(kEventStreamHead)),
                              net::redirect_error(net::use_awaitable, ec));
    net::steady_timer tick(io);
    while (!ec && !stopping) {
      std::optional<std::string> chunk;
      try {
        chunk = response.events();
      } catch (const std::exception& e) {
        LogLine(std::string("console: event stream: ") + e.what());
      }
      if (!chunk) break;
      if (!chunk->empty()) {
        stream.expires_after(kIoDeadline);
        co_await net::async_write(stream, net::buffer(*chunk),
                                  net::redirect_error(net::use_awaitable, ec));
        // Between events nothing is pending; a client that went away is
        // found by the next write.
        stream.expires_never();
        if (ec) break;
      }
      tick.expires_after(kEventTick);
      co_await tick.async_wait(net::redirect_error(net::use_awaitable, ec));
      ec = {};
    }
  }

  net::awaitable<void> Session(tcp::socket socket) {
    ++sessions;
    struct Leave {
      std::atomic<int>& n;
      ~Leave() { --n; }
    } leave{sessions};

    beast::error_code ec;
    const auto remote = socket.remote_endpoint(ec);
    std::string remote_address = ec ? "" : remote.address().to_string();
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    parser.body_limit(kBodyLimit);
    stream.expires_after(kIoDeadline);
    co_await http::async_read(stream, buffer, parser,
                              net::redirect_error(net::use_awaitable, ec));
    if (ec)
      co_return;  // the client went away or was too slow: nothing to answer
    const auto& req = parser.get();
    const HttpRequest request{std::string(req.method_string()),
                              std::string(req.target()),
                              std::string(req[http::field::host]),
                              std::string(req[http::field::authorization]),
                              std::string(req[http::field::content_type]),
                              req.body(),
                              std::move(remote_address)};
    stream.expires_never();
    const HttpResponse response = co_await AnswerOf(request);
    if (response.delay.count() > 0) {
      net::steady_timer pause(io, response.delay);
      co_await pause.async_wait(net::redirect_error(net::use_awaitable, ec));
    }
    if (response.events) {
      co_await StreamEvents(stream, response);
    } else {
      auto res = ToBeast(response, req.version());
      stream.expires_after(kIoDeadline);
      co_await http::async_write(stream, res,
                                 net::redirect_error(net::use_awaitable, ec));
    }
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  }

  // Answers the requests still waiting, then waits for the sessions to end
  // and stops the loop.
  net::awaitable<void> Drain() {
    for (const std::shared_ptr<Waiting>& w : waiting) {
      if (w->response) continue;
      w->response = PlainTextResponse(503, "O console está sendo encerrado.");
      w->wake.cancel();
    }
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
    : impl_(std::make_shared<Impl>()) {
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
  {
    std::scoped_lock lock(impl_->post_mutex);
    impl_->open_for_posts = true;
  }
  net::co_spawn(impl_->io, impl_->Accept(), net::detached);
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

void HttpListener::Stop() {
  if (!impl_->thread.joinable()) return;
  net::post(impl_->io, [impl = impl_.get()] {
    beast::error_code ec;
    impl->stopping = true;
    impl->acceptor->close(ec);
    net::co_spawn(impl->io, impl->Drain(), net::detached);
  });
  impl_->thread.join();
  std::scoped_lock lock(impl_->post_mutex);
  impl_->open_for_posts = false;
}

unsigned short HttpListener::port() const { return impl_->bound_port; }

void HttpListener::RunAfter(std::chrono::milliseconds delay,
                            std::function<void()> fn) {
  std::weak_ptr<Impl> self = impl_;
  impl_->Post([self, delay, fn = std::move(fn)]() mutable {
    const std::shared_ptr<Impl> impl = self.lock();
    if (!impl || impl->stopping) return;
    auto timer = std::make_shared<net::steady_timer>(impl->io, delay);
    timer->async_wait([timer, self, fn = std::move(fn)](beast::error_code ec) {
      const std::shared_ptr<Impl> impl = self.lock();
      if (ec || !impl || impl->stopping) return;
      fn();
    });
  });
}

}  // namespace varlo::console
