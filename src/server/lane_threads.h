// The threads of one lane of the request order: a fixed number of threads
// that run the work handed to them, oldest first.
//
// Thread-safe: every member may be called from any thread.
#ifndef VARLO_SERVER_LANE_THREADS_H_
#define VARLO_SERVER_LANE_THREADS_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace varlo::server {

class LaneThreads {
 public:
  // Starts `threads` threads (at least one).
  explicit LaneThreads(std::size_t threads);
  // Stop().
  ~LaneThreads();
  LaneThreads(const LaneThreads&) = delete;
  LaneThreads& operator=(const LaneThreads&) = delete;

  // Queues `work` behind the work already queued; after Stop, runs it on the
  // calling thread. What it throws is noted in the program log.
  void Post(std::function<void()> work);

  // Work queued or running.
  std::size_t Pending() const;

  // Lets the threads run the work queued, then ends them. Idempotent.
  void Stop();

 private:
  void Loop();
  static void Run(const std::function<void()>& work);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace varlo::server

#endif  // VARLO_SERVER_LANE_THREADS_H_
