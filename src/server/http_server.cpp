#include "server/http_server.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/log.h"
#include "server/net.h"

namespace varlo::server {
namespace {

// Answers of a stopped server are dropped: the frame's hand-over checks the
// gate under its lock before it touches the server's I/O.
struct Gate {
  std::mutex mutex;
  bool open = true;
};

struct Shared {
  RequestFrame& frame;
  const ServerOptions& options;
  std::shared_ptr<Gate> gate;
};

// Reads one request, keeping only what the request view needs, and counts
// the header lines.
class RequestReader : public http::basic_parser<true> {
 public:
  explicit RequestReader(const ServerOptions& options)
      : max_lines_(options.max_header_lines),
        max_body_(options.max_body_bytes) {
    header_limit(static_cast<std::uint32_t>(options.max_header_bytes));
    body_limit(options.max_body_bytes);
  }

  std::string method;
  std::string target;
  std::string host;
  std::string user_agent;
  std::string content_type;
  std::string body;
  bool too_many_lines = false;

 private:
  void on_request_impl(http::verb, beast::string_view method_text,
                       beast::string_view target_text, int,
                       beast::error_code&) override {
    method.assign(method_text.data(), method_text.size());
    target.assign(target_text.data(), target_text.size());
  }
  void on_response_impl(int, beast::string_view, int,
                        beast::error_code& ec) override {
    ec = http::error::bad_method;
  }
  void on_field_impl(http::field name, beast::string_view,
                     beast::string_view value, beast::error_code& ec) override {
    if (++lines_ > max_lines_) {
      too_many_lines = true;
      ec = http::error::header_limit;
      return;
    }
    std::string* slot = nullptr;
    switch (name) {
      case http::field::host:
        slot = &host;
        break;
      case http::field::user_agent:
        slot = &user_agent;
        break;
      case http::field::content_type:
        slot = &content_type;
        break;
      default:
        return;
    }
    if (slot->empty()) slot->assign(value.data(), value.size());
  }
  void on_header_impl(beast::error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>& length,
                         beast::error_code&) override {
    if (length) body.reserve(std::min<std::uint64_t>(*length, max_body_));
  }
  std::size_t on_body_impl(beast::string_view piece,
                           beast::error_code&) override {
    body.append(piece.data(), piece.size());
    return piece.size();
  }
  void on_chunk_header_impl(std::uint64_t, beast::string_view,
                            beast::error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view piece,
                                 beast::error_code&) override {
    body.append(piece.data(), piece.size());
    return piece.size();
  }
  void on_finish_impl(beast::error_code&) override {}

  const std::size_t max_lines_;
  const std::size_t max_body_;
  std::size_t lines_ = 0;
};

bool ReachesFrame(std::string_view method) {
  return method == "GET" || method == "POST" || method == "HEAD";
}

std::string HeaderBlock(const std::string& reason,
                        const std::string& content_type, std::size_t length) {
  std::string head;
  head.reserve(96 + reason.size() + content_type.size());
  head += "HTTP/1.1 200 ";
  head += reason;
  head += "\r\nContent-Type: ";
  head += content_type;
  head += "\r\nContent-Length: ";
  head += std::to_string(length);
  head += "\r\nConnection: close\r\n\r\n";
  return head;
}

std::string PeerAddress(const tcp::socket& socket) {
  beast::error_code ec;
  tcp::endpoint peer = socket.remote_endpoint(ec);
  if (ec) return std::string();
  net::ip::address address = peer.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6())
        .to_string();
  }
  return address.to_string();
}

// One connection: read the request, hand it to the frame, write the answer,
// close. The session lives as long as one of its operations is pending; the
// frame holds it only weakly, so a client that goes away while its request
// waits in the order frees the session and the answer is dropped.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket&& socket, Shared& shared)
      : stream_(std::move(socket)),
        shared_(shared),
        reader_(shared.options),
        remote_(PeerAddress(stream_.socket())),
        linger_timer_(stream_.get_executor()) {}

  void Start() {
    stream_.expires_after(shared_.options.read_timeout);
    http::async_read(
        stream_, buffer_, reader_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) {
          self->OnRead(ec);
        });
  }

 private:
  void OnRead(beast::error_code ec) {
    if (ec == http::error::header_limit || ec == http::error::body_limit) {
      SubmitRefused();
      return;
    }
    if (ec) {
      if (ec != http::error::end_of_stream &&
          ec != http::error::partial_message && ec != beast::error::timeout &&
          ec != net::error::operation_aborted &&
          ec != net::error::connection_reset) {
        LogLine("request from " + remote_ + " not read: " + ec.message());
      }
      return;  // closed as the session ends
    }
    head_ = reader_.method == "HEAD";
    if (!ReachesFrame(reader_.method)) {
      WriteAnswer(Response());
      return;
    }
    std::string_view target = reader_.target;
    std::size_t question = target.find('?');
    if (question != std::string_view::npos &&
        target.size() - question - 1 > shared_.options.max_query_bytes) {
      SubmitRefused();
      return;
    }
    Request request = MakeRequest(RequestPieces{
        reader_.method, reader_.target, remote_, reader_.user_agent,
        reader_.host, reader_.content_type, reader_.body});
    Submit(std::move(request));
  }

  // The request broke a limit: the client still gets the default page, and
  // whatever it keeps sending is read and dropped until it closes (or a
  // short while passes) so that the answer is not lost to a reset.
  void SubmitRefused() {
    linger_ = true;
    Request request;
    request.method = reader_.method;
    request.remote_address = remote_;
    request.refused = true;
    Submit(std::move(request));
  }

  void Submit(Request request) {
    shared_.frame.Submit(
        std::move(request),
        [gate = shared_.gate, weak = weak_from_this()](Response response) {
          std::scoped_lock lock(gate->mutex);
          if (!gate->open) return;
          if (std::shared_ptr<Session> self = weak.lock()) {
            net::post(self->stream_.get_executor(),
                      [self, response = std::move(response)]() mutable {
                        self->WriteAnswer(std::move(response));
                      });
          }
        });
    stream_.expires_never();
    ReadAndDrop();
  }

  // While the request waits in the order, this pending read keeps the
  // session alive and notices a client that leaves: its read ends, and with
  // it the session, and the frame's answer finds no one to take it. Bytes
  // that arrive meanwhile are dropped.
  void ReadAndDrop() {
    reading_ = true;
    stream_.async_read_some(
        net::buffer(scratch_),
        [self = shared_from_this()](beast::error_code ec, std::size_t n) {
          self->dropped_ += n;
          if (!ec && self->dropped_ < kMaxDropped) {
            self->ReadAndDrop();
            return;
          }
          self->reading_ = false;
          if (self->closing_) self->Close();
        });
  }

  void WriteAnswer(Response response) {
    response_ = std::move(response);
    header_ = HeaderBlock(response_.reason, response_.content_type,
                          response_.body.size());
    std::array<net::const_buffer, 2> buffers{
        net::buffer(header_),
        net::buffer(response_.body.data(), head_ ? 0 : response_.body.size())};
    stream_.expires_after(shared_.options.write_timeout);
    net::async_write(
        stream_, buffers,
        [self = shared_from_this()](beast::error_code ec, std::size_t) {
          self->OnWritten(ec);
        });
  }

  void OnWritten(beast::error_code ec) {
    if (ec || !linger_ || !reading_) {
      Close();
      return;
    }
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    closing_ = true;
    linger_timer_.expires_after(std::chrono::seconds(2));
    linger_timer_.async_wait(
        [self = shared_from_this()](beast::error_code) { self->Close(); });
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.socket().close(ignored);
    linger_timer_.cancel();
  }

  static constexpr std::size_t kMaxDropped = 64u << 20;

  beast::tcp_stream stream_;
  Shared& shared_;
  beast::flat_buffer buffer_;
  RequestReader reader_;
  const std::string remote_;
  bool head_ = false;
  bool linger_ = false;
  bool reading_ = false;
  bool closing_ = false;
  std::size_t dropped_ = 0;
  net::steady_timer linger_timer_;
  std::string header_;
  Response response_;
  std::array<char, 4096> scratch_;
};

}  // namespace

// Everything that lives while the server is active. Members are destroyed in
// reverse order: the I/O threads have been joined, then the acceptor goes,
// then the io_context destroys the pending handlers and with them the
// sessions, which still use `shared`.
class HttpServer::Running {
 public:
  Running(RequestFrame& frame, const ServerOptions& options)
      : shared{frame, options, std::make_shared<Gate>()},
        acceptor(ioc),
        retry(ioc) {}

  void Open() {
    beast::error_code ec;
    auto fail = [&](const char* what) {
      throw std::system_error(ec, std::string("cannot ") + what + " " +
                                      shared.options.address + ":" +
                                      std::to_string(shared.options.port));
    };
    net::ip::address address =
        net::ip::make_address(shared.options.address, ec);
    if (ec) fail("use the address");
    tcp::endpoint endpoint(address, shared.options.port);
    acceptor.open(endpoint.protocol(), ec);
    if (ec) fail("open");
    acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (ec) fail("set up");
    acceptor.bind(endpoint, ec);
    if (ec) fail("listen on");
    acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) fail("listen on");
    port = acceptor.local_endpoint().port();
    Accept();
    int count = std::max(1, shared.options.io_threads);
    for (int i = 0; i < count; ++i) threads.emplace_back([this] { ioc.run(); });
  }

  void Close() {
    {
      std::scoped_lock lock(shared.gate->mutex);
      shared.gate->open = false;
    }
    ioc.stop();
    for (std::thread& t : threads) t.join();
    threads.clear();
  }

  Shared shared;
  net::io_context ioc;
  tcp::acceptor acceptor;
  net::steady_timer retry;
  std::vector<std::thread> threads;
  unsigned short port = 0;

 private:
  void Accept() {
    acceptor.async_accept(
        net::make_strand(ioc), [this](beast::error_code ec, tcp::socket s) {
          if (ec == net::error::operation_aborted) return;
          if (ec) {
            // Out of descriptors and the like: try again a little later
            // instead of spinning on the same error.
            LogLine("accept failed: " + ec.message());
            retry.expires_after(std::chrono::milliseconds(100));
            retry.async_wait([this](beast::error_code wait_ec) {
              if (!wait_ec) Accept();
            });
            return;
          }
          std::make_shared<Session>(std::move(s), shared)->Start();
          Accept();
        });
  }
};

HttpServer::HttpServer(RequestFrame& frame, ServerOptions options)
    : frame_(frame), options_(std::move(options)) {}

HttpServer::~HttpServer() { Stop(); }

void HttpServer::Start() {
  std::scoped_lock lock(mutex_);
  if (running_) return;
  auto running = std::make_unique<Running>(frame_, options_);
  running->Open();
  running_ = std::move(running);
}

void HttpServer::Stop() {
  std::scoped_lock lock(mutex_);
  if (!running_) return;
  running_->Close();
  running_.reset();
}

bool HttpServer::IsActive() const {
  std::scoped_lock lock(mutex_);
  return running_ != nullptr;
}

unsigned short HttpServer::port() const {
  std::scoped_lock lock(mutex_);
  return running_ ? running_->port : 0;
}

}  // namespace varlo::server
