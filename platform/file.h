// An open file without buffering. Paths are Windows paths in code page 932 on every system.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace loomcast {

enum class FileAccess {
  Read,    ///< An existing file.
  Create,  ///< A new or emptied file, for reading and writing.
  Update,  ///< An existing file, for reading and writing.
};

/// What other programs may do with a file while it is open here. Only Windows enforces it.
enum class FileSharing { ReadAndWrite, Read, None };

enum class SeekOrigin { Start = 0, Current = 1, End = 2 };

class File {
 public:
  File() = default;
  File(File&& other) noexcept : handle_(std::exchange(other.handle_, kClosed)) {}
  File& operator=(File other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~File() { Close(); }

  /// Closes the file that was open before. A folder cannot be opened, nor a device on Windows.
  [[nodiscard]] bool Open(std::string_view path, FileAccess access,
                          FileSharing sharing = FileSharing::ReadAndWrite);
  void Close();
  [[nodiscard]] bool IsOpen() const { return handle_ != kClosed; }

  /// The number of bytes read: fewer than asked at the end of the file or after a failure.
  [[nodiscard]] size_t Read(std::span<uint8_t> buffer);
  /// Whether every byte was written.
  [[nodiscard]] bool Write(std::span<const uint8_t> data);

  /// The new position. Seeking before the start fails; seeking past the end does not.
  [[nodiscard]] std::optional<int64_t> Seek(int64_t offset, SeekOrigin origin = SeekOrigin::Start);
  [[nodiscard]] std::optional<int64_t> Length() const;

 private:
  static constexpr intptr_t kClosed = -1;
  intptr_t handle_ = kClosed;
};

}  // namespace loomcast
