/*
 * Runs queued jobs one at a time on a single worker thread. Post appends a job under the mutex and
 * wakes the loop, and Loop takes the oldest job, records it as running and runs it unlocked. Stop
 * sets the flag, joins the thread, then discards the jobs that never started, and state() copies
 * the running record plus the captions still queued.
 */
#include "console/database_lane.h"

#include <exception>

#include "base/log.h"

namespace varlo::console {

DatabaseLane::DatabaseLane(std::size_t max_waiting)
    : max_waiting_(max_waiting), thread_([this] { Loop(); }) {}

DatabaseLane::~DatabaseLane() { Stop(); }

bool DatabaseLane::Post(std::string caption, std::function<void()> job) {
  {
    std::scoped_lock lock(mutex_);
    // The bound counts only waiting jobs, not the running one: with the default 8, a ninth waiting
    // job is refused.
    if (stopping_ || jobs_.size() >= max_waiting_) return false;
    jobs_.push_back({std::move(caption), std::move(job)});
  }
  wake_.notify_one();
  return true;
}

DatabaseLane::DatabaseLane::State DatabaseLane::state() const {
  std::scoped_lock lock(mutex_);
  State state = state_;
  state.waiting = jobs_.size();
  for (const Job& job : jobs_) state.waiting_captions.push_back(job.caption);
  return state;
}

void DatabaseLane::Stop() {
  std::deque<Job> dropped;
  {
    std::scoped_lock lock(mutex_);
    stopping_ = true;
    dropped.swap(jobs_);
  }
  wake_.notify_all();
  // Skipping the join on the lane's own thread keeps a job that calls Stop from waiting on itself.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
    thread_.join();
  // Dropped outside the lock: a job's captures may answer a request as they
  // go.
  dropped.clear();
}

void DatabaseLane::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    state_.running = job.caption;
    state_.running_since = std::chrono::steady_clock::now();
    lock.unlock();
    try {
      job.run();
    } catch (const std::exception& e) {
      LogLine(job.caption + ": " + OneLine(e.what()));
    } catch (...) {
      LogLine(job.caption + ": erro desconhecido");
    }
    // Destroying the job before relocking releases its captures without holding the mutex.
    job = Job();
    lock.lock();
    state_.running.clear();
  }
}

}  // namespace varlo::console
