#include "database/file_helpers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base/log.h"
#include "database/funcoes2.h"

extern char** environ;

namespace varlo::db {
namespace {

namespace fs = std::filesystem;

// Texts of the desktop opener's failures, as the operator knows them.
constexpr char kFileNotFound[] = "O arquivo especificado não foi encontrado.";
constexpr char kPathNotFound[] = "O caminho especificado não foi encontrado.";
constexpr char kAccessDenied[] =
    "O sistema operacional não permitiu o acesso ao arquivo.";
constexpr char kOutOfMemory[] =
    "Não foi possivel reservar memória para a conclusão do processo..";
constexpr char kNoAssociation[] =
    "A associação com o tipo de arquivo é incompleta ou inválida.";

void WriteLines(const std::vector<std::string_view>& lines,
                const fs::path& file) {
  std::string out;
  for (std::string_view line : lines) {
    out.append(line);
    out += "\r\n";
  }
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  f.write(out.data(), static_cast<std::streamsize>(out.size()));
  f.close();
  if (!f) throw std::runtime_error("cannot write " + file.string());
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

bool LessNoCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char x = LowerAscii(a[i]), y = LowerAscii(b[i]);
    if (x != y)
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// Wildcard match of a file name, "*" and "?", letters a to z without regard
// to case.
bool MatchesMask(std::string_view name, std::string_view mask) {
  if (mask == "*.*" || mask == "*") return true;
  size_t n = 0, m = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() &&
        (mask[m] == '?' || LowerAscii(mask[m]) == LowerAscii(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

void FindInto(const fs::path& folder, std::string_view mask, bool recursive,
              std::vector<std::string>* out) {
  std::vector<std::string> files, folders;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code type_ec;
    if (it->is_regular_file(type_ec)) {
      if (MatchesMask(name, mask)) files.push_back(name);
    } else if (recursive && it->is_directory(type_ec) &&
               !it->is_symlink(type_ec)) {
      folders.push_back(name);
    }
  }
  std::sort(files.begin(), files.end(), LessNoCase);
  std::sort(folders.begin(), folders.end(), LessNoCase);
  for (const std::string& f : files) out->push_back((folder / f).string());
  for (const std::string& d : folders) FindInto(folder / d, mask, true, out);
}

bool IsAddress(const std::string& target) {
  return target.find("://") != std::string::npos ||
         target.rfind("mailto:", 0) == 0;
}

bool GraphicalSession() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

const char* SpawnErrorText(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
      return kAccessDenied;
    case ENOMEM:
    case EAGAIN:
      return kOutOfMemory;
    default:
      return kNoAssociation;
  }
}

// xdg-open's exit status: 2 the file does not exist, 3 no program found,
// 4 the program failed.
void ReportOpenerExit(pid_t pid, std::string target) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  const bool missing = WIFEXITED(status) && WEXITSTATUS(status) == 2;
  LogLine(missing ? kFileNotFound : kNoAssociation);
  LogLine("xdg-open " + target);
}

}  // namespace

void SaveTextToFile(std::string_view text, const fs::path& file) {
  WriteLines(SplitLines(text), file);
}

std::string LoadTextFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return std::string();
    throw std::runtime_error("cannot read " + file.string() + ": " +
                             std::strerror(errno));
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  std::string out;
  for (std::string_view line : SplitLines(text)) {
    out.append(line);
    out += "\r\n";
  }
  if (!out.empty()) out.resize(out.size() - 2);
  return out;
}

ShellOpenResult OpenWithShell(const std::string& target) {
  ShellOpenResult result{false, target};
  std::string argument = target;
  if (!IsAddress(target)) {
    std::error_code ec;
    const fs::path path = fs::absolute(target, ec);
    if (ec || !fs::exists(path, ec)) {
      const fs::path parent = path.parent_path();
      LogLine(!parent.empty() && fs::is_directory(parent, ec) ? kFileNotFound
                                                              : kPathNotFound);
      LogLine(target);
      return result;
    }
    // Absolute, so the opener never reads a name that starts with "-" as an
    // option of its own.
    argument = path.string();
    result.target = argument;
  }
  if (!GraphicalSession()) {
    LogLine("Abrir: " + result.target);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char opener[] = "xdg-open";
  char* argv[] = {opener, argument.data(), nullptr};
  pid_t pid = 0;
  const int err = posix_spawnp(&pid, opener, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) {
    LogLine(SpawnErrorText(err));
    LogLine("xdg-open " + argument);
    return result;
  }
  result.launched = true;
  // The opener may take its time; its outcome is reported when it ends.
  std::thread(ReportOpenerExit, pid, argument).detach();
  return result;
}

ShellOpenResult ShowTextFile(std::string_view text) {
  std::error_code ec;
  const fs::path file = fs::current_path(ec) / "texto.txt";
  std::vector<std::string_view> lines = SplitLines(text);
  if (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    lines.emplace_back();
  WriteLines(lines, file);
  return OpenWithShell(file.string());
}

std::vector<std::string> FindFiles(const fs::path& folder,
                                   std::string_view mask, bool recursive) {
  std::string f = folder.string();
  while (f.size() > 1 && f.back() == '\\') f.pop_back();
  std::vector<std::string> out;
  FindInto(fs::path(f), mask, recursive, &out);
  return out;
}

bool ForceFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  return fs::is_directory(folder, ec);
}

std::optional<std::chrono::system_clock::time_point> FileDateTime(
    const fs::path& file) {
  std::error_code ec;
  const auto t = fs::last_write_time(file, ec);
  if (ec) return std::nullopt;
  return std::chrono::file_clock::to_sys(t);
}

std::optional<std::int64_t> FileSize64(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  const auto size = fs::file_size(file, ec);
  if (ec) return std::nullopt;
  return static_cast<std::int64_t>(size);
}

std::string FileNameWithoutExt(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string_view name =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string();
  return std::string(name.substr(0, dot));
}

fs::path FileInFolderNoCase(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  const fs::path exact = folder / fs::path(std::string(name));
  if (fs::exists(exact, ec)) return exact;
  std::vector<std::string> matches;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (SameTextNoCase(entry, name)) matches.push_back(entry);
  }
  if (matches.empty()) return exact;
  return folder / *std::min_element(matches.begin(), matches.end());
}

std::vector<std::string> LocalIPList() {
  std::vector<std::string> out;
  char host[64] = {};
  if (gethostname(host, sizeof host - 1) != 0) return out;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &list) != 0) return out;
  for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
    char text[INET_ADDRSTRLEN] = {};
    const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) == nullptr)
      continue;
    if (std::find(out.begin(), out.end(), text) == out.end())
      out.emplace_back(text);
  }
  freeaddrinfo(list);
  return out;
}

}  // namespace varlo::db
