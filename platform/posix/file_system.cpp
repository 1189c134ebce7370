/*
 * Answers questions about files and folders by converting Windows paths with ToNativePath and
 * asking the system. A path that cannot be converted becomes an empty native path, which the
 * system calls treat as not found. GetAbsolutePath works on text, apart from asking for the
 * current folder; ToNativePath is built on it, so it must not call ToNativePath in turn.
 */
#include "platform/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/code_page.h"
#include "platform/posix/native_path.h"

namespace loomcast {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSeparators = "\\/";

/// Adds the folders and the name of `path` to `parts`, following "." and "..".
void Descend(std::vector<std::string>& parts, std::string_view path) {
  while (!path.empty()) {
    // Without a further separator the index is npos, and the part is the rest of the path.
    const std::string_view part = path.substr(0, FindFirstOf(path, kSeparators));
    path.remove_prefix(std::min(part.size() + 1, path.size()));
    if (part == "..") {
      // At the root there is nothing to leave, so the step up is ignored.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
  }
}

}  // namespace

bool FileExists(std::string_view path) {
  std::error_code error;
  return fs::exists(ToNativePath(path), error);
}

bool IsDirectoryPath(std::string_view path) {
  std::error_code error;
  return fs::is_directory(ToNativePath(path), error);
}

std::optional<std::string> GetTempFolder() {
  std::error_code error;
  const fs::path folder = fs::temp_directory_path(error);
  if (error) return std::nullopt;
  // Appending an empty name adds the final separator.
  return FromNativePath((folder / "").native());
}

std::optional<std::string> GetCurrentFolder() {
  std::error_code error;
  std::string folder = FromNativePath(fs::current_path(error).native());
  // Empty after a failed query, and also when code page 932 cannot express the folder's name.
  if (folder.empty()) return std::nullopt;
  return folder;
}

bool SetCurrentFolder(std::string_view path) { return chdir(ToNativePath(path).c_str()) == 0; }

std::optional<std::string> GetAbsolutePath(std::string_view path) {
  if (path.empty()) return std::nullopt;
  if (path.starts_with("\\\\")) return std::string(path);

  std::string result = "Z:";
  if (FindFirstOf(path, ":") == 1) {
    result = path.substr(0, 2);
    path.remove_prefix(2);
  }

  std::vector<std::string> parts;
  // No leading separator means a relative path, even after a drive as in "Z:save".
  if (FindFirstOf(path, kSeparators) != 0) {
    const std::optional<std::string> current = GetCurrentFolder();
    if (!current) return std::nullopt;
    Descend(parts, current->substr(2));
  }
  Descend(parts, path);

  for (const std::string& part : parts) result.append("\\").append(part);
  // A final separator survives: with the current folder "Z:\game", the path "data\..\save\" gives
  // "Z:\game\save\".
  if (parts.empty() || EndsWithOneOf(path, kSeparators)) result += '\\';
  return result;
}

std::optional<uint32_t> GetDiskFreeBytes(std::string_view folder) {
  std::error_code error;
  const fs::space_info space = fs::space(ToNativePath(folder), error);
  if (error) return std::nullopt;
  return static_cast<uint32_t>(std::min<uint64_t>(space.available, UINT32_MAX));
}

std::vector<std::string> ListFiles(std::string_view folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator entry(ToNativePath(folder), error), end; entry != end;
       entry.increment(error)) {
    std::string name = FromNativePath(entry->path().filename().native());
    // A name that code page 932 cannot express comes back empty and is left out.
    if (!name.empty() && entry->is_regular_file(error)) names.push_back(std::move(name));
  }
  // Folding to upper case sorts an underscore after the letters; lower case would sort it before
  // them.
  std::ranges::sort(names, {}, ToUpper);
  return names;
}

bool CreateFolder(std::string_view path) {
  // mkdir also fails when the folder is there already, which counts as success here.
  return mkdir(ToNativePath(path).c_str(), 0777) == 0 || IsDirectoryPath(path);
}

bool CreateNewPrivateFolder(std::string_view path) {
  // Existence is not looked up afterwards: mkdir checks and creates in one step, so success means
  // that the folder is new.
  return mkdir(ToNativePath(path).c_str(), 0700) == 0;
}

bool RemoveFile(std::string_view path) { return unlink(ToNativePath(path).c_str()) == 0; }

bool RemoveFolder(std::string_view path) { return rmdir(ToNativePath(path).c_str()) == 0; }

}  // namespace loomcast
