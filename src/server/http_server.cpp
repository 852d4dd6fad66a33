#include "server/http_server.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/log.h"
#include "server/byte_budget.h"
#include "server/net.h"

namespace varlo::server {

using command::MakeRequest;
using command::Request;
using command::RequestPieces;
using command::Secret;
namespace {

class Session;

// Everything that lives while the server is active: the io_context with its
// threads, the acceptor and the sessions. Sessions hold it, so that a
// session still waiting in the frame's order after Stop (with its socket
// already closed) never outlives the io_context its socket belongs to.
class Core {
 public:
  Core(RequestFrame& frame, ServerOptions options)
      : frame(frame),
        options(std::move(options)),
        ioc(std::max(1, this->options.io_threads)),
        acceptor(ioc),
        retry(ioc),
        sweep(ioc) {}

  // Binds, listens and starts the I/O threads. Throws std::system_error
  // naming address:port.
  void Open(std::shared_ptr<Core> self);
  // Stops accepting, stops the threads and closes every session's socket.
  void Close();

  void Register(Session* session) {
    std::scoped_lock lock(sessions_mutex_);
    sessions_.push_back(session);
  }
  // Makes room for one more connection. False when the server is at its
  // limit and no connection is still sending its request.
  bool MakeRoom();
  void Unregister(Session* session) {
    std::scoped_lock lock(sessions_mutex_);
    auto it = std::find(sessions_.rbegin(), sessions_.rend(), session);
    if (it != sessions_.rend()) {
      *it = sessions_.back();
      sessions_.pop_back();
    }
  }

  RequestFrame& frame;
  const ServerOptions options;
  // The frame hands answers over only while the gate is open; Close shuts
  // it under its lock before it touches any session.
  std::mutex gate_mutex;
  bool gate_open = true;
  unsigned short port = 0;

 private:
  void Accept(std::shared_ptr<Core> self);
  // Closes the sessions whose deadline has passed, a few times per
  // time-out.
  void Sweep();
  // Runs the io_context; nothing thrown by a handler ends the thread.
  void RunThread();

  // Set by Close before it runs what is left in the queue, so that nothing
  // new starts then (no accepted connection, no further sweep).
  bool closing_ = false;
  std::mutex sessions_mutex_;
  std::vector<Session*> sessions_;
  net::io_context ioc;
  tcp::acceptor acceptor;
  net::steady_timer retry;
  net::steady_timer sweep;
  tcp::endpoint peer;  // of the connection being accepted
  std::vector<std::thread> threads;
};

// Reads one request, keeping only what the request view needs, and counts
// the header lines.
class RequestReader : public http::basic_parser<true> {
 public:
  explicit RequestReader(const ServerOptions& options)
      : max_lines_(options.max_header_lines) {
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
    // A small body is taken in one piece; a large one grows as it arrives,
    // so that a client announcing much and sending little holds little.
    if (length) body.reserve(std::min<std::uint64_t>(*length, kUpFront));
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

  static constexpr std::uint64_t kUpFront = 64 * 1024;
  const std::size_t max_lines_;
  std::size_t lines_ = 0;
};

bool ReachesFrame(std::string_view method) {
  return method == "GET" || method == "POST" || method == "HEAD";
}

// Answers may echo request text, so a browser is told neither to guess a
// content type nor to run any script; the server's pages need none (their
// styles are inline, the bill refreshes by a meta tag, pictures and forms go
// to this server). The handhelds ignore both headers.
constexpr std::string_view kSecurityHeaders =
    "\r\nX-Content-Type-Options: nosniff"
    "\r\nContent-Security-Policy: default-src 'none'; img-src * data:; "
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

std::string PeerAddress(const tcp::endpoint& peer) {
  net::ip::address address = peer.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6())
        .to_string();
  }
  return address.to_string();
}

// One connection: read the request, hand it to the frame, write the answer,
// close. Handlers run on the session's executor (a strand when there are
// several I/O threads); the one exception is the frame's hand-over, which
// writes the answer straight from the frame's worker while no operation of
// the session is pending (the request has been read and nothing else waits
// on the socket), so that a request costs one thread hop instead of two.
//
// Lifetime: the session lives while one of its operations is pending, and
// while its request waits in the frame's order (the hand-over holds it).
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket&& socket, const tcp::endpoint& peer,
          std::shared_ptr<Core> core)
      : core_(std::move(core)),
        socket_(std::move(socket)),
        reader_(core_->options),
        remote_(PeerAddress(peer)),
        opened_(Now()),
        share_(core_->frame.budget().NewShare()) {
    core_->Register(this);
  }
  ~Session() { core_->Unregister(this); }

  // Closes the socket. Only while no I/O thread runs (Core::Close).
  void Abort() { Close(); }

  // Closes the socket, on the session's executor, when its deadline has
  // passed by `now`. Called by the core's sweep, which holds the registry.
  void CloseIfLate(std::int64_t now) {
    std::int64_t deadline = deadline_.load(std::memory_order_relaxed);
    if (deadline == 0 || now < deadline) return;
    // A session whose last owner is gone is being destroyed: leave it.
    std::shared_ptr<Session> self = weak_from_this().lock();
    if (!self) return;
    net::post(socket_.get_executor(), [self = std::move(self)] {
      std::int64_t current = self->deadline_.load(std::memory_order_relaxed);
      if (current != 0 && Now() >= current) {
        self->timed_out_ = true;
        self->Close();
      }
    });
  }

  static std::int64_t Now() {
    return std::chrono::steady_clock::now().time_since_epoch().count();
  }

  // When the connection was opened, while it is still sending its request;
  // 0 afterwards.
  std::int64_t ReadingSince() const {
    return reading_request_.load(std::memory_order_relaxed) ? opened_ : 0;
  }

  // Closes the socket on the session's executor, whatever it is doing.
  // Called by the core, which holds the registry.
  void Evict() {
    std::shared_ptr<Session> self = weak_from_this().lock();
    if (!self) return;
    reading_request_ = false;
    net::post(socket_.get_executor(), [self = std::move(self)] {
      self->evicted_ = true;
      self->Close();
    });
  }

  void Start() {
    CloseAfter(core_->options.read_timeout);
    ReadSome();
  }

 private:
  // The socket is closed when the time runs out, which ends whatever
  // operation is pending on it. The core's sweep looks at the deadline, so
  // that no request pays for a timer of its own.
  void CloseAfter(std::chrono::steady_clock::duration limit) {
    deadline_ =
        Now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit)
            .count();
  }

  // Reads and parses what has arrived, counting the bytes held against the
  // budget, until the request is whole.
  void ReadSome() {
    http::async_read_some(
        socket_, buffer_, reader_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) {
          if (!ec && !self->ChargeHeldBytes()) {
            // The budget cannot hold this request: it is dropped unread,
            // as reading the rest would cost what the budget guards.
            self->deadline_ = 0;
            self->reading_request_ = false;
            self->core_->frame.NoteDropped("the server's byte budget is full");
            self->Close();
            return;
          }
          if (!ec && !self->reader_.is_done()) {
            self->ReadSome();
            return;
          }
          self->deadline_ = 0;
          self->reading_request_ = false;
          self->OnRead(ec);
        });
  }

  // The bytes this request holds beyond the connection's free allowance.
  bool ChargeHeldBytes() {
    const std::size_t held = buffer_.capacity() + reader_.body.capacity() +
                             reader_.target.capacity();
    const std::size_t free = core_->options.free_bytes_per_connection;
    return share_.Resize(held > free ? held - free : 0);
  }

  void OnRead(beast::error_code ec) {
    if (ec == http::error::header_limit || ec == http::error::body_limit) {
      SubmitRefused();
      return;
    }
    if (ec) {
      if (!timed_out_ && !evicted_ && ec != http::error::end_of_stream &&
          ec != http::error::partial_message &&
          ec != net::error::operation_aborted &&
          ec != net::error::connection_reset && ec != net::error::eof) {
        LogLine("request from " + remote_ + " not read: " + ec.message());
      }
      Close();
      return;
    }
    head_ = reader_.method == "HEAD";
    if (!ReachesFrame(reader_.method)) {
      WriteAnswer(Response());
      return;
    }
    std::string_view target = reader_.target;
    std::size_t question = target.find('?');
    if (question != std::string_view::npos &&
        target.size() - question - 1 > core_->options.max_query_bytes) {
      SubmitRefused();
      return;
    }
    // Nothing touches the socket until the answer comes.
    Submit(MakeRequest(RequestPieces{reader_.method, reader_.target, remote_,
                                     reader_.user_agent, reader_.host,
                                     reader_.content_type, reader_.body}));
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
    ReadAndDrop();
    Submit(std::move(request));
  }

  void Submit(Request request) {
    // The bytes read are the request's now: they wait with it.
    buffer_ = beast::flat_buffer();
    reader_.body = std::string();
    core_->frame.Submit(std::move(request),
                        [self = shared_from_this()](Response response) {
                          Core& core = *self->core_;
                          std::scoped_lock lock(core.gate_mutex);
                          if (core.gate_open)
                            self->OnAnswer(std::move(response));
                        },
                        std::move(share_));
  }

  // On the frame's worker, with the gate held open.
  void OnAnswer(Response response) {
    response_ = std::move(response);
    header_ = HeaderBlock(response_.reason, response_.content_type,
                          response_.body.size());
    if (linger_) {
      net::post(socket_.get_executor(),
                [self = shared_from_this()] { self->WriteRest(); });
      return;
    }
    // The socket is non-blocking: whatever does not fit in the socket's
    // buffer now is left to the strand.
    // sendmsg only reads the pieces.
    iovec pieces[2] = {{header_.data(), header_.size()},
                       {const_cast<char*>(response_.body.data()),
                        SentBodySize()}};
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = 2;
    ssize_t sent = ::sendmsg(socket_.native_handle(), &message,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      Close();
      return;
    }
    written_ = sent < 0 ? 0 : static_cast<std::size_t>(sent);
    if (written_ == header_.size() + SentBodySize()) {
      Close();
      return;
    }
    net::post(socket_.get_executor(),
              [self = shared_from_this()] { self->WriteRest(); });
  }

  std::size_t SentBodySize() const { return head_ ? 0 : response_.body.size(); }

  void WriteAnswer(Response response) {
    response_ = std::move(response);
    header_ = HeaderBlock(response_.reason, response_.content_type,
                          response_.body.size());
    WriteRest();
  }

  // Writes what is left of the answer from the strand.
  void WriteRest() {
    std::array<net::const_buffer, 2> buffers{
        net::buffer(header_),
        net::buffer(response_.body.data(), SentBodySize())};
    beast::buffers_suffix<std::array<net::const_buffer, 2>> rest(buffers);
    rest.consume(written_);
    CloseAfter(core_->options.write_timeout);
    net::async_write(
        socket_, rest,
        [self = shared_from_this()](beast::error_code ec, std::size_t) {
          self->deadline_ = 0;
          self->OnWritten(ec);
        });
  }

  void OnWritten(beast::error_code ec) {
    if (ec || !linger_ || !reading_) {
      Close();
      return;
    }
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    closing_ = true;
    CloseAfter(std::chrono::seconds(2));
  }

  // Reads and drops what the client keeps sending after a refused request.
  void ReadAndDrop() {
    reading_ = true;
    socket_.async_read_some(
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

  void Close() {
    beast::error_code ignored;
    socket_.close(ignored);
  }

  static constexpr std::size_t kMaxDropped = 64u << 20;

  const std::shared_ptr<Core> core_;  // first: it goes last
  tcp::socket socket_;
  // When the socket is to be closed (steady clock ticks); 0 for never.
  std::atomic<std::int64_t> deadline_ = 0;
  beast::flat_buffer buffer_;
  RequestReader reader_;
  const std::string remote_;
  bool head_ = false;
  bool linger_ = false;
  bool reading_ = false;
  bool closing_ = false;
  bool timed_out_ = false;
  bool evicted_ = false;
  // True until the request has been read (or given up); read by the core.
  std::atomic<bool> reading_request_{true};
  const std::int64_t opened_;
  ByteBudget::Share share_;
  std::size_t dropped_ = 0;
  std::size_t written_ = 0;
  std::string header_;
  Response response_;
  std::array<char, 4096> scratch_;
};

void Core::Open(std::shared_ptr<Core> self) {
  beast::error_code ec;
  auto fail = [&](const char* what) {
    throw std::system_error(ec, std::string("cannot ") + what + " " +
                                    options.address + ":" +
                                    std::to_string(options.port));
  };
  net::ip::address address = net::ip::make_address(options.address, ec);
  if (ec) fail("use the address");
  tcp::endpoint endpoint(address, options.port);
  acceptor.open(endpoint.protocol(), ec);
  if (ec) fail("open");
  acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (ec) fail("set up");
  acceptor.bind(endpoint, ec);
  if (ec) fail("listen on");
  acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) fail("listen on");
  port = acceptor.local_endpoint().port();
  Accept(self);
  Sweep();
  int count = std::max(1, options.io_threads);
  for (int i = 0; i < count; ++i) threads.emplace_back([this] { RunThread(); });
}

void Core::RunThread() {
  for (;;) {
    try {
      ioc.run();
      return;
    } catch (const std::exception& e) {
      LogLine(std::string("HTTP server: ") + e.what());
    } catch (...) {
      LogLine("HTTP server: unknown error");
    }
  }
}

bool Core::MakeRoom() {
  std::scoped_lock lock(sessions_mutex_);
  if (sessions_.size() < options.max_connections) return true;
  Session* oldest = nullptr;
  std::int64_t oldest_since = 0;
  for (Session* session : sessions_) {
    const std::int64_t since = session->ReadingSince();
    if (since != 0 && (oldest == nullptr || since < oldest_since)) {
      oldest = session;
      oldest_since = since;
    }
  }
  if (oldest == nullptr) return false;
  oldest->Evict();
  return true;
}

void Core::Accept(std::shared_ptr<Core> self) {
  // With one I/O thread every handler is already serial: a strand per
  // connection would only cost.
  net::any_io_executor executor =
      options.io_threads > 1 ? net::any_io_executor(net::make_strand(ioc))
                             : net::any_io_executor(ioc.get_executor());
  acceptor.async_accept(
      executor, peer, [this, self](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || closing_) return;
        if (ec) {
          // Out of descriptors and the like: try again a little later
          // instead of spinning on the same error.
          LogLine("accept failed: " + ec.message());
          retry.expires_after(std::chrono::milliseconds(100));
          retry.async_wait([this, self](beast::error_code wait_ec) {
            if (!wait_ec && !closing_) Accept(self);
          });
          return;
        }
        if (MakeRoom()) {
          std::make_shared<Session>(std::move(socket), peer, self)->Start();
        } else {
          frame.NoteDropped("too many connections are open");
          beast::error_code ignored;
          socket.close(ignored);
        }
        Accept(self);
      });
}

void Core::Sweep() {
  auto shortest = std::min(options.read_timeout, options.write_timeout);
  auto interval = std::clamp<std::chrono::milliseconds>(
      shortest / 4, std::chrono::milliseconds(10), std::chrono::seconds(1));
  sweep.expires_after(interval);
  sweep.async_wait([this](beast::error_code ec) {
    if (ec || closing_) return;
    const std::int64_t now =
        std::chrono::steady_clock::now().time_since_epoch().count();
    {
      std::scoped_lock lock(sessions_mutex_);
      for (Session* session : sessions_) session->CloseIfLate(now);
    }
    Sweep();
  });
}

void Core::Close() {
  {
    std::scoped_lock lock(gate_mutex);
    gate_open = false;
  }
  ioc.stop();
  for (std::thread& t : threads) t.join();
  threads.clear();
  beast::error_code ignored;
  acceptor.close(ignored);
  retry.cancel();
  sweep.cancel();
  closing_ = true;
  {
    std::scoped_lock lock(sessions_mutex_);
    for (Session* session : sessions_) session->Abort();
  }
  // What is still queued ends at once on the closed sockets; running it here
  // lets go of the sessions it holds, and with them of this core.
  ioc.restart();
  ioc.run();
}

}  // namespace

class HttpServer::Running {
 public:
  std::shared_ptr<Core> core;
};

HttpServer::HttpServer(RequestFrame& frame, ServerOptions options)
    : frame_(frame), options_(std::move(options)) {}

HttpServer::~HttpServer() { Stop(); }

void HttpServer::Start() {
  std::scoped_lock lock(mutex_);
  if (running_) return;
  auto core = std::make_shared<Core>(frame_, options_);
  core->Open(core);
  running_ = std::make_unique<Running>(Running{std::move(core)});
}

void HttpServer::Stop() {
  std::scoped_lock lock(mutex_);
  if (!running_) return;
  running_->core->Close();
  running_.reset();
}

bool HttpServer::IsActive() const {
  std::scoped_lock lock(mutex_);
  return running_ != nullptr;
}

unsigned short HttpServer::port() const {
  std::scoped_lock lock(mutex_);
  return running_ ? running_->core->port : 0;
}

}  // namespace varlo::server
