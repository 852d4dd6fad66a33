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

// One line in the program log per failed request.
void NoteFailure(const std::string& document, int row, const char* what) {
  LogLine("request " + document +
          (row != 0 ? " (row " + std::to_string(row) + ")" : std::string()) +
          " failed: " + what);
}

}  // namespace

Response MakeResponse(const command::Answer& answer) {
  Response response;
  if (answer.file()) {
    if (std::optional<std::string> bytes = base::ReadFileBytes(*answer.file())) {
      response.reason = answer.reason();
      response.content_type = answer.content_type();
      response.body = std::move(*bytes);
      return response;
    }
    LogLine("file answer " + answer.file()->string() + " cannot be read");
  }
  response.body = answer.is_bytes()
                      ? answer.text()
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
      url_base_("http://localhost:" + std::to_string(options_.url_port)) {
  worker_ = std::thread([this] { WorkerLoop(); });
  worker_id_ = worker_.get_id();
}

RequestFrame::~RequestFrame() { Shutdown(); }

void RequestFrame::Submit(command::Request request,
                          std::function<void(Response)> done) {
  {
    std::unique_lock lock(mutex_);
    if (!stopping_) {
      queue_.push_back(Job{std::move(request), std::move(done), {}});
      // Woken after the lock is let go, the worker does not block on it.
      lock.unlock();
      wake_.notify_one();
      return;
    }
  }
  Response response;
  response.body = active_page_;
  done(std::move(response));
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
      queue_.push_back(Job{{}, {}, [&promise, &fn] {
                             try {
                               fn();
                               promise.set_value();
                             } catch (...) {
                               promise.set_exception(std::current_exception());
                             }
                           }});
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
    running_ = 1;
    lock.unlock();
    if (job.turn) {
      job.turn();
    } else {
      Response response = Process(job.request);
      try {
        job.done(std::move(response));
      } catch (const std::exception& e) {
        LogLine(std::string("request answer could not be handed over: ") +
                e.what());
      }
    }
    lock.lock();
    running_ = 0;
  }
}

Response RequestFrame::Process(const command::Request& request) {
  command::Answer answer;
  answer.SetText(active_page_);
  int row = 0;
  try {
    const std::string lower_document = base::LowerAscii(request.document);
    // A request that broke a size limit is neither logged nor dispatched.
    if (hooks_.log_request && !request.refused) {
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
    db::Connection* conn = hooks_.connection ? hooks_.connection() : nullptr;
    if (conn == nullptr || !conn->IsConnected()) answer.SetText(lost_page_);
    if (request.refused || !hooks_.commands.run) return MakeResponse(answer);

    command::CommandContext ctx;
    ctx.conn = conn;
    ctx.program_folder = program_folder_;
    ctx.request = &request;
    ctx.formats = options_.formats;
    ctx.port = options_.url_port;
    ctx.footer = options_.footer;
    hooks_.commands.run(lower_document, ctx, answer, &row);
  } catch (const std::exception& e) {
    NoteFailure(request.document, row, e.what());
  } catch (...) {
    NoteFailure(request.document, row, "unknown error");
  }
  return MakeResponse(answer);
}

}  // namespace varlo::server
