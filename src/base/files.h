// Files and folders: the program folder, text files with CR LF lines, whole
// files as bytes, file searches and case-insensitive lookups. Plain
// functions, thread-safe. Paths use "/"; a "\" in a path given by a caller
// is taken as a folder separator too where noted.
#ifndef VARLO_BASE_FILES_H_
#define VARLO_BASE_FILES_H_

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varlo::base {

// The folder of System.ini and of the other files kept beside the program:
// the one set by SetProgramFolder (the --home option), otherwise the folder
// of the running executable.
std::filesystem::path ProgramFolder();
void SetProgramFolder(const std::filesystem::path& folder);

// ProgramFolder() / name.
std::filesystem::path AppFilePath(std::string_view name);

// The bytes of `file` as they are; std::nullopt when it cannot be opened or
// read.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& file);

// The bytes of `file`; std::nullopt when it does not exist. Throws
// std::runtime_error naming the file (and the system's reason) when it
// exists but cannot be read.
std::optional<std::string> ReadExistingFile(const std::filesystem::path& file);

// Writes `text` to `file` as lines ending in CR LF, a line break after the
// last line included (an empty text gives an empty file). Lines of `text` may
// end in CR LF, LF or CR. Throws std::runtime_error naming the file on
// failure.
void SaveTextToFile(std::string_view text, const std::filesystem::path& file);

// The lines of `file` joined with CR LF, without a final line break; the
// empty text when the file does not exist. Throws std::runtime_error when it
// exists but cannot be read.
std::string LoadTextFile(const std::filesystem::path& file);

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

}  // namespace varlo::base

#endif  // VARLO_BASE_FILES_H_
