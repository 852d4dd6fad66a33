#include "server/request_frame.h"

#include <exception>
#include <future>
#include <optional>
#include <utility>

#include "base/files.h"
#include "base/log.h"
#include "base/text.h"
#include "command/answer.h"
#include "command/command_context.h"
#include "encoding/cp1252.h"
#include "server/request_description.h"

namespace varlo::server {
namespace {

using base::EscapeControls;

// One line in the program log per failed request.
void NoteFailure(const std::string& document, int row, const char* what) {
  LogLine("Pedido " + EscapeControls(document) +
          (row != 0 ? " (linha " + std::to_string(row) + ")" : std::string()) +
          " falhou: " + OneLine(what));
}

// Requests up to this size have their description worked out before their
// turn: a few kilobytes each (it shows the parameters twice), so that the
// queue's bound on bytes still bounds what waiting requests hold.
constexpr std::size_t kDescribedAhead = 8 * 1024;

// The bytes a request carries into the queue: its texts and parameters.
std::size_t RequestBytes(const command::Request& request) {
  std::size_t bytes = request.document.size() + request.user_agent.size() +
                      request.host.size();
  for (const std::string& item : request.parameters.items())
    bytes += item.size();
  return bytes;
}

// Lends a connection of `pool` and takes a request's snapshot on it: a
// read-only REPEATABLE READ transaction sees the writes committed before its
// first query, which is why that query runs here, at the request's turn,
// and not when the command starts. `wait`: waits for a free connection;
// otherwise returns an empty lease when there is none. Throws SqlError when
// no connection can be made or the snapshot cannot be taken.
db::ConnectionPool::Lease TakeSnapshot(db::ConnectionPool& pool, bool wait) {
  for (int attempt = 0;; ++attempt) {
    db::ConnectionPool::Lease lease = wait ? pool.Acquire() : pool.TryAcquire();
    if (!lease) return lease;
    try {
      lease->ExecScript(
          "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; SELECT 1");
      return lease;
    } catch (const db::SqlError& e) {
      // A connection lost while it waited in the pool: once more, on a new
      // one.
      if (attempt > 0 || !e.IsConnectionLoss()) throw;
      lease->Close();
    }
  }
}

}  // namespace

Response MakeResponse(command::Answer answer) {
  Response response;
  response.hold_back = answer.hold_back();
  if (answer.file()) {
    if (std::optional<std::string> bytes = base::ReadFileBytes(*answer.file())) {
      response.reason = answer.reason();
      response.content_type = answer.content_type();
      response.body = std::move(*bytes);
      return response;
    }
    LogLine("Resposta em arquivo: não pôde ser lida: " +
            answer.file()->string());
  }
  response.body = answer.is_bytes() ? answer.TakeText()
                                    : encoding::Utf8ToWindows1252(answer.text());
  return response;
}

RequestFrame::RequestFrame(Hooks hooks, std::filesystem::path program_folder)
    : RequestFrame(std::move(hooks), std::move(program_folder), Options()) {}

RequestFrame::RequestFrame(Hooks hooks, std::filesystem::path program_folder,
                           Options options)
    : hooks_(std::move(hooks)),
      program_folder_(std::move(program_folder)),
      options_(std::move(options)),
      active_page_(ActiveStatusPage(options_.footer)),
      lost_page_(LostConnectionStatusPage(options_.footer)),
      url_base_("http://localhost:" + std::to_string(options_.url_port)),
      budget_(options_.max_bytes),
      ad_hoc_pool_(hooks_.ad_hoc_connections),
      ad_hoc_unavailable_(options_.ad_hoc_unavailable) {
  if (hooks_.read_connections != nullptr)
    read_lane_ = std::make_unique<LaneThreads>(hooks_.read_connections->size());
  // Its pool may come later (SetAdHocConnections).
  ad_hoc_lane_ = std::make_unique<LaneThreads>(options_.ad_hoc_running);
  worker_ = std::thread([this] { WorkerLoop(); });
  worker_id_ = worker_.get_id();
}

RequestFrame::~RequestFrame() { Shutdown(); }

void RequestFrame::Submit(command::Request request,
                          std::function<void(Response)> done,
                          ByteBudget::Share share) {
  const std::size_t bytes = RequestBytes(request);
  // Worked out here, outside the order: they read only the request.
  std::string share_key;
  command::Lane lane = command::Lane::kWrite;
  std::string description;
  if (!request.refused) {
    const std::string lower_document = base::LowerAscii(request.document);
    if (hooks_.commands.share_key)
      share_key = hooks_.commands.share_key(lower_document, request);
    if (hooks_.commands.lane_of)
      lane = hooks_.commands.lane_of(lower_document, request);
    if (hooks_.log_request && bytes <= kDescribedAhead && HasRoom()) {
      try {
        description = Describe(request);
      } catch (...) {
        // Worked out again at the turn, where a failure is noted.
        description.clear();
      }
    }
  }
  {
    std::unique_lock lock(mutex_);
    if (!stopping_ && queue_.size() < options_.max_queued &&
        (queue_.empty() || queued_bytes_ + bytes <= options_.max_queued_bytes)) {
      queued_bytes_ += bytes;
      queue_.push_back(Job{.request = std::move(request),
                           .done = std::move(done),
                           .turn = {},
                           .queued_at = Now(),
                           .share = std::move(share),
                           .bytes = bytes,
                           .share_key = std::move(share_key),
                           .lane = lane,
                           .description = std::move(description)});
      // Woken after the lock is let go, the worker does not block on it.
      lock.unlock();
      wake_.notify_one();
      return;
    }
    if (stopping_) {
      lock.unlock();
      Response response;
      response.body = active_page_;
      done(std::move(response));
      return;
    }
  }
  NoteDropped("a fila de pedidos está cheia");
  FinishedRequest finished;
  finished.document = request.document;
  finished.outcome = RequestOutcome::kDropped;
  ReportFinished(finished, Now());
  done(DefaultResponse());
}

bool RequestFrame::HasRoom() const {
  std::scoped_lock lock(mutex_);
  return !stopping_ && queue_.size() < options_.max_queued;
}

Response RequestFrame::DefaultResponse() const {
  Response response;
  response.body = connected_.load(std::memory_order_relaxed) ? active_page_
                                                             : lost_page_;
  return response;
}

void RequestFrame::NoteDropped(const char* why) {
  dropped_note_.Note("pedido(s) não executado(s)", why);
}

void RequestFrame::ThrottledNote::Note(std::string_view what,
                                       std::string_view why) {
  std::scoped_lock lock(mutex_);
  ++since_note_;
  const auto now = std::chrono::steady_clock::now();
  if (now - noted_ < std::chrono::seconds(1)) return;
  LogLine("Fila de pedidos: " + std::to_string(since_note_) + " " +
          std::string(what) + ": " + OneLine(why));
  noted_ = now;
  since_note_ = 0;
}

Response RequestFrame::Handle(command::Request request) {
  std::promise<Response> promise;
  std::future<Response> future = promise.get_future();
  Submit(std::move(request),
         [&promise](Response r) { promise.set_value(std::move(r)); });
  return future.get();
}

void RequestFrame::RunInTurn(std::function<void()> fn) {
  if (std::this_thread::get_id() == worker_id_) {
    fn();
    return;
  }
  std::promise<void> promise;
  std::future<void> future = promise.get_future();
  {
    std::unique_lock lock(mutex_);
    if (!stopping_) {
      queue_.push_back(Job{.request = {},
                           .done = {},
                           .turn =
                               [this, &promise, &fn] {
                                 std::exception_ptr error;
                                 try {
                                   fn();
                                 } catch (...) {
                                   error = std::current_exception();
                                 }
                                 // Before the caller goes on: it may use the
                                 // connection itself as soon as it is released.
                                 EndOpenTransaction(hooks_.connection
                                                        ? hooks_.connection()
                                                        : nullptr,
                                                    "Trabalho do operador");
                                 if (error) {
                                   promise.set_exception(error);
                                 } else {
                                   promise.set_value();
                                 }
                               },
                           .queued_at = Now(),
                           .share = {},
                           .bytes = 0,
                           .share_key = {},
                           .lane = command::Lane::kWrite,
                           .description = {}});
      wake_.notify_all();
      lock.unlock();
      future.get();
      return;
    }
    // The worker may still be finishing the queue: wait for it, so that fn
    // never overlaps a request.
    wake_.wait(lock, [this] { return worker_finished_; });
  }
  std::scoped_lock after_stop(after_stop_mutex_);
  fn();
}

void RequestFrame::SetAdHocConnections(db::ConnectionPool* pool,
                                       std::string unavailable) {
  RunInTurn([&] {
    ad_hoc_pool_ = pool;
    ad_hoc_unavailable_ = std::move(unavailable);
  });
}

void RequestFrame::Shutdown() {
  {
    std::scoped_lock lock(mutex_);
    if (stopped_) return;
    stopping_ = true;
    stopped_ = true;
    wake_.notify_all();
  }
  if (worker_.joinable()) worker_.join();
  // The worker hands nothing more to the lanes: they finish what they hold.
  if (read_lane_) read_lane_->Stop();
  if (ad_hoc_lane_) ad_hoc_lane_->Stop();
}

std::size_t RequestFrame::Waiting() const {
  std::scoped_lock lock(mutex_);
  return queue_.size() + running_ + on_lanes_.load();
}

void RequestFrame::WorkerLoop() {
  std::vector<Job> sharers;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) {  // stopping, and the queue is drained
      worker_finished_ = true;
      wake_.notify_all();
      return;
    }
    Job job = std::move(queue_.front());
    queue_.pop_front();
    queued_bytes_ -= job.bytes;
    // The identical requests waiting right behind it now share its run;
    // any other work between them ends the run of sharers.
    if (!job.share_key.empty() && !TooOld(job)) {
      while (!queue_.empty() && queue_.front().share_key == job.share_key) {
        queued_bytes_ -= queue_.front().bytes;
        sharers.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    running_ = 1 + sharers.size();
    lock.unlock();
    RunJob(job, sharers);
    // The requests' bytes go back before the next one is taken.
    job = Job();
    sharers.clear();
    lock.lock();
    running_ = 0;
  }
}

std::chrono::steady_clock::time_point RequestFrame::Now() const {
  return options_.clock ? options_.clock() : std::chrono::steady_clock::now();
}

bool RequestFrame::TooOld(const Job& job) const {
  return Now() - job.queued_at > options_.queue_wait;
}

void RequestFrame::RunJob(Job& job, std::vector<Job>& sharers) {
  if (job.turn) {
    job.turn();  // ends any transaction it left open itself
    return;
  }
  // Inside the order, the main connection can be asked for its state.
  db::Connection* main = hooks_.connection ? hooks_.connection() : nullptr;
  const bool connected = main != nullptr && main->IsConnected();
  connected_.store(connected, std::memory_order_relaxed);
  FinishedRequest finished;
  if (TooOld(job)) {
    NoteDropped("esperaram demais pela vez");
    finished.document = job.request.document;
    finished.outcome = RequestOutcome::kDropped;
    Finish(job, sharers, DefaultResponse(), finished);
    return;
  }
  // Logged at its turn, in order, whichever lane runs it.
  LogDescription(job);
  for (Job& sharer : sharers) LogDescription(sharer);
  const std::string lower_document = base::LowerAscii(job.request.document);
  if (job.lane != command::Lane::kWrite && StartOnLane(job, sharers)) return;
  RunSetup setup;
  setup.connected = connected;
  if (job.lane != command::Lane::kAdHoc) {
    setup.conn = main;
    setup.main_connection = true;
  }
  Response response = Process(job.request, lower_document, setup, finished);
  Finish(job, sharers, std::move(response), finished);
}

bool RequestFrame::StartOnLane(Job& job, std::vector<Job>& sharers) {
  const bool ad_hoc = job.lane == command::Lane::kAdHoc;
  db::ConnectionPool* pool =
      ad_hoc ? ad_hoc_pool_ : hooks_.read_connections;
  LaneThreads* lane = ad_hoc ? ad_hoc_lane_.get() : read_lane_.get();
  const auto note = [&](std::string_view why) {
    if (ad_hoc) {
      ad_hoc_note_.Note("consulta(s) avulsa(s) sem conexão", why);
    } else {
      read_note_.Note("leitura(s) feita(s) na conexão principal", why);
    }
  };
  if (pool == nullptr || lane == nullptr) {
    if (ad_hoc) note(ad_hoc_unavailable_);
    return false;
  }
  db::ConnectionPool::Lease lease;
  try {
    // A read waits for a connection (reads are short); an ad-hoc request
    // finds one free or none at all.
    lease = TakeSnapshot(*pool, /*wait=*/!ad_hoc);
  } catch (const std::exception& e) {
    note(e.what());
    return false;
  }
  if (!lease) {
    note("todas as conexões de consultas avulsas estão ocupadas ou à espera");
    return false;
  }
  auto lane_job = std::make_shared<LaneJob>();
  lane_job->setup.conn = lease.get();
  lane_job->setup.connected = true;
  if (ad_hoc) {
    lane_job->setup.deadline =
        std::chrono::steady_clock::now() + options_.ad_hoc_time_limit;
  }
  lane_job->lease = std::move(lease);
  lane_job->job = std::move(job);
  lane_job->sharers = std::move(sharers);
  on_lanes_ += 1 + lane_job->sharers.size();
  lane->Post([this, lane_job] { RunOnLane(*lane_job); });
  return true;
}

void RequestFrame::RunOnLane(LaneJob& lane_job) {
  FinishedRequest finished;
  const command::Request& request = lane_job.job.request;
  Response response = Process(request, base::LowerAscii(request.document),
                              lane_job.setup, finished);
  // Rolls back the snapshot's transaction (and resets an ad-hoc session)
  // before the next request may take the connection.
  lane_job.lease.Release();
  const std::size_t requests = 1 + lane_job.sharers.size();
  Finish(lane_job.job, lane_job.sharers, std::move(response), finished);
  on_lanes_ -= requests;
}

void RequestFrame::Finish(Job& job, std::vector<Job>& sharers,
                          Response response, const FinishedRequest& finished) {
  // Measured before the hand-over, which may write to the client.
  FinishedRequest own = finished;
  ReportFinished(own, job.queued_at);
  if (sharers.empty()) {
    HandOver(job, std::move(response));
    return;
  }
  HandOver(job, response);
  for (Job& sharer : sharers) {
    // Counted on its own too, with the run's row and outcome.
    FinishedRequest shared = finished;
    shared.document = sharer.request.document;
    ReportFinished(shared, sharer.queued_at);
    HandOver(sharer, response);
  }
}

void RequestFrame::HandOver(Job& job, Response response) {
  try {
    job.done(std::move(response));
  } catch (const std::exception& e) {
    LogLine(std::string("Pedido: a resposta não pôde ser entregue: ") +
            OneLine(e.what()));
  } catch (...) {
    LogLine("Pedido: a resposta não pôde ser entregue: erro desconhecido");
  }
}

std::string RequestFrame::Describe(const command::Request& request) const {
  const command::Secret secret =
      hooks_.commands.secret_of
          ? hooks_.commands.secret_of(base::LowerAscii(request.document))
          : command::Secret::kNone;
  return DescribeRequest(request, secret, url_base_);
}

void RequestFrame::LogDescription(Job& job) {
  if (!hooks_.log_request || job.request.refused) return;
  try {
    hooks_.log_request(job.description.empty() ? Describe(job.request)
                                               : job.description);
    job.description = std::string();
  } catch (const std::exception& e) {
    LogLine("Registro de requisições: falhou: " + OneLine(e.what()));
  } catch (...) {
    LogLine("Registro de requisições: falhou: erro desconhecido");
  }
}

void RequestFrame::EndOpenTransaction(db::Connection* conn,
                                      std::string_view what) {
  if (conn == nullptr || !conn->InTransaction()) return;
  LogLine(std::string(what) +
          ": deixou uma transação aberta no banco de dados; ela foi desfeita");
  try {
    conn->Exec("ROLLBACK");
  } catch (const std::exception& e) {
    LogLine(std::string(what) +
            ": a transação não pôde ser desfeita: " + OneLine(e.what()));
  }
}

void RequestFrame::ReportFinished(
    FinishedRequest& finished,
    std::chrono::steady_clock::time_point queued_at) {
  if (!hooks_.on_finished) return;
  finished.finished = Now();
  finished.finished_at = std::chrono::system_clock::now();
  finished.duration = finished.finished - queued_at;
  try {
    hooks_.on_finished(finished);
  } catch (const std::exception& e) {
    LogLine("Estatísticas dos pedidos: falharam: " + OneLine(e.what()));
  }
}

Response RequestFrame::Process(const command::Request& request,
                               const std::string& lower_document,
                               const RunSetup& setup,
                               FinishedRequest& finished) {
  command::Answer answer;
  answer.SetText(setup.connected ? active_page_ : lost_page_);
  int row = 0;
  finished.document = request.document;
  finished.outcome = request.refused ? RequestOutcome::kRefused
                                     : RequestOutcome::kNoCommand;
  try {
    // A request that broke a size limit is not dispatched.
    if (request.refused || !hooks_.commands.run)
      return MakeResponse(std::move(answer));
    command::CommandContext ctx;
    ctx.conn = setup.conn;
    ctx.main_connection = setup.main_connection;
    ctx.deadline = setup.deadline;
    ctx.program_folder = program_folder_;
    ctx.request = &request;
    ctx.formats = options_.formats;
    ctx.port = options_.url_port;
    ctx.footer = options_.footer;
    hooks_.commands.run(lower_document, ctx, answer, &row);
    if (row != 0) finished.outcome = RequestOutcome::kAnswered;
  } catch (const std::exception& e) {
    NoteFailure(request.document, row, e.what());
    finished.outcome = RequestOutcome::kFailed;
  } catch (...) {
    NoteFailure(request.document, row, "erro desconhecido");
    finished.outcome = RequestOutcome::kFailed;
  }
  finished.row = row;
  // A lane's transaction is its own, ended when its connection goes back.
  if (setup.main_connection)
    EndOpenTransaction(setup.conn,
                       "Pedido " + EscapeControls(request.document));
  try {
    return MakeResponse(std::move(answer));
  } catch (...) {
    // Out of memory converting a huge answer: the default page goes out.
    NoteFailure(request.document, row, "a resposta não pôde ser escrita");
    return DefaultResponse();
  }
}

}  // namespace varlo::server
