// The console's database work, done one job at a time on a thread of its
// own: the listing of the log viewer, the schema commands, the manual load,
// the health probe. A job waits there for its turn in the request order and
// for the database, while the console's listener goes on answering every
// other request ("Desativar" included) however slow or lost the database
// is.
//
// Thread-safety: every member may be called from any thread.
#ifndef VARLO_CONSOLE_DATABASE_LANE_H_
#define VARLO_CONSOLE_DATABASE_LANE_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace varlo::console {

class DatabaseLane {
 public:
  // At most `max_waiting` jobs wait behind the one running.
  explicit DatabaseLane(std::size_t max_waiting = 8);
  // Stop().
  ~DatabaseLane();
  DatabaseLane(const DatabaseLane&) = delete;
  DatabaseLane& operator=(const DatabaseLane&) = delete;

  // Queues `job`, named `caption` for the operator. Returns false, and the
  // job is not run, when `max_waiting` jobs already wait or the lane has
  // stopped. What the job throws is caught and written to the program log;
  // a job that wants its failure seen catches it itself.
  bool Post(std::string caption, std::function<void()> job);

  struct State {
    std::string running{};  // caption of the job running now; "" when idle
    std::chrono::steady_clock::time_point running_since{};
    std::size_t waiting = 0;
    std::vector<std::string> waiting_captions{};  // oldest first
  };
  State state() const;

  // Drops the jobs that have not started, waits for the one running and
  // ends the thread. Idempotent.
  void Stop();

 private:
  struct Job {
    std::string caption{};
    std::function<void()> run{};
  };

  void Loop();

  const std::size_t max_waiting_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  State state_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace varlo::console

#endif  // VARLO_CONSOLE_DATABASE_LANE_H_
