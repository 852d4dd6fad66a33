// Helpers for the request frame and server tests: a GET request, polling
// with a deadline, a request log that keeps every description, and a hold
// on the frame's order.
#ifndef VARLO_TESTS_SERVER_FRAME_TEST_SUPPORT_H_
#define VARLO_TESTS_SERVER_FRAME_TEST_SUPPORT_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "command/request.h"
#include "server/request_frame.h"

namespace varlo::server::test_support {

// A GET of `target` ("/document?query") from 127.0.0.1.
inline command::Request Get(const std::string& target) {
  return command::MakeRequest(command::RequestPieces{
      "GET", target, "127.0.0.1", "test", "localhost", "", ""});
}

// Polls `done` until it holds (true) or the deadline passes (false).
template <class Condition>
bool PollUntil(Condition done,
               std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  auto until = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Every description the frame logs, in order. Thread-safe.
class LogSink {
 public:
  std::function<void(const std::string&)> Hook() {
    return [this](const std::string& text) {
      std::scoped_lock lock(mutex_);
      lines_.push_back(text);
    };
  }
  std::vector<std::string> Lines() {
    std::scoped_lock lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Holds the frame's order with a turn that waits until released; the
// constructor returns once the turn has begun.
class FrameHold {
 public:
  explicit FrameHold(RequestFrame& frame) {
    thread_ = std::thread([this, &frame] {
      frame.RunInTurn([this] {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
      });
    });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return entered_; });
  }
  ~FrameHold() { Release(); }
  FrameHold(const FrameHold&) = delete;
  FrameHold& operator=(const FrameHold&) = delete;

  // Ends the turn and waits until it has returned.
  void Release() {
    {
      std::scoped_lock lock(mutex_);
      released_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
  std::thread thread_;
};

}  // namespace varlo::server::test_support

#endif  // VARLO_TESTS_SERVER_FRAME_TEST_SUPPORT_H_
