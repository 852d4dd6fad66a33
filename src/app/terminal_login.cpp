#include "app/terminal_login.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/integer_text.h"
#include "base/text.h"
#include "database/query_helpers.h"

namespace varlo::app {

using db::LoginAnswer;
using db::LoginProfile;
namespace {

constexpr size_t kPasswordCharacters = 16;

void Write(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// One line without its line end; std::nullopt at the end of input.
std::optional<std::string> ReadLine(int fd) {
  std::string line;
  for (;;) {
    char c = 0;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (line.empty()) return std::nullopt;
      return line;
    }
    if (c == '\n') break;
    if (c != '\r') line += c;
  }
  return line;
}

// The first `count` characters (UTF-8 code points) of `text`.
std::string FirstCharacters(const std::string& text, size_t count) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen++ == count) return text.substr(0, i);
  }
  return text;
}

// Turns the terminal's echo off while it lives (nothing on a pipe).
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    active_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) tcsetattr(fd_, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

class Tty {
 public:
  Tty(int in, int out) : in_(in), out_(out) {
    if (in_ >= 0 && out_ >= 0) return;
    own_ = open("/dev/tty", O_RDWR | O_CLOEXEC);
    in_ = out_ = own_;
  }
  ~Tty() {
    if (own_ >= 0) close(own_);
  }
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;
  int in() const { return in_; }
  int out() const { return out_; }

 private:
  int in_, out_;
  int own_ = -1;
};

}  // namespace

db::LoginPrompt TerminalLoginPrompt(int input_fd, int output_fd) {
  return [input_fd, output_fd](const std::string& message,
                               const std::vector<db::LoginProfile>& profiles)
             -> std::optional<db::LoginAnswer> {
    Tty tty(input_fd, output_fd);
    if (tty.in() < 0) return std::nullopt;
    if (!message.empty()) {
      std::string shown;
      for (std::string_view line : base::SplitLines(message)) {
        shown.append(line);
        shown += '\n';
      }
      Write(tty.out(), shown);
    }
    LoginAnswer answer;
    Write(tty.out(), "Usuário: ");
    auto user = ReadLine(tty.in());
    if (!user) return std::nullopt;
    answer.user = base::TrimBlanks(*user);
    Write(tty.out(), "Senha: ");
    std::optional<std::string> password;
    {
      EchoOff quiet(tty.in());
      password = ReadLine(tty.in());
    }
    Write(tty.out(), "\n");
    if (!password) return std::nullopt;
    answer.password = FirstCharacters(*password, kPasswordCharacters);
    if (profiles.size() > 1) {
      for (size_t i = 0; i < profiles.size(); ++i)
        Write(tty.out(), "  " + std::to_string(i + 1) + ") " +
                             profiles[i].description + "\n");
      Write(tty.out(), "Perfil: ");
      auto choice = ReadLine(tty.in());
      if (!choice) return std::nullopt;
      const std::string number(base::TrimBlanks(*choice));
      if (const std::optional<int> n = base::ParseInt(number)) {
        if (*n >= 1 && static_cast<size_t>(*n) <= profiles.size())
          answer.profile = profiles[*n - 1].code;
      }
    }
    return answer;
  };
}

}  // namespace varlo::app
