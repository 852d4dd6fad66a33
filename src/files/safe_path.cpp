/*
 * Resolves a request's relative name to a real file inside a folder. FileInside walks the name one
 * segment at a time, refuses "..", and looks up each segment without regard to case. It then
 * resolves links and requires a regular file. IsInsideFolder compares resolved paths, so links
 * that lead out are caught.
 */
#include "files/safe_path.h"

#include <string>
#include <system_error>

#include "base/files.h"

namespace varlo::files {
namespace {

namespace fs = std::filesystem;

// Treating "\" as a separator makes "a\b.png" split like "a/b.png".
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool IsInsideFolder(const fs::path& folder, const fs::path& path) {
  std::error_code ec;
  const fs::path base = fs::canonical(folder, ec);
  if (ec) return false;
  const fs::path resolved = fs::canonical(path, ec);
  if (ec) return false;
  const fs::path rel = resolved.lexically_relative(base);
  // For folder "/p", "/p/a.png" gives "a.png" (inside) and "/etc/x" gives "../etc/x" (outside).
  // The folder itself gives "." and counts as inside.
  return !rel.empty() && *rel.begin() != "..";
}

std::optional<fs::path> FileInside(const fs::path& folder,
                                   std::string_view relative) {
  if (relative.empty() || IsSeparator(relative.front()) ||
      relative.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  fs::path current = folder;
  std::size_t start = 0;
  // Using "<=" lets the text after the last separator run as a final segment. For "a/b", start
  // goes 0, 2, then 4, which ends the loop.
  while (start <= relative.size()) {
    std::size_t end = start;
    while (end < relative.size() && !IsSeparator(relative[end])) ++end;
    const std::string_view segment = relative.substr(start, end - start);
    // A ".." is refused before any lookup, even in "a/../b", which would stay inside.
    if (segment == "..") return std::nullopt;
    if (!segment.empty() && segment != ".")
      current = base::FileInFolderNoCase(current, segment);
    start = end + 1;
  }
  std::error_code ec;
  const fs::path resolved = fs::canonical(current, ec);
  if (ec || !fs::is_regular_file(resolved, ec) || ec) return std::nullopt;
  // Catches a symbolic link inside the folder whose target lies outside it.
  if (!IsInsideFolder(folder, resolved)) return std::nullopt;
  return resolved;
}

}  // namespace varlo::files
