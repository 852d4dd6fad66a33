// A stand-in for the program's new image in the restart tests: it writes
// what it received into the folder named by --home (its process id, command
// line, environment, open descriptors and the password read from
// --password-fd) and ends with status 0.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The descriptors open now, listing's own excluded, one per line.
std::string OpenDescriptors() {
  std::vector<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return "?";
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const int fd = std::atoi(e->d_name);
    if (fd != dirfd(dir)) fds.push_back(fd);
  }
  closedir(dir);
  std::sort(fds.begin(), fds.end());
  std::string out;
  for (int fd : fds) out += std::to_string(fd) + "\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string home;
  int password_fd = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--home" && i + 1 < argc) home = argv[i + 1];
    if (arg.rfind("--password-fd=", 0) == 0)
      password_fd = std::atoi(arg.c_str() + 14);
  }
  if (home.empty()) return 2;
  const auto save = [&home](const std::string& name, const std::string& text) {
    std::ofstream(home + "/" + name, std::ios::binary) << text;
  };
  // Read before anything else is opened: the listing is what came in.
  save("fds", OpenDescriptors());
  save("pid", std::to_string(getpid()));
  save("cmdline", FileBytes("/proc/self/cmdline"));
  save("environ", FileBytes("/proc/self/environ"));
  std::string password;
  char buffer[256];
  ssize_t n;
  while (password_fd >= 0 && (n = read(password_fd, buffer, sizeof buffer)) > 0)
    password.append(buffer, static_cast<std::size_t>(n));
  save("password", password);
  save("password_fd", std::to_string(password_fd));
  return 0;
}
