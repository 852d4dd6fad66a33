#include "server/listener.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/log.h"
#include "server/net.h"

namespace varlo::server {
namespace listener_detail {
namespace {

// Steady-clock ticks: deadlines and progress times are kept as plain
// integers, so that other threads may read them without a lock.
std::int64_t Now() {
  return std::chrono::steady_clock::now().time_since_epoch().count();
}

std::int64_t Ticks(std::chrono::milliseconds duration) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
             duration)
      .count();
}

// How long a failed accept waits before the next one.
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);
// How long the client of a refused request has to stop sending once its
// answer has gone.
constexpr auto kLinger = std::chrono::seconds(2);
// What the client of a refused request may send meanwhile.
constexpr std::size_t kMaxDropped = 64u << 20;

std::string PeerAddress(const tcp::endpoint& peer) {
  net::ip::address address = peer.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6())
        .to_string();
  }
  return address.to_string();
}

// Reads one request, keeping only what IncomingRequest holds, and counts
// the header lines.
class RequestReader : public http::basic_parser<true> {
 public:
  explicit RequestReader(const ListenerOptions& options)
      : max_lines_(options.max_header_lines) {
    header_limit(static_cast<std::uint32_t>(options.max_header_bytes));
    body_limit(options.max_body_bytes);
  }

  IncomingRequest request;

 private:
  void on_request_impl(http::verb, beast::string_view method_text,
                       beast::string_view target_text, int version,
                       beast::error_code&) override {
    request.method.assign(method_text.data(), method_text.size());
    request.target.assign(target_text.data(), target_text.size());
    request.version = static_cast<unsigned>(version);
  }
  void on_response_impl(int, beast::string_view, int,
                        beast::error_code& ec) override {
    ec = http::error::bad_method;
  }
  void on_field_impl(http::field name, beast::string_view,
                     beast::string_view value, beast::error_code& ec) override {
    if (++lines_ > max_lines_) {
      ec = http::error::header_limit;
      return;
    }
    std::string* slot = nullptr;
    switch (name) {
      case http::field::host:
        slot = &request.host;
        break;
      case http::field::user_agent:
        slot = &request.user_agent;
        break;
      case http::field::content_type:
        slot = &request.content_type;
        break;
      case http::field::authorization:
        slot = &request.authorization;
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
    if (length) request.body.reserve(std::min<std::uint64_t>(*length, kUpFront));
  }
  std::size_t on_body_impl(beast::string_view piece,
                           beast::error_code&) override {
    request.body.append(piece.data(), piece.size());
    return piece.size();
  }
  void on_chunk_header_impl(std::uint64_t, beast::string_view,
                            beast::error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view piece,
                                 beast::error_code&) override {
    request.body.append(piece.data(), piece.size());
    return piece.size();
  }
  void on_finish_impl(beast::error_code&) override {}

  static constexpr std::uint64_t kUpFront = 64 * 1024;
  const std::size_t max_lines_;
  std::size_t lines_ = 0;
};

}  // namespace

// Everything that lives while the listener is active: the io_context with
// its threads, the acceptor and the registry of connections. Sessions hold
// it, so that a session whose Reply is still held somewhere after Stop
// never outlives the io_context its socket belongs to.
class Core : public std::enable_shared_from_this<Core> {
 public:
  Core(const ListenerOptions& options, ByteBudget& budget,
       const Listener::Hooks& hooks)
      : options(options),
        budget(budget),
        hooks(hooks),
        ioc(std::max(1, options.io_threads)),
        acceptor_(net::make_strand(ioc)),
        retry_(acceptor_.get_executor()),
        sweep_(ioc) {}

  // Binds, listens and starts the I/O threads. Throws std::system_error
  // naming address:port.
  void Open();
  // The stop sequence of Listener::Stop.
  void Stop();
  void RunAfter(std::chrono::milliseconds delay, std::function<void()> fn);

  void Register(Session* session) {
    std::scoped_lock lock(sessions_mutex_);
    sessions_.push_back(session);
  }
  void Unregister(Session* session);
  // Notes that `session` writes its answer from now on.
  void MarkWriting(Session& session);
  // Charges `bytes` of `session`'s answer against the budget, closing the
  // connections whose clients have taken nothing for longest when it is
  // full. False when even that leaves too little room.
  bool ChargeAnswer(Session& session, std::size_t bytes);
  // Gives the bytes of `session`'s answer back.
  void ReleaseAnswer(Session& session);
  void NoteDropped(const char* why) const {
    if (hooks.on_dropped) hooks.on_dropped(why);
  }
  // Notes in the program log that answers were not sent, and why; under a
  // flood, at most one line a second (with the count since the last one).
  void NoteUnsent(const char* why);

  const ListenerOptions options;
  ByteBudget& budget;
  const Listener::Hooks hooks;
  // Answers are handed over only while the gate is open; Stop shuts it
  // under its lock before it touches any session.
  std::mutex gate_mutex;
  bool gate_open = true;
  // Set when Stop begins: nothing new starts, streams end.
  std::atomic<bool> stopping{false};
  unsigned short port = 0;
  net::io_context ioc;

 private:
  void Accept();
  // Makes room for one more connection. False when the listener is at its
  // limit and no connection is still sending its request.
  bool MakeRoom();
  // Closes the sessions whose deadline has passed, a few times per
  // time-out.
  void Sweep();
  // Runs the io_context; nothing thrown by a handler ends the thread.
  void RunThread();
  // True while a session holds, writes or streams an answer.
  bool AnySessionBusy();

  std::mutex sessions_mutex_;
  std::vector<Session*> sessions_;
  // The acceptor and its retry timer share a strand, so that Stop may
  // close it while I/O threads run.
  tcp::acceptor acceptor_;
  net::steady_timer retry_;
  net::steady_timer sweep_;
  tcp::endpoint peer_;  // of the connection being accepted
  bool accept_failing_ = false;
  std::mutex unsent_mutex_;
  std::chrono::steady_clock::time_point unsent_noted_{};
  std::size_t unsent_since_note_ = 0;
  std::mutex timers_mutex_;
  std::set<std::shared_ptr<net::steady_timer>> timers_;  // of RunAfter
  std::vector<std::thread> threads_;
};

// One connection: read the request, hand it to the handler, send the
// answer, close. Handlers run on the session's executor (a strand when
// there are several I/O threads). The one exception is Deliver, which may
// write the answer straight from the thread that gives it while no
// operation of the session is pending (the request has been read and
// nothing else waits on the socket), so that an answer costs no thread hop.
//
// Lifetime: the session lives while one of its operations is pending, and
// while a Reply of it is held.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket&& socket, const tcp::endpoint& peer,
          std::shared_ptr<Core> core)
      : core_(std::move(core)),
        socket_(std::move(socket)),
        reader_(core_->options),
        remote_(PeerAddress(peer)),
        opened_(Now()),
        request_share_(core_->budget.NewShare()) {
    answer_share = core_->budget.NewShare();
    core_->Register(this);
  }
  ~Session() { core_->Unregister(this); }

  void Start() {
    CloseAfter(core_->options.read_timeout);
    ReadSome();
  }

  // Takes the answer, from any thread; only the first call counts.
  void Deliver(Outgoing answer);

  // Closes the socket and cancels the timers. Only while no I/O thread
  // runs (Core::Stop).
  void Abort() { Close(); }

  // Closes the socket, on the session's executor, when its deadline has
  // passed by `now`. Called by the core's sweep, which holds the registry.
  void CloseIfLate(std::int64_t now) {
    const std::int64_t deadline = deadline_.load(std::memory_order_relaxed);
    if (deadline == 0 || now < deadline) return;
    PostClose([](Session& s) {
      const std::int64_t current = s.deadline_.load(std::memory_order_relaxed);
      if (current == 0 || Now() < current) return false;
      s.quiet_ = true;
      return true;
    });
  }

  // When the connection was opened, while it is still sending its request
  // and not about to be closed; 0 otherwise.
  std::int64_t ReadingSince() const {
    return stage_.load(std::memory_order_relaxed) == kReading && !evicted_
               ? opened_
               : 0;
  }

  // Closes the connection, on the session's executor, unless its request
  // has been read whole by then (it is the handler's now). Called by the
  // core, which holds the registry.
  void EvictReader() {
    evicted_ = true;
    PostClose([](Session& s) {
      if (s.stage_ != kReading) return false;
      s.quiet_ = true;
      return true;
    });
  }

  // Closes the connection, on the session's executor, while it writes its
  // answer. Called by the core, which holds the registry and has taken the
  // answer's bytes back.
  void EvictWriter() {
    PostClose([](Session& s) {
      if (s.stage_ != kAnswering) return false;
      s.quiet_ = true;
      return true;
    });
  }

  // The HTTP version of the request read.
  unsigned version() const { return version_; }

  bool IsWaiting() const {
    return stage_.load(std::memory_order_relaxed) == kWaiting &&
           !replied_.load(std::memory_order_relaxed);
  }
  bool IsBusy() const {
    return stage_.load(std::memory_order_relaxed) == kAnswering;
  }

  // Guarded by the core's registry lock: the answer's bytes in the budget,
  // and whether the session is writing them (a candidate for closing when
  // the budget is full) since `last_progress` (steady ticks).
  ByteBudget::Share answer_share;
  bool writing = false;
  std::atomic<std::int64_t> last_progress{0};

 private:
  enum Stage : int {
    kReading,    // the request is being read
    kWaiting,    // the handler has it
    kAnswering,  // the answer is held back, written or streamed
    kDone,       // written, refused or closed
  };

  void CloseAfter(std::chrono::milliseconds limit) {
    deadline_ = Now() + Ticks(limit);
  }

  // Posts a close to the session's executor, where `still` decides (and
  // notes why) when it runs.
  template <class Still>
  void PostClose(Still still) {
    // A session whose last owner is gone is being destroyed: leave it.
    std::shared_ptr<Session> self = weak_from_this().lock();
    if (!self) return;
    net::post(socket_.get_executor(), [self = std::move(self), still] {
      if (still(*self)) self->Close();
    });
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
            self->stage_ = kDone;
            self->core_->NoteDropped(
                "a memória reservada aos pedidos está cheia");
            self->Close();
            return;
          }
          if (!ec && !self->reader_.is_done()) {
            self->ReadSome();
            return;
          }
          self->deadline_ = 0;
          self->OnRead(ec);
        });
  }

  // The bytes this request holds beyond the connection's free allowance.
  bool ChargeHeldBytes() {
    const std::size_t held = buffer_.capacity() +
                             reader_.request.body.capacity() +
                             reader_.request.target.capacity();
    const std::size_t free = core_->options.free_bytes_per_connection;
    return request_share_.Resize(held > free ? held - free : 0);
  }

  void OnRead(beast::error_code ec) {
    if (ec == http::error::header_limit || ec == http::error::body_limit) {
      Refuse();
      return;
    }
    if (ec) {
      if (!quiet_ && ec != http::error::end_of_stream &&
          ec != http::error::partial_message &&
          ec != net::error::operation_aborted &&
          ec != net::error::connection_reset && ec != net::error::eof) {
        LogLine(core_->options.name + ": pedido de " + remote_ +
                " não lido: " + ec.message());
      }
      stage_ = kDone;
      Close();
      return;
    }
    const std::string& target = reader_.request.target;
    const std::size_t question = target.find('?');
    if (question != std::string::npos &&
        target.size() - question - 1 > core_->options.max_query_bytes) {
      Refuse();
      return;
    }
    reader_.request.remote_address = remote_;
    Hand(std::move(reader_.request));
  }

  // The request broke a size limit.
  void Refuse() {
    if (!core_->options.answer_refused) {
      stage_ = kDone;
      Close();
      return;
    }
    linger_ = true;
    IncomingRequest request;
    request.method = std::move(reader_.request.method);
    request.version = reader_.request.version;
    request.remote_address = remote_;
    request.refused = true;
    ReadAndDrop();
    Hand(std::move(request));
  }

  void Hand(IncomingRequest request) {
    version_ = request.version;
    stage_ = kWaiting;
    // The bytes read are the request's now: they wait with it.
    buffer_ = beast::flat_buffer();
    try {
      core_->hooks.handler(std::move(request), std::move(request_share_),
                           Reply(shared_from_this()));
    } catch (const std::exception& e) {
      LogLine(core_->options.name + ": " + OneLine(e.what()));
      // Unless an answer is already on its way, nobody will answer.
      if (!replied_.exchange(true)) Close();
    }
  }

  // Reads and drops what the client keeps sending after a refused request.
  void ReadAndDrop() {
    draining_ = true;
    socket_.async_read_some(
        net::buffer(scratch_),
        [self = shared_from_this()](beast::error_code ec, std::size_t n) {
          self->dropped_ += n;
          if (!ec && self->dropped_ < kMaxDropped) {
            self->ReadAndDrop();
            return;
          }
          self->draining_ = false;
          if (self->closing_) self->Close();
        });
  }

  // On the executor: the answer's hold-back, then its bytes.
  void Begin() {
    // After Stop closed the socket, nothing is started (no timer keeps the
    // last run of the io_context waiting).
    if (!socket_.is_open()) return;
    if (answer_.hold_back.count() > 0) {
      hold_.emplace(socket_.get_executor());
      hold_->expires_after(answer_.hold_back);
      hold_->async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec) return;
        self->answer_.hold_back = std::chrono::milliseconds(0);
        self->Begin();
      });
      return;
    }
    if (answer_.stream) {
      chunk_ = std::move(answer_.head);
      SendChunk(true);
      return;
    }
    core_->MarkWriting(*this);
    CloseAfter(core_->options.write_timeout);
    WriteSome();
  }

  std::size_t Total() const { return answer_.head.size() + answer_.body.size(); }

  // Writes what is left of the answer, noting each step of progress.
  void WriteSome() {
    std::array<net::const_buffer, 2> buffers{
        net::buffer(answer_.head),
        net::buffer(answer_.body.data(), answer_.body.size())};
    beast::buffers_suffix<std::array<net::const_buffer, 2>> rest(buffers);
    rest.consume(written_);
    socket_.async_write_some(
        rest, [self = shared_from_this()](beast::error_code ec, std::size_t n) {
          self->OnWritten(ec, n);
        });
  }

  void OnWritten(beast::error_code ec, std::size_t n) {
    if (ec) {
      Close();
      return;
    }
    written_ += n;
    last_progress = Now();
    if (written_ < Total()) {
      CloseAfter(core_->options.write_timeout);
      WriteSome();
      return;
    }
    Finish();
  }

  // The whole answer has gone.
  void Finish() {
    deadline_ = 0;
    stage_ = kDone;
    core_->ReleaseAnswer(*this);
    if (!linger_ || !draining_) {
      Close();
      return;
    }
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    closing_ = true;
    CloseAfter(kLinger);
  }

  // Sends `chunk_`; then asks the source for more, at once after the head,
  // a tick later after an event.
  void SendChunk(bool next_at_once) {
    CloseAfter(core_->options.write_timeout);
    net::async_write(socket_, net::buffer(chunk_),
                     [self = shared_from_this(), next_at_once](
                         beast::error_code ec, std::size_t) {
                       self->deadline_ = 0;
                       if (ec) {
                         self->Close();
                         return;
                       }
                       if (next_at_once) {
                         self->StreamNext();
                       } else {
                         self->StreamTick();
                       }
                     });
  }

  // Asks the stream's source for more and sends it; between events nothing
  // is pending on the socket, and a client that went away is found by the
  // next write.
  void StreamNext() {
    if (core_->stopping) {
      EndStream();
      return;
    }
    std::optional<std::string> chunk;
    try {
      chunk = answer_.stream();
    } catch (const std::exception& e) {
      LogLine(core_->options.name +
              ": resposta em partes: " + OneLine(e.what()));
    }
    if (!chunk) {
      EndStream();
      return;
    }
    if (chunk->empty()) {
      StreamTick();
      return;
    }
    chunk_ = std::move(*chunk);
    SendChunk(false);
  }

  void StreamTick() {
    if (!socket_.is_open()) return;
    if (!tick_) tick_.emplace(socket_.get_executor());
    tick_->expires_after(core_->options.stream_tick);
    tick_->async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      self->StreamNext();
    });
  }

  void EndStream() {
    stage_ = kDone;
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    Close();
  }

  void Close() {
    stage_ = kDone;
    deadline_ = 0;
    beast::error_code ignored;
    socket_.close(ignored);
    if (hold_) hold_->cancel();
    if (tick_) tick_->cancel();
    core_->ReleaseAnswer(*this);
  }

  // Sends what fits of the answer at once from the calling thread. Returns
  // false when the socket failed.
  bool SendDirect() {
    // The socket is non-blocking: what does not fit in its buffer now is
    // left to the executor. sendmsg only reads the pieces.
    iovec pieces[2] = {
        {answer_.head.data(), answer_.head.size()},
        {const_cast<char*>(answer_.body.data()), answer_.body.size()}};
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = 2;
    const ssize_t sent = ::sendmsg(socket_.native_handle(), &message,
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    written_ = sent < 0 ? 0 : static_cast<std::size_t>(sent);
    return true;
  }

  friend class Core;

  const std::shared_ptr<Core> core_;  // first: it goes last
  tcp::socket socket_;
  // When the socket is to be closed (steady clock ticks); 0 for never.
  std::atomic<std::int64_t> deadline_ = 0;
  std::atomic<int> stage_{kReading};
  std::atomic<bool> replied_{false};
  std::atomic<bool> evicted_{false};
  unsigned version_ = 11;  // set before the handler has the request
  beast::flat_buffer buffer_;
  RequestReader reader_;
  const std::string remote_;
  const std::int64_t opened_;
  ByteBudget::Share request_share_;
  Outgoing answer_;
  std::size_t written_ = 0;
  std::optional<net::steady_timer> hold_;
  std::optional<net::steady_timer> tick_;
  std::string chunk_;
  // A refused request: its client's further bytes are read and dropped.
  bool linger_ = false;
  bool draining_ = false;
  bool closing_ = false;
  // Closed by the listener on purpose: a failed read says nothing.
  bool quiet_ = false;
  std::size_t dropped_ = 0;
  std::array<char, 4096> scratch_;
};

void Session::Deliver(Outgoing answer) {
  if (replied_.exchange(true)) return;
  std::scoped_lock gate(core_->gate_mutex);
  if (!core_->gate_open) return;
  answer_ = std::move(answer);
  stage_ = kAnswering;
  if (!answer_.stream && !core_->ChargeAnswer(*this, Total())) {
    core_->NoteUnsent("a memória reservada às respostas não a comporta");
    PostClose([](Session& s) {
      s.quiet_ = true;
      return true;
    });
    return;
  }
  // A refused request's client may still be sending (a read is pending),
  // and a held-back answer or a stream waits on a timer: the executor
  // takes those.
  if (answer_.hold_back.count() > 0 || answer_.stream || linger_) {
    net::post(socket_.get_executor(),
              [self = shared_from_this()] { self->Begin(); });
    return;
  }
  if (!SendDirect()) {
    Close();
    return;
  }
  if (written_ == Total()) {
    Finish();
    return;
  }
  net::post(socket_.get_executor(),
            [self = shared_from_this()] { self->Begin(); });
}

void Core::Open() {
  beast::error_code ec;
  auto fail = [&](const char* what) {
    throw std::system_error(ec, std::string("cannot ") + what + " " +
                                    options.address + ":" +
                                    std::to_string(options.port));
  };
  const net::ip::address address = net::ip::make_address(options.address, ec);
  if (ec) fail("use the address");
  const tcp::endpoint endpoint(address, options.port);
  acceptor_.open(endpoint.protocol(), ec);
  if (ec) fail("open");
  acceptor_.set_option(net::socket_base::reuse_address(true), ec);
  if (ec) fail("set up");
  acceptor_.bind(endpoint, ec);
  if (ec) fail("listen on");
  acceptor_.listen(net::socket_base::max_listen_connections, ec);
  if (ec) fail("listen on");
  port = acceptor_.local_endpoint().port();
  Accept();
  Sweep();
  const int count = std::max(1, options.io_threads);
  for (int i = 0; i < count; ++i)
    threads_.emplace_back([this] { RunThread(); });
}

void Core::RunThread() {
  for (;;) {
    try {
      ioc.run();
      return;
    } catch (const std::exception& e) {
      LogLine(options.name + ": " + OneLine(e.what()));
    } catch (...) {
      LogLine(options.name + ": erro desconhecido");
    }
  }
}

void Core::Unregister(Session* session) {
  std::scoped_lock lock(sessions_mutex_);
  auto it = std::find(sessions_.rbegin(), sessions_.rend(), session);
  if (it != sessions_.rend()) {
    *it = sessions_.back();
    sessions_.pop_back();
  }
}

void Core::MarkWriting(Session& session) {
  std::scoped_lock lock(sessions_mutex_);
  session.writing = true;
  session.last_progress = Now();
}

bool Core::ChargeAnswer(Session& session, std::size_t bytes) {
  const std::size_t free = options.free_bytes_per_connection;
  if (bytes <= free) return true;
  const std::size_t charge = bytes - free;
  std::scoped_lock lock(sessions_mutex_);
  if (session.answer_share.Resize(charge)) return true;
  std::vector<Session*> writers;
  for (Session* other : sessions_) {
    if (other != &session && other->writing && other->answer_share.held() > 0)
      writers.push_back(other);
  }
  std::sort(writers.begin(), writers.end(), [](Session* a, Session* b) {
    return a->last_progress.load(std::memory_order_relaxed) <
           b->last_progress.load(std::memory_order_relaxed);
  });
  for (Session* writer : writers) {
    // Its bytes go back at once; its memory follows when its executor has
    // closed it.
    writer->answer_share = ByteBudget::Share();
    writer->writing = false;
    writer->EvictWriter();
    NoteUnsent("o cliente não a leu enquanto a memória reservada estava cheia");
    if (session.answer_share.Resize(charge)) return true;
  }
  return false;
}

void Core::NoteUnsent(const char* why) {
  std::scoped_lock lock(unsent_mutex_);
  ++unsent_since_note_;
  const auto now = std::chrono::steady_clock::now();
  if (now - unsent_noted_ < std::chrono::seconds(1)) return;
  LogLine(options.name + ": " + std::to_string(unsent_since_note_) +
          " resposta(s) não enviada(s) por inteiro: " + why);
  unsent_noted_ = now;
  unsent_since_note_ = 0;
}

void Core::ReleaseAnswer(Session& session) {
  std::scoped_lock lock(sessions_mutex_);
  session.answer_share.Resize(0);
  session.writing = false;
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
  oldest->EvictReader();
  return true;
}

void Core::Accept() {
  // With one I/O thread every handler is already serial: a strand per
  // connection would only cost.
  net::any_io_executor executor =
      options.io_threads > 1 ? net::any_io_executor(net::make_strand(ioc))
                             : net::any_io_executor(ioc.get_executor());
  acceptor_.async_accept(
      executor, peer_,
      [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || self->stopping) return;
        if (ec) {
          // Out of descriptors and the like: the same error would come
          // back at once, so the next try waits.
          if (!self->accept_failing_) {
            LogLine(self->options.name + ": conexões não aceitas: " +
                    ec.message() + "; nova tentativa a cada " +
                    std::to_string(kAcceptRetry.count()) + " ms");
          }
          self->accept_failing_ = true;
          self->retry_.expires_after(kAcceptRetry);
          self->retry_.async_wait([self](beast::error_code wait_ec) {
            if (!wait_ec && !self->stopping) self->Accept();
          });
          return;
        }
        if (self->accept_failing_) {
          LogLine(self->options.name + ": conexões aceitas de novo");
          self->accept_failing_ = false;
        }
        if (self->MakeRoom()) {
          std::make_shared<Session>(std::move(socket), self->peer_, self)
              ->Start();
        } else {
          self->NoteDropped("há conexões abertas demais");
          beast::error_code ignored;
          socket.close(ignored);
        }
        self->Accept();
      });
}

void Core::Sweep() {
  const auto shortest = std::min(options.read_timeout, options.write_timeout);
  const auto interval = std::clamp<std::chrono::milliseconds>(
      shortest / 4, std::chrono::milliseconds(10), std::chrono::seconds(1));
  sweep_.expires_after(interval);
  sweep_.async_wait([this](beast::error_code ec) {
    if (ec || stopping) return;
    const std::int64_t now = Now();
    {
      std::scoped_lock lock(sessions_mutex_);
      for (Session* session : sessions_) session->CloseIfLate(now);
    }
    Sweep();
  });
}

bool Core::AnySessionBusy() {
  std::scoped_lock lock(sessions_mutex_);
  return std::any_of(sessions_.begin(), sessions_.end(),
                     [](const Session* s) { return s->IsBusy(); });
}

void Core::RunAfter(std::chrono::milliseconds delay, std::function<void()> fn) {
  std::scoped_lock lock(timers_mutex_);
  if (stopping) return;
  auto timer = std::make_shared<net::steady_timer>(ioc, delay);
  timers_.insert(timer);
  timer->async_wait([self = shared_from_this(), timer,
                     fn = std::move(fn)](beast::error_code ec) {
    {
      std::scoped_lock timers_lock(self->timers_mutex_);
      self->timers_.erase(timer);
    }
    if (!ec && !self->stopping) fn();
  });
}

void Core::Stop() {
  {
    std::scoped_lock lock(timers_mutex_);
    stopping = true;
  }
  net::post(acceptor_.get_executor(), [self = shared_from_this()] {
    beast::error_code ignored;
    self->acceptor_.close(ignored);
    self->retry_.cancel();
  });
  if (hooks.stop_answer) {
    std::vector<std::shared_ptr<Session>> waiting;
    {
      std::scoped_lock lock(sessions_mutex_);
      for (Session* session : sessions_) {
        if (!session->IsWaiting()) continue;
        if (std::shared_ptr<Session> held = session->weak_from_this().lock())
          waiting.push_back(std::move(held));
      }
    }
    for (const std::shared_ptr<Session>& session : waiting)
      session->Deliver(hooks.stop_answer(session->version()));
  }
  const auto grace_end =
      std::chrono::steady_clock::now() + options.stop_grace;
  while (AnySessionBusy() && std::chrono::steady_clock::now() < grace_end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  {
    std::scoped_lock lock(gate_mutex);
    gate_open = false;
  }
  ioc.stop();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  beast::error_code ignored;
  acceptor_.close(ignored);
  retry_.cancel();
  sweep_.cancel();
  {
    std::scoped_lock lock(timers_mutex_);
    for (const auto& timer : timers_) timer->cancel();
  }
  std::vector<std::shared_ptr<Session>> open;
  {
    std::scoped_lock lock(sessions_mutex_);
    for (Session* session : sessions_) {
      if (std::shared_ptr<Session> held = session->weak_from_this().lock())
        open.push_back(std::move(held));
    }
  }
  for (const std::shared_ptr<Session>& session : open) session->Abort();
  open.clear();
  // What is still queued ends at once on the closed sockets and cancelled
  // timers; running it here lets go of the sessions it holds, and with
  // them of this core.
  ioc.restart();
  ioc.run();
}

}  // namespace listener_detail

void Reply::operator()(Outgoing answer) const {
  if (session_) session_->Deliver(std::move(answer));
}

Listener::Listener(ListenerOptions options, ByteBudget& budget, Hooks hooks)
    : options_(std::move(options)), budget_(budget), hooks_(std::move(hooks)) {}

Listener::~Listener() { Stop(); }

void Listener::Start() {
  std::scoped_lock lock(mutex_);
  if (core_) return;
  auto core =
      std::make_shared<listener_detail::Core>(options_, budget_, hooks_);
  core->Open();
  core_ = std::move(core);
}

void Listener::Stop() {
  std::shared_ptr<listener_detail::Core> core;
  {
    std::scoped_lock lock(mutex_);
    core = std::move(core_);
  }
  // Outside the lock: handlers that call RunAfter meanwhile must not wait
  // for the stop they hold up.
  if (core) core->Stop();
}

bool Listener::IsActive() const {
  std::scoped_lock lock(mutex_);
  return core_ != nullptr;
}

unsigned short Listener::port() const {
  std::scoped_lock lock(mutex_);
  return core_ ? core_->port : 0;
}

void Listener::RunAfter(std::chrono::milliseconds delay,
                        std::function<void()> fn) {
  std::shared_ptr<listener_detail::Core> core;
  {
    std::scoped_lock lock(mutex_);
    core = core_;
  }
  if (core) core->RunAfter(delay, std::move(fn));
}

}  // namespace varlo::server
