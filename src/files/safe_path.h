// The one way a request's text names a file: inside a given folder, as
// Windows would find it (letters compared without regard to case, "\" a
// folder separator like "/"), and never outside that folder.
//
// Pure function of the file system; thread-safe.
#ifndef VARLO_FILES_SAFE_PATH_H_
#define VARLO_FILES_SAFE_PATH_H_

#include <filesystem>
#include <optional>
#include <string_view>

namespace varlo::files {

// The regular file that `relative` names below `folder`, with every symbolic
// link resolved (the path to open), or std::nullopt when there is none.
// Each segment is found with its exact name or, failing that, without
// regard to case; empty and "." segments are skipped. A name that could
// reach outside `folder` is answered as a missing file: one with a ".."
// segment, an absolute name (starting with "/" or "\"), one holding a NUL
// byte, and one whose resolved path (symbolic links followed) lies outside
// `folder` (itself resolved). Directories are not files. Never throws.
std::optional<std::filesystem::path> FileInside(
    const std::filesystem::path& folder, std::string_view relative);

// True when `path`, resolved like `folder`, lies inside `folder` (or is it).
// False when either cannot be resolved. Never throws.
bool IsInsideFolder(const std::filesystem::path& folder,
                    const std::filesystem::path& path);

}  // namespace varlo::files

#endif  // VARLO_FILES_SAFE_PATH_H_
