#include "command/pack_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "encoding/pack_mask.h"

namespace varlo::command {

void WriteTraceLines(const std::filesystem::path& file, std::string_view text) {
  std::string lines;
  lines.reserve(text.size() + 2);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t brk = text.find_first_of("\r\n", start);
    if (brk == std::string_view::npos) {
      lines.append(text.substr(start));
      lines.append("\r\n");
      break;
    }
    lines.append(text.substr(start, brk - start));
    lines.append("\r\n");
    start = brk + 1;
    if (text[brk] == '\r' && start < text.size() && text[start] == '\n') {
      ++start;
    }
  }
  const auto fail = [&file]() {
    throw std::runtime_error("cannot write " + file.string() + ": " +
                             std::strerror(errno));
  };
  // The file is overwritten in place and then cut to its new length: a file
  // emptied first (O_TRUNC) and written again makes ext4 push it to disk on
  // close, a few milliseconds per request for a trace nobody waits for.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) fail();
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  for (std::size_t written = 0; written < lines.size();) {
    const ssize_t n =
        ::pwrite(fd, lines.data() + written, lines.size() - written,
                 static_cast<off_t>(written));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail();
    }
    written += static_cast<std::size_t>(n);
  }
  if (::ftruncate(fd, static_cast<off_t>(lines.size())) != 0) fail();
}

void WritePackTrace(std::string_view text, const std::filesystem::path& file) {
  WriteTraceLines(file, encoding::MaskPackSecrets(text));
}

}  // namespace varlo::command
