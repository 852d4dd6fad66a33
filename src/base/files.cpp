/*
 * Files and folders on top of std::filesystem. Text is written through WriteLines with CR LF after
 * each line and read back through ReadExistingFile, and FindFiles walks folders through FindInto,
 * which filters with MatchesMask and sorts with LessNoCase. ProgramFolder and SetProgramFolder
 * share one override path guarded by one mutex; no other function keeps state. Lookups pass
 * std::error_code, so a missing or unreadable entry gives an empty or absent result, while
 * ReadExistingFile, LoadTextFile and the writers throw std::runtime_error.
 */
#include "base/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "base/text.h"

namespace varlo::base {
namespace {

namespace fs = std::filesystem;

// The whole text is built first and written in one call, so lines "a" and "b" give "a\r\nb\r\n".
// The stream is checked after close so that a failure while flushing also throws.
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
  if (!f) throw std::runtime_error("Arquivo " + file.string() + ": não pôde ser gravado");
}

// Orders by lowercased bytes, then shorter first, then by exact bytes so that names differing only
// in case still get a fixed order: "README" sorts before "Readme" since 'E' is below 'e'.
bool LessNoCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char x = LowerAsciiChar(a[i]), y = LowerAsciiChar(b[i]);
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
  // star keeps the mask position of the last "*" and resume the name position it was tried at; on
  // a mismatch the "*" takes one more character and matching restarts after it. With "ab.txt" and
  // "*.txt" the "*" takes "a", then "ab", and then "." lines up.
  size_t n = 0, m = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() &&
        (mask[m] == '?' || LowerAsciiChar(mask[m]) == LowerAsciiChar(name[n]))) {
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
  // An error opening or reading the folder ends the loop with what was read so far, and no error
  // is raised.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // An entry whose type cannot be read counts as neither file nor folder and is skipped.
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
  // A folder's files come before its subfolders, which are searched in sorted order, giving a
  // depth-first listing.
  for (const std::string& f : files) out->push_back((folder / f).string());
  for (const std::string& d : folders) FindInto(folder / d, mask, true, out);
}

std::mutex& FolderMutex() {
  static std::mutex m;
  return m;
}

fs::path& FolderOverride() {
  static fs::path folder;
  return folder;
}

}  // namespace

// The override is copied out under the lock. Without one, the link /proc/self/exe names the
// running executable; if it cannot be read, the current folder is used.
fs::path ProgramFolder() {
  {
    std::scoped_lock lock(FolderMutex());
    if (!FolderOverride().empty()) return FolderOverride();
  }
  std::error_code ec;
  const auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec);
  return exe.parent_path();
}

void SetProgramFolder(const fs::path& folder) {
  std::error_code ec;
  auto absolute = fs::absolute(folder, ec);
  std::scoped_lock lock(FolderMutex());
  FolderOverride() = ec ? folder : absolute;
}

fs::path AppFilePath(std::string_view name) {
  return ProgramFolder() / fs::path(std::string(name));
}

std::optional<std::string> ReadFileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(bytes).str();
}

std::optional<std::string> ReadExistingFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    const int err = errno;
    std::error_code ec;
    // A file that does not exist counts as missing, whatever errno says; only an existing file
    // that will not open throws.
    if (err == ENOENT || !fs::exists(file, ec)) return std::nullopt;
    throw std::runtime_error("Arquivo " + file.string() + ": não pôde ser lido: " +
                             std::strerror(err));
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw std::runtime_error("Arquivo " + file.string() + ": não pôde ser lido");
  return std::move(bytes).str();
}

void SaveTextToFile(std::string_view text, const fs::path& file) {
  WriteLines(SplitLines(text), file);
}

std::string LoadTextFile(const fs::path& file) {
  const std::optional<std::string> bytes = ReadExistingFile(file);
  if (!bytes) return std::string();
  const std::string& text = *bytes;
  std::string out;
  for (std::string_view line : SplitLines(text)) {
    out.append(line);
    out += "\r\n";
  }
  // Every line got CR LF above, so dropping two characters removes only the final break: lines "a"
  // and "b" give "a\r\nb".
  if (!out.empty()) out.resize(out.size() - 2);
  return out;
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
  // The result comes from is_directory, since create_directories reports false for a folder that
  // already existed.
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
  // A dot at position 0 starts a hidden name, not an extension: "dir/12.png" gives "12", ".bashrc"
  // gives "".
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
  // Of several names equal without regard to case, the smallest in byte order wins, so
  // "SYSTEM.INI" beats "system.ini" whatever order the folder lists them in.
  return folder / *std::min_element(matches.begin(), matches.end());
}

}  // namespace varlo::base
