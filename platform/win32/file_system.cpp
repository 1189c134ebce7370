/*
 * Wraps the ANSI file-system calls of Windows. Paths arrive as views and are copied into strings,
 * because the system needs a terminating zero. Failed queries give an empty optional, an empty
 * list or false. The code holds no state of its own, but the current folder it sets belongs to the
 * whole process.
 */
#include "platform/file_system.h"

#include <windows.h>

#include <algorithm>
#include <memory>

#include "platform/code_page.h"

namespace loomcast {
namespace {

/// Calls a system function that fills a path buffer and returns the length it needs.
template <typename Query>
std::optional<std::string> QueryPath(Query query) {
  char buffer[MAX_PATH + 1];
  const DWORD length = query(DWORD{sizeof buffer}, buffer);
  // On success the system leaves the terminating zero out of the length; when the buffer is too
  // small it returns the size needed instead. So 260 characters still fit in these 261 bytes, and
  // 261 or more means failure.
  if (length == 0 || length >= sizeof buffer) return std::nullopt;
  return std::string(buffer);
}

DWORD AttributesOf(std::string_view path) { return GetFileAttributesA(std::string(path).c_str()); }

}  // namespace

bool FileExists(std::string_view path) { return AttributesOf(path) != INVALID_FILE_ATTRIBUTES; }

bool IsDirectoryPath(std::string_view path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<std::string> GetTempFolder() { return QueryPath(GetTempPathA); }

std::optional<std::string> GetCurrentFolder() { return QueryPath(GetCurrentDirectoryA); }

bool SetCurrentFolder(std::string_view path) {
  return SetCurrentDirectoryA(std::string(path).c_str());
}

std::optional<std::string> GetAbsolutePath(std::string_view path) {
  return QueryPath([&](DWORD size, char* buffer) {
    return GetFullPathNameA(std::string(path).c_str(), size, buffer, nullptr);
  });
}

std::optional<uint32_t> GetDiskFreeBytes(std::string_view folder) {
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExA(std::string(folder).c_str(), &available, nullptr, nullptr)) {
    return std::nullopt;
  }
  // Capped, not truncated: 5 GiB free is reported as 4294967295, where a plain cast would give 1
  // GiB.
  return static_cast<uint32_t>(std::min<uint64_t>(available.QuadPart, UINT32_MAX));
}

std::vector<std::string> ListFiles(std::string_view folder) {
  // An empty name would turn into "\*" below and list the root of the current drive.
  if (folder.empty()) return {};
  const std::string pattern = std::string(folder) + (EndsWithOneOf(folder, "\\/") ? "*" : "\\*");
  WIN32_FIND_DATAA entry;
  const HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return {};
  const std::unique_ptr<void, decltype(&FindClose)> closer(search, FindClose);

  std::vector<std::string> names;
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      names.emplace_back(entry.cFileName);
  } while (FindNextFileA(search, &entry));
  // The system's own order depends on the file system, so the names are sorted here, as if in
  // upper case.
  std::ranges::sort(names, {}, ToUpper);
  return names;
}

bool CreateFolder(std::string_view path) {
  // A folder that is there already counts as success; a file of that name does not.
  return CreateDirectoryA(std::string(path).c_str(), nullptr) || IsDirectoryPath(path);
}

// The temporary folder lies in the user's profile, which other users cannot enter; a new folder
// inherits that. CreateDirectoryA fails when anything is there already.
bool CreateNewPrivateFolder(std::string_view path) {
  return CreateDirectoryA(std::string(path).c_str(), nullptr);
}

bool RemoveFile(std::string_view path) { return DeleteFileA(std::string(path).c_str()); }

bool RemoveFolder(std::string_view path) { return RemoveDirectoryA(std::string(path).c_str()); }

}  // namespace loomcast
