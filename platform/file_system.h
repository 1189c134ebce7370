// Questions about files and folders. Paths are Windows paths in code page 932 on every system;
// on Linux the drive Z: is the root folder and names match without regard to case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace loomcast {

/// Whether a file or a folder is at `path`.
[[nodiscard]] bool FileExists(std::string_view path);
[[nodiscard]] bool IsDirectoryPath(std::string_view path);

/// The folder for temporary files, ending in a backslash.
[[nodiscard]] std::optional<std::string> GetTempFolder();
/// The current folder with its drive. Only a root folder ends in a backslash.
[[nodiscard]] std::optional<std::string> GetCurrentFolder();
[[nodiscard]] bool SetCurrentFolder(std::string_view path);

/// `path` with its drive and every folder, and with "." and ".." resolved. It need not exist.
[[nodiscard]] std::optional<std::string> GetAbsolutePath(std::string_view path);

/// The free bytes on the drive that holds `folder`, saturating at 32 bits.
[[nodiscard]] std::optional<uint32_t> GetDiskFreeBytes(std::string_view folder);

/// The names of the files, not the folders, in `folder`, sorted without regard to case.
[[nodiscard]] std::vector<std::string> ListFiles(std::string_view folder);

/// Whether the folder exists afterwards. Its parent must exist already.
[[nodiscard]] bool CreateFolder(std::string_view path);

/// Makes a folder that only this user may enter, failing when anything is at `path` already.
[[nodiscard]] bool CreateNewPrivateFolder(std::string_view path);

bool RemoveFile(std::string_view path);
/// Removes an empty folder.
bool RemoveFolder(std::string_view path);

}  // namespace loomcast
