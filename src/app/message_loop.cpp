/*
 * Runs a single-threaded poll loop that serves registered timers and readable descriptors on the
 * calling thread, while an eventfd lets other threads and signal handlers wake its wait. Quit sets
 * a flag and wakes the loop. Run loops until that flag is set, and RunUntil also returns once its
 * predicate holds. Timer and reader ids are vector indices, and a removed reader leaves an empty
 * slot, so ids stay valid. InstallExitSignals routes SIGTERM and SIGINT to Quit on one loop.
 */
#include "app/message_loop.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "base/log.h"

namespace varlo::app {
namespace {

// Atomic because the signal handler reads it.
std::atomic<MessageLoop*> g_signal_loop{nullptr};

void OnExitSignal(int) {
  MessageLoop* loop = g_signal_loop.load();
  // With no loop, or with a quit already pending, so that a second signal arrives, the process
  // ends at once with _exit(1).
  if (loop == nullptr) _exit(1);
  if (loop->QuitRequested()) _exit(1);
  loop->Quit();
}

}  // namespace

MessageLoop::MessageLoop() {
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0)
    throw std::system_error(errno, std::generic_category(), "eventfd");
}

MessageLoop::~MessageLoop() {
  MessageLoop* self = this;
  // Clears the signal pointer only if it still names this loop.
  g_signal_loop.compare_exchange_strong(self, nullptr);
  close(wake_fd_);
}

int MessageLoop::AddTimer(std::chrono::milliseconds interval,
                          std::function<void()> tick) {
  timers_.push_back({interval, std::move(tick), false, {}});
  return static_cast<int>(timers_.size() - 1);
}

void MessageLoop::EnableTimer(int id, bool enabled) {
  Timer& t = timers_.at(static_cast<std::size_t>(id));
  t.enabled = enabled;
  // Enabling or disabling restarts the interval, so the next tick comes one full interval from
  // now.
  t.due = std::chrono::steady_clock::now() + t.interval;
}

int MessageLoop::AddReader(std::function<int()> descriptor,
                           std::function<void()> on_readable) {
  readers_.push_back({std::move(descriptor), std::move(on_readable)});
  return static_cast<int>(readers_.size() - 1);
}

void MessageLoop::RemoveReader(int id) {
  // The slot is emptied, not erased, so the other readers keep their indices.
  readers_.at(static_cast<std::size_t>(id)) = Reader{};
}

void MessageLoop::Quit() {
  quit_ = true;
  Wake();
}

void MessageLoop::Wake() {
  const std::uint64_t one = 1;
  // A full counter already means a wake-up is pending; nothing is lost.
  [[maybe_unused]] const ssize_t n = write(wake_fd_, &one, sizeof one);
}

void MessageLoop::Run() {
  while (!quit_) WaitAndRunTimers();
}

bool MessageLoop::RunUntil(const std::function<bool()>& done) {
  for (;;) {
    if (done()) return true;
    if (quit_) return false;
    WaitAndRunTimers();
  }
}

void MessageLoop::WaitAndRunTimers() {
  using namespace std::chrono;
  const auto now = steady_clock::now();
  // With no timer enabled, the wait is at most an hour. The +1 ms keeps the wait from ending just
  // before a due time. For example, a timer due in 0.4 ms truncates to 0 and then waits 1 ms.
  auto next = now + hours(1);
  for (const Timer& t : timers_)
    if (t.enabled) next = std::min(next, t.due);
  const int wait_ms = static_cast<int>(std::max<long long>(
      0, duration_cast<milliseconds>(next - now).count() + 1));
  std::vector<pollfd> fds{{wake_fd_, POLLIN, 0}};
  std::vector<std::size_t> watched;  // reader of each fds entry after the first
  for (std::size_t i = 0; i < readers_.size(); ++i) {
    if (!readers_[i].descriptor) continue;
    // The descriptor is asked for afresh on each pass, and a negative one is left out of the poll.
    const int fd = readers_[i].descriptor();
    if (fd < 0) continue;
    fds.push_back({fd, POLLIN, 0});
    watched.push_back(i);
  }
  const int rc = poll(fds.data(), fds.size(), wait_ms);
  if (rc > 0 && (fds[0].revents & POLLIN) != 0) {
    std::uint64_t count;
    // Draining the counter lets the next poll block again.
    [[maybe_unused]] const ssize_t n = read(wake_fd_, &count, sizeof count);
  }
  if (quit_) return;
  for (std::size_t k = 0; rc > 0 && k < watched.size(); ++k) {
    if (fds[k + 1].revents == 0) continue;
    // A handler may remove readers: copy the one to run.
    auto on_readable = readers_[watched[k]].on_readable;
    if (!on_readable) continue;
    try {
      on_readable();
    } catch (const std::exception& e) {
      LogLine("Laço de mensagens: um leitor falhou: " + OneLine(e.what()));
    }
    if (quit_) return;
  }
  for (std::size_t i = 0; i < timers_.size(); ++i) {
    // Ticks may enable or disable timers: look each one up afresh.
    Timer& t = timers_[i];
    if (!t.enabled || steady_clock::now() < t.due) continue;
    // The next due time is counted from now, not from the old due time, so a late tick does not
    // bring on a burst of catch-up ticks.
    t.due = steady_clock::now() + t.interval;
    // Copied because a tick may add timers, which can reallocate timers_ and leave t dangling.
    auto tick = t.tick;
    try {
      tick();
    } catch (const std::exception& e) {
      LogLine("Laço de mensagens: um temporizador falhou: " +
              OneLine(e.what()));
    }
    if (quit_) return;
  }
}

void InstallExitSignals(MessageLoop& loop) {
  g_signal_loop = &loop;
  struct sigaction sa {};
  sa.sa_handler = OnExitSignal;
  sigemptyset(&sa.sa_mask);
  // SA_RESTART resumes system calls that the signal interrupted.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  // A write to a closed socket then returns an error instead of ending the process.
  sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace varlo::app
