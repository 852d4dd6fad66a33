// The request frame: every request that has been read whole joins one order
// and takes its turn there, strictly one at a time, in the order the
// requests were read. At its turn a request's description is written to the
// request log, its default answer is set (the active status page, or the
// lost-connection page when the database connection is absent or broken),
// the first command table row that applies runs, and its answer is turned
// into the bytes to write.
//
// The order runs on one worker thread owned by the frame. Where a request's
// command runs is its lane (command::Lane, from the dispatcher):
// - kWrite: on the program's main connection, inside the order; the next
//   request waits until it is done, so each write starts after every
//   earlier one has committed.
// - kRead: at its turn the request takes a connection of the read pool
//   (waiting for one when all are lent out) and a snapshot on it: a
//   read-only REPEATABLE READ transaction and its first query. Then the
//   order moves on, and a thread of the read lane runs the command in that
//   transaction, ends it and gives the connection back. The read sees every
//   write of an earlier request and none of a later one, as if the
//   requests had run one at a time. Without a read pool, or when its
//   connection fails, the request runs as kWrite.
// - kAdHoc: the same on a connection of the ad-hoc pool (the role that may
//   only read), which is reset after each request. At most `ad_hoc_running`
//   run at once; the others wait, their snapshot taken, on the rest of the
//   pool's connections. A request that finds no free connection, no pool or
//   a failing one runs at once without a connection (its command answers
//   as for a database error; the reason is noted in the program log): it
//   never runs on the main connection. A request past `ad_hoc_time_limit`,
//   counted from its turn, has no time left for its statement.
// Other work that must not overlap a request on the main connection (the
// connection watch's probe, the operator's database commands) takes its
// turn in the same order with RunInTurn.
//
// Everything a command throws is caught here: the failure is noted once in
// the program log and the answer is whatever the answer text holds. After
// every command the frame checks that the command left no transaction open
// on the main connection, and rolls one back (noting it in the log).
//
// Identical requests that only read (the dispatcher gives them the same
// share key) and that wait next to each other in the order when the first
// of them takes its turn are answered from one run of the first (on its
// lane): each is still logged on its own, in order, and answered in order.
// Requests that arrive once that run has started wait for a run of their
// own, so no answer is older than the request it goes to.
//
// The order is bounded: at most `max_queued` requests wait, carrying at most
// `max_queued_bytes` of parameters, each at most `queue_wait`, and the
// requests being read or waiting hold at most `max_bytes` of memory together
// (see ByteBudget). A request past these
// bounds gets the default answer at once, without a command.
//
// Thread-safe: Submit, Handle, RunInTurn and Shutdown may be called from any
// thread (RunInTurn not from a command of the read or ad-hoc lanes).
#ifndef VARLO_SERVER_REQUEST_FRAME_H_
#define VARLO_SERVER_REQUEST_FRAME_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "command/answer.h"
#include "command/dispatcher.h"
#include "command/parameter_list.h"
#include "command/request.h"
#include "command/status_page.h"
#include "database/connection_pool.h"
#include "database/pg.h"
#include "database/read_only_query.h"
#include "server/byte_budget.h"
#include "server/lane_threads.h"
#include "server/request_stats.h"
#include "server/shared_bytes.h"

namespace varlo::server {

// What goes back to the client: always status 200.
struct Response {
  std::string reason = "OK";
  std::string content_type = "text/html";
  // The bytes as they go on the wire; requests answered from one run hold
  // the same buffer.
  SharedBytes body;
  // How long the listener waits before it sends the answer (see
  // command::Answer::SetHoldBack); the order does not wait.
  std::chrono::milliseconds hold_back{0};
};

// The response of an answer: a file answer's contents (when the file can be
// read; otherwise the text answer, noted in the program log), bytes as they
// are (taken over, not copied), or the text converted to Windows-1252.
Response MakeResponse(command::Answer answer);

class RequestFrame {
 public:
  struct Hooks {
    // The program's database connection; may return null. Called inside the
    // order, once per request.
    std::function<db::Connection*()> connection{};
    // Receives each request's description inside the order, before its
    // command runs; may be empty. Should not throw (a throw is noted in the
    // program log and the request goes on).
    std::function<void(const std::string&)> log_request{};
    // The commands; without them every request gets the default answer.
    command::Dispatcher commands{};
    // Told of every request the order finished (not of RunInTurn work), on
    // the worker or lane thread once its answer is ready, or on the
    // submitting thread for a request turned away at once; may be empty.
    // Must be thread-safe, short, and must not throw (a throw is noted in
    // the program log).
    std::function<void(const FinishedRequest&)> on_finished{};
    // The connections of the read lane (to the main connection's database,
    // as its role); null: requests of that lane run as kWrite. It has one
    // thread per connection. Outlives the frame.
    db::ConnectionPool* read_connections = nullptr;
    // The connections of the ad-hoc lane, which should reset their sessions;
    // null: requests of that lane run without a connection. Outlives the
    // frame.
    db::ConnectionPool* ad_hoc_connections = nullptr;
  };

  struct Options {
    command::MakerFooter footer;
    command::ReadingFormats formats;
    // The port written into the description's "Url: " line.
    unsigned short url_port = 8682;
    // Requests that may wait in the order at once; one more gets the
    // default answer at once.
    std::size_t max_queued = 256;
    // How long a request may wait for its turn; a request that waited
    // longer gets the default answer instead of running.
    std::chrono::milliseconds queue_wait{30000};
    // The clock of a request's time in the order (its wait, its duration);
    // empty: the steady clock.
    std::function<std::chrono::steady_clock::time_point()> clock{};
    // Bytes the requests being read or waiting may hold together.
    std::size_t max_bytes = std::size_t{256} << 20;
    // Bytes of parameters the waiting requests may carry together. Large
    // requests cost their turn in proportion (their descriptions are logged
    // whole), so this keeps the wait of a request behind them short.
    std::size_t max_queued_bytes = std::size_t{16} << 20;
    // Ad-hoc requests that run at once; the other connections of the ad-hoc
    // pool hold requests waiting for one of them to end.
    std::size_t ad_hoc_running = 2;
    // The longest an ad-hoc request may take from its turn, its wait
    // included.
    std::chrono::milliseconds ad_hoc_time_limit = db::kAdHocTimeout;
    // Why there is no ad-hoc pool, for the program log.
    std::string ad_hoc_unavailable =
        "nenhuma conexão de consultas avulsas configurada";
  };

  // Starts the worker thread.
  RequestFrame(Hooks hooks, std::filesystem::path program_folder);
  RequestFrame(Hooks hooks, std::filesystem::path program_folder,
               Options options);
  RequestFrame(const RequestFrame&) = delete;
  RequestFrame& operator=(const RequestFrame&) = delete;
  // Shutdown().
  ~RequestFrame();

  // Queues a request that has been read whole behind those already queued;
  // `share` holds its bytes until it has been answered. `done` runs on the
  // worker thread or a lane's thread with the response once the request has
  // been handled; it must be short and must not throw (a throw is noted in
  // the program log).
  // When the queue is full, and after Shutdown, `done` runs at once on the
  // calling thread with the default answer and no command runs.
  void Submit(command::Request request, std::function<void(Response)> done,
              ByteBudget::Share share = {});

  // Submit, then waits for the response.
  Response Handle(command::Request request);

  // Runs `fn` in the order like a request (after the work already queued,
  // before later work) and returns once it has run. What `fn` throws is
  // rethrown here. Called from inside the order (by a command or by another
  // RunInTurn function) it runs `fn` at once; after Shutdown it runs `fn` on
  // the calling thread, still one caller at a time.
  void RunInTurn(std::function<void()> fn);

  // Gives the ad-hoc lane `pool` (null: none, because of `unavailable`, for
  // the program log), in the order: requests queued before it run with the
  // lane as it was. `pool` resets its sessions and outlives the frame.
  void SetAdHocConnections(db::ConnectionPool* pool, std::string unavailable);

  // Lets the worker finish the queued work and the lanes the requests they
  // hold, then stops them. Idempotent.
  void Shutdown();

  // Requests and turns queued or running now, on the lanes too.
  std::size_t Waiting() const;

  // The memory bound of the requests being read or waiting.
  ByteBudget& budget() { return budget_; }

  // The answer a request gets without a command: the active status page, or
  // the lost-connection page when the database was found lost by the last
  // request.
  Response DefaultResponse() const;

  // Notes in the program log that a request was answered without its
  // command or dropped, and `why`; under a flood, at most one line a second
  // (with the count since the last one).
  void NoteDropped(const char* why);

 private:
  struct Job {
    command::Request request;
    std::function<void(Response)> done;
    std::function<void()> turn;  // set for RunInTurn work instead
    std::chrono::steady_clock::time_point queued_at;
    ByteBudget::Share share;
    std::size_t bytes = 0;  // what the request adds to queued_bytes_
    // Requests with the same non-empty key may share one run.
    std::string share_key;
    command::Lane lane = command::Lane::kWrite;
    // The request's description for the request log, worked out when the
    // request was queued (it reads only the request), so that its turn does
    // not wait for it; empty for a request too large to hold it twice while
    // it waits, whose description is worked out at its turn.
    std::string description;
  };

  // Where and how a command runs.
  struct RunSetup {
    db::Connection* conn = nullptr;
    bool main_connection = false;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // The default answer is the active page (else the lost-connection one).
    bool connected = false;
  };

  // A request whose snapshot was taken at its turn, on its way to a lane.
  struct LaneJob {
    Job job;
    std::vector<Job> sharers;
    db::ConnectionPool::Lease lease;
    RunSetup setup;
  };

  // A line in the program log at most once a second, with the number of
  // times it was due since the last one.
  class ThrottledNote {
   public:
    void Note(std::string_view what, std::string_view why);

   private:
    std::mutex mutex_;
    std::chrono::steady_clock::time_point noted_{};
    std::size_t since_note_ = 0;
  };

  void WorkerLoop();
  // Runs `job` at its turn, or hands it to its lane; the requests in
  // `sharers` (queued right behind it with its share key) get its answer.
  void RunJob(Job& job, std::vector<Job>& sharers);
  // Takes a snapshot for `job` on a connection of its lane's pool and hands
  // it to the lane's threads. False when the request is to run at once.
  bool StartOnLane(Job& job, std::vector<Job>& sharers);
  // Runs a request on its lane's thread.
  void RunOnLane(LaneJob& lane_job);
  // Reports `finished` and hands the response to the request and its sharers.
  void Finish(Job& job, std::vector<Job>& sharers, Response response,
              const FinishedRequest& finished);
  // Hands `response` to the request's client.
  static void HandOver(Job& job, Response response);
  // True when the job waited longer than the options allow.
  bool TooOld(const Job& job) const;
  std::chrono::steady_clock::time_point Now() const;
  // Runs the request's command as `setup` says; `finished` receives its row
  // and outcome.
  Response Process(const command::Request& request,
                   const std::string& lower_document, const RunSetup& setup,
                   FinishedRequest& finished);
  // Tells the observer of `finished`, timed from `queued_at`.
  void ReportFinished(FinishedRequest& finished,
                      std::chrono::steady_clock::time_point queued_at);
  // True while the queue takes more requests: a request turned away is not
  // worth describing ahead.
  bool HasRoom() const;
  // The request's description for the request log. Throws what building
  // it throws.
  std::string Describe(const command::Request& request) const;
  // Writes the job's description to the request log (not for a request
  // that broke a size limit) and lets it go. Never throws.
  void LogDescription(Job& job);
  // Rolls back a transaction that `what` left open on the connection.
  void EndOpenTransaction(db::Connection* conn, std::string_view what);

  const Hooks hooks_;
  const std::filesystem::path program_folder_;
  const Options options_;
  const std::string active_page_;
  const std::string lost_page_;
  const std::string url_base_;
  ByteBudget budget_;
  // Whether the last request found the database connected.
  std::atomic<bool> connected_{true};

  ThrottledNote dropped_note_;
  ThrottledNote ad_hoc_note_;
  ThrottledNote read_note_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::size_t queued_bytes_ = 0;
  std::size_t running_ = 0;
  bool stopping_ = false;
  bool stopped_ = false;
  bool worker_finished_ = false;
  std::mutex after_stop_mutex_;  // one caller at a time after Shutdown
  // Requests handed to the lanes and not yet answered.
  std::atomic<std::size_t> on_lanes_{0};
  // The ad-hoc lane's connections, and why there are none; read and set
  // only in the order.
  db::ConnectionPool* ad_hoc_pool_;
  std::string ad_hoc_unavailable_;
  // Null for a read lane without a pool.
  std::unique_ptr<LaneThreads> read_lane_;
  std::unique_ptr<LaneThreads> ad_hoc_lane_;
  std::thread worker_;
  std::thread::id worker_id_;
};

}  // namespace varlo::server

#endif  // VARLO_SERVER_REQUEST_FRAME_H_
