// A service manager's notification socket as a test binds it: a datagram
// socket in a folder of its own, whose messages a thread keeps with the
// moment each arrived. A program started with NOTIFY_SOCKET naming it
// (NotifyEnvironment) talks to it as it would to systemd.
#ifndef VARLO_TESTS_APP_NOTIFY_LISTENER_H_
#define VARLO_TESTS_APP_NOTIFY_LISTENER_H_

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "console/loopback_http.h"
#include "support/test_db.h"

namespace varlo::app {

class NotifyListener {
 public:
  using Clock = std::chrono::steady_clock;
  struct Message {
    Clock::time_point at;
    std::string text;
    pid_t pid = 0;  // the sender's process
    // Whether the message holds the assignment `field` ("READY=1").
    bool Has(std::string_view field) const {
      for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (std::string_view(text).substr(start, end - start) == field)
          return true;
        start = end + 1;
      }
      return false;
    }
    // The value of `key` ("STATUS"), or "" when absent.
    std::string Value(std::string_view key) const {
      const std::string prefix = std::string(key) + "=";
      for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (text.compare(start, prefix.size(), prefix) == 0)
          return text.substr(start + prefix.size(),
                             end - start - prefix.size());
        start = end + 1;
      }
      return "";
    }
  };

  // Binds the socket; a program running as another user may send to it.
  NotifyListener() : path_(dir_.path() / "notify") {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (fd_ < 0 || path_.string().size() >= sizeof addr.sun_path)
      throw std::runtime_error("cannot make the notification socket");
    std::strcpy(addr.sun_path, path_.c_str());
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("cannot bind " + path_.string());
    // The kernel tells each message's sender, as it tells systemd.
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    chmod(dir_.path().c_str(), 0755);
    chmod(path_.c_str(), 0777);
    reader_ = std::thread([this] { Read(); });
  }
  ~NotifyListener() {
    stop_ = true;
    reader_.join();
    close(fd_);
  }
  NotifyListener(const NotifyListener&) = delete;
  NotifyListener& operator=(const NotifyListener&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Every message so far, oldest first.
  std::vector<Message> Messages() const {
    std::scoped_lock lock(mutex_);
    return messages_;
  }
  // The messages holding `field`, oldest first.
  std::vector<Message> With(std::string_view field) const {
    std::vector<Message> out;
    for (const Message& m : Messages())
      if (m.Has(field)) out.push_back(m);
    return out;
  }
  // Waits until a message holding `field` arrived after `since`; returns it.
  std::optional<Message> WaitFor(
      std::string_view field, Clock::time_point since = {},
      std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
    std::optional<Message> found;
    varlo::testing::WaitUntil(
        [&] {
          for (const Message& m : With(field))
            if (m.at > since) {
              found = m;
              return true;
            }
          return false;
        },
        limit);
    return found;
  }

 private:
  void Read() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[4096];
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
      iovec iov{buffer, sizeof buffer};
      msghdr msg{};
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      const ssize_t n = recvmsg(fd_, &msg, 0);
      if (n <= 0) continue;
      pid_t pid = 0;
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr;
           c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
          ucred cred{};
          std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
          pid = cred.pid;
        }
      std::scoped_lock lock(mutex_);
      messages_.push_back(
          {Clock::now(), std::string(buffer, static_cast<std::size_t>(n)), pid});
    }
  }

  varlo::testing::TempDir dir_;
  std::filesystem::path path_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<Message> messages_;
  std::thread reader_;
};

// The longest time, among the keep-alives (WATCHDOG=1) from `from` on, in
// which fewer than two more came: a keep-alive and the second after it are
// at most this far apart. Zero when fewer than three came.
inline std::chrono::milliseconds LongestTwoKeepAliveSpan(
    const std::vector<NotifyListener::Message>& keep_alives) {
  std::chrono::milliseconds longest{0};
  for (std::size_t i = 0; i + 2 < keep_alives.size(); ++i)
    longest = std::max(longest,
                       std::chrono::duration_cast<std::chrono::milliseconds>(
                           keep_alives[i + 2].at - keep_alives[i].at));
  return longest;
}

}  // namespace varlo::app

#endif  // VARLO_TESTS_APP_NOTIFY_LISTENER_H_
