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
  // One pass over the bytes (a search for either break character per line
  // would test each byte against both in a library call).
  std::string lines;
  lines.reserve(text.size() + 2);
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    lines.append(text.data() + start, i - start);
    lines.append("\r\n");
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) {
    lines.append(text.data() + start, text.size() - start);
    lines.append("\r\n");
  }
  const auto fail = [&file]() {
    throw std::runtime_error("não foi possível gravar " + file.string() + ": " +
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
