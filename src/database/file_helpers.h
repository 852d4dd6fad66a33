// Text files, folders, opening files with the desktop's default program, and
// the host's addresses. Plain functions, thread-safe. Paths use "/"; a "\" in
// a path given by the design's callers is taken as a folder separator too
// where noted.
#ifndef VARLO_DATABASE_FILE_HELPERS_H_
#define VARLO_DATABASE_FILE_HELPERS_H_

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varlo::db {

// Writes `text` to `file` as lines ending in CR LF, a line break after the
// last line included (an empty text gives an empty file). Lines of `text` may
// end in CR LF, LF or CR. Throws std::runtime_error naming the file on
// failure.
void SaveTextToFile(std::string_view text, const std::filesystem::path& file);

// The lines of `file` joined with CR LF, without a final line break; the
// empty text when the file does not exist. Throws std::runtime_error when it
// exists but cannot be read.
std::string LoadTextFile(const std::filesystem::path& file);

// What OpenWithShell did.
struct ShellOpenResult {
  // True when the desktop's opener (xdg-open) was started.
  bool launched = false;
  // The file, folder or address that was to be opened, for the console to
  // show when nothing was launched.
  std::string target;
};

// Opens a file, folder or address with the desktop's default program. This
// happens only in a graphical session (DISPLAY or WAYLAND_DISPLAY set):
// xdg-open is started with the target as its one argument (no shell is
// involved), and its failure is logged later, when it ends. Otherwise the
// target is named in the log and returned for the console. A local target
// that does not exist logs "O arquivo especificado não foi encontrado." (or,
// when its folder is missing too, "O caminho especificado não foi
// encontrado.") and opens nothing. Never throws.
ShellOpenResult OpenWithShell(const std::string& target);

// Writes `text` to "texto.txt" in the current folder (a text that ends with
// a line break gets an empty last line) and opens it with OpenWithShell.
// Throws std::runtime_error when the file cannot be written.
ShellOpenResult ShowTextFile(std::string_view text);

// The full paths of the regular files of `folder` whose names match `mask`
// ("*" any run of characters, "?" one character, compared without regard to
// case; "*.*" matches every name), in name order without regard to case as
// Windows lists them; with `recursive`, followed by the same search in each
// subfolder, depth first (symbolic links to folders are not followed).
// `folder` may end with "/" or "\" or not. An unreadable or missing folder
// gives no entries.
std::vector<std::string> FindFiles(const std::filesystem::path& folder,
                                   std::string_view mask, bool recursive);

// Creates `folder` and its missing parents. True when it exists afterwards;
// false on any error.
bool ForceFolder(const std::filesystem::path& folder);

// The file's last modification time; std::nullopt when the file does not
// exist or its time cannot be read.
std::optional<std::chrono::system_clock::time_point> FileDateTime(
    const std::filesystem::path& file);

// The file's size in bytes; std::nullopt when no regular file is there.
std::optional<std::int64_t> FileSize64(const std::filesystem::path& file);

// The file name of `path` (after its last "/" or "\") up to, not including,
// its last "."; the empty text when the name holds no "." after its first
// character ("12.png" gives "12", "LEIAME" and ".bashrc" give "").
std::string FileNameWithoutExt(std::string_view path);

// The file called `name` in `folder`: the exact name when it exists,
// otherwise the first entry whose name equals it without regard to case
// (as Windows finds it), otherwise folder / name.
std::filesystem::path FileInFolderNoCase(const std::filesystem::path& folder,
                                         std::string_view name);

// The host's IPv4 addresses in dotted form, in the order the name service
// lists them for the host's own name, without repeats; empty when the name
// cannot be resolved.
std::vector<std::string> LocalIPList();

}  // namespace varlo::db

#endif  // VARLO_DATABASE_FILE_HELPERS_H_
