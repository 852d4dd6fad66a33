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
  LogLine("request " + EscapeControls(document) +
          (row != 0 ? " (row " + std::to_string(row) + ")" : std::string()) +
          " failed: " + what);
}

// The bytes a request carries into the queue: its texts and parameters.
std::size_t RequestBytes(const command::Request& request) {
  std::size_t bytes = request.document.size() + request.user_agent.size() +
                      request.host.size();
  for (const std::string& item : request.parameters.items())
    bytes += item.size();
  return bytes;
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
    LogLine("file answer " + answer.file()->string() + " cannot be read");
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
      budget_(options_.max_bytes) {
  worker_ = std::thread([this] { WorkerLoop(); });
  worker_id_ = worker_.get_id();
}

RequestFrame::~RequestFrame() { Shutdown(); }

void RequestFrame::Submit(command::Request request,
                          std::function<void(Response)> done,
                          ByteBudget::Share share) {
  const std::size_t bytes = RequestBytes(request);
  // Worked out here, outside the order: it reads only the request.
  std::string share_key;
  if (hooks_.commands.share_key && !request.refused)
    share_key = hooks_.commands.share_key(base::LowerAscii(request.document),
                                          request);
  {
    std::unique_lock lock(mutex_);
    if (!stopping_ && queue_.size() < options_.max_queued &&
        (queue_.empty() || queued_bytes_ + bytes <= options_.max_queued_bytes)) {
      queued_bytes_ += bytes;
      queue_.push_back(Job{std::move(request), std::move(done), {},
                           std::chrono::steady_clock::now(),
                           std::move(share), bytes, std::move(share_key)});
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
  NoteDropped("the request queue is full");
  FinishedRequest finished;
  finished.document = request.document;
  finished.outcome = RequestOutcome::kDropped;
  ReportFinished(finished, std::chrono::steady_clock::now());
  done(DefaultResponse());
}

Response RequestFrame::DefaultResponse() const {
  Response response;
  response.body = connected_.load(std::memory_order_relaxed) ? active_page_
                                                             : lost_page_;
  return response;
}

void RequestFrame::NoteDropped(const char* why) {
  std::scoped_lock lock(refused_mutex_);
  ++refused_since_note_;
  const auto now = std::chrono::steady_clock::now();
  if (now - refused_noted_ < std::chrono::seconds(1)) return;
  LogLine(std::to_string(refused_since_note_) +
          " request(s) not run: " + why);
  refused_noted_ = now;
  refused_since_note_ = 0;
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
      queue_.push_back(Job{{},
                           {},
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
                                                "operator work");
                             if (error) {
                               promise.set_exception(error);
                             } else {
                               promise.set_value();
                             }
                           },
                           std::chrono::steady_clock::now(),
                           {},
                           0,
                           {}});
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

void RequestFrame::Shutdown() {
  {
    std::scoped_lock lock(mutex_);
    if (stopped_) return;
    stopping_ = true;
    stopped_ = true;
    wake_.notify_all();
  }
  if (worker_.joinable()) worker_.join();
}

std::size_t RequestFrame::Waiting() const {
  std::scoped_lock lock(mutex_);
  return queue_.size() + running_;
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

bool RequestFrame::TooOld(const Job& job) const {
  return std::chrono::steady_clock::now() - job.queued_at > options_.queue_wait;
}

void RequestFrame::RunJob(Job& job, std::vector<Job>& sharers) {
  if (job.turn) {
    job.turn();  // ends any transaction it left open itself
    return;
  }
  Response response;
  FinishedRequest finished;
  if (TooOld(job)) {
    NoteDropped("waited too long for its turn");
    // Inside the order, the connection can be asked for its state.
    db::Connection* conn = hooks_.connection ? hooks_.connection() : nullptr;
    connected_.store(conn != nullptr && conn->IsConnected(),
                     std::memory_order_relaxed);
    response = DefaultResponse();
    finished.document = job.request.document;
    finished.outcome = RequestOutcome::kDropped;
  } else {
    response = Process(job.request, finished);
  }
  // Measured before the hand-over, which may write to the client.
  ReportFinished(finished, job.queued_at);
  if (sharers.empty()) {
    HandOver(job, std::move(response));
    return;
  }
  HandOver(job, response);
  for (Job& sharer : sharers) {
    try {
      LogDescription(sharer.request, base::LowerAscii(sharer.request.document));
    } catch (const std::exception& e) {
      LogLine(std::string("request log failed: ") + e.what());
    }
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
    LogLine(std::string("request answer could not be handed over: ") +
            e.what());
  } catch (...) {
    LogLine("request answer could not be handed over: unknown error");
  }
}

void RequestFrame::LogDescription(const command::Request& request,
                                  const std::string& lower_document) {
  if (!hooks_.log_request || request.refused) return;
  const command::Secret secret =
      hooks_.commands.secret_of ? hooks_.commands.secret_of(lower_document)
                                : command::Secret::kNone;
  std::string description = DescribeRequest(request, secret, url_base_);
  try {
    hooks_.log_request(description);
  } catch (const std::exception& e) {
    LogLine(std::string("request log failed: ") + e.what());
  }
}

void RequestFrame::EndOpenTransaction(db::Connection* conn,
                                      std::string_view what) {
  if (conn == nullptr || !conn->InTransaction()) return;
  LogLine(std::string(what) +
          " left a transaction open on the database; it was rolled back");
  try {
    conn->Exec("ROLLBACK");
  } catch (const std::exception& e) {
    LogLine(std::string("rollback failed: ") + e.what());
  }
}

void RequestFrame::ReportFinished(
    FinishedRequest& finished,
    std::chrono::steady_clock::time_point queued_at) {
  if (!hooks_.on_finished) return;
  finished.finished = std::chrono::steady_clock::now();
  finished.finished_at = std::chrono::system_clock::now();
  finished.duration = finished.finished - queued_at;
  try {
    hooks_.on_finished(finished);
  } catch (const std::exception& e) {
    LogLine(std::string("request statistics failed: ") + e.what());
  }
}

Response RequestFrame::Process(const command::Request& request,
                               FinishedRequest& finished) {
  command::Answer answer;
  answer.SetText(active_page_);
  int row = 0;
  db::Connection* conn = nullptr;
  finished.document = request.document;
  finished.outcome = request.refused ? RequestOutcome::kRefused
                                     : RequestOutcome::kNoCommand;
  try {
    const std::string lower_document = base::LowerAscii(request.document);
    // A request that broke a size limit is neither logged nor dispatched.
    LogDescription(request, lower_document);
    conn = hooks_.connection ? hooks_.connection() : nullptr;
    const bool connected = conn != nullptr && conn->IsConnected();
    connected_.store(connected, std::memory_order_relaxed);
    if (!connected) answer.SetText(lost_page_);
    if (request.refused || !hooks_.commands.run)
      return MakeResponse(std::move(answer));

    command::CommandContext ctx;
    ctx.conn = conn;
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
    NoteFailure(request.document, row, "unknown error");
    finished.outcome = RequestOutcome::kFailed;
  }
  finished.row = row;
  EndOpenTransaction(conn, "request " + EscapeControls(request.document));
  try {
    return MakeResponse(std::move(answer));
  } catch (...) {
    // Out of memory converting a huge answer: the default page goes out.
    NoteFailure(request.document, row, "the answer could not be written");
    return DefaultResponse();
  }
}

}  // namespace varlo::server
