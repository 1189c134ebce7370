// A folder of a test's own, removed with everything in it at the end of the scope.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace loomcast {

class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  /// The engine's path of a file in the folder; without a name, the folder with its backslash.
  std::string PathOf(std::string_view name = {}) const { return path_ + std::string(name); }
  /// The same as other programs of this system spell it. For ASCII names.
  std::string NativePathOf(std::string_view name) const { return (native_ / name).string(); }

  /// These return the engine's path.
  std::string Write(std::string_view name, std::span<const uint8_t> bytes) const;
  std::string Write(std::string_view name, std::string_view text) const;
  std::string MakeFolder(std::string_view name) const;

  /// Empty when there is no such file.
  std::vector<uint8_t> Read(std::string_view name) const;

 private:
  std::filesystem::path native_;
  std::string path_;
};

/// Makes a folder the current one for a scope.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const TempFolder& folder);
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;
  ~ScopedCurrentFolder();

 private:
  std::string previous_;
};

}  // namespace loomcast
