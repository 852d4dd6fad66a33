#include "server/lane_threads.h"

#include <exception>
#include <string>
#include <utility>

#include "base/log.h"

namespace varlo::server {

LaneThreads::LaneThreads(std::size_t threads) {
  if (threads == 0) threads = 1;
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i)
    threads_.emplace_back([this] { Loop(); });
}

LaneThreads::~LaneThreads() { Stop(); }

void LaneThreads::Post(std::function<void()> work) {
  {
    std::scoped_lock lock(mutex_);
    if (!stopping_) {
      queue_.push_back(std::move(work));
      wake_.notify_one();
      return;
    }
  }
  Run(work);
}

std::size_t LaneThreads::Pending() const {
  std::scoped_lock lock(mutex_);
  return queue_.size() + running_;
}

void LaneThreads::Stop() {
  {
    std::scoped_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
  }
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void LaneThreads::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and the queue is drained
    std::function<void()> work = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    Run(work);
    // Whatever the work holds is let go before it counts as done.
    work = nullptr;
    lock.lock();
    --running_;
  }
}

void LaneThreads::Run(const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& e) {
    LogLine("Leituras paralelas: um trabalho falhou: " +
            OneLine(e.what()));
  } catch (...) {
    LogLine("Leituras paralelas: um trabalho falhou: erro desconhecido");
  }
}

}  // namespace varlo::server
