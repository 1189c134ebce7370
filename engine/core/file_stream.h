// A byte stream over a buffered file. The file is touched only to move whole buffers.
#pragma once

#include <string_view>
#include <vector>

#include "engine/core/byte_stream.h"

namespace loomcast {

class FileStream final : public ByteStream {
 public:
  static constexpr size_t kBufferSize = 65536;

  FileStream() = default;
  explicit FileStream(size_t bufferSize) : buffer_(bufferSize) {}
  /// Closes the file. A writer calls `Close` first, to learn whether everything was written.
  ~FileStream() override { Close(); }

  /// Both close the file that was open before, and start without an error.
  [[nodiscard]] bool OpenRead(std::string_view path, TextEncoding encoding = TextEncoding::Plain,
                              FileSharing sharing = FileSharing::ReadAndWrite);
  [[nodiscard]] bool Create(std::string_view path, FileSharing sharing = FileSharing::ReadAndWrite);
  [[nodiscard]] bool IsOpen() const { return file_.IsOpen(); }

  /// Both write the pending bytes, and say whether the stream is without error.
  bool Flush();
  bool Close();

  int64_t Length() const override;

  /// The target may lie past the end. A seek from the start or from the end clears the error.
  bool SeekRead(int64_t offset, SeekOrigin origin = SeekOrigin::Start) override;
  int64_t TellRead() const override { return filePosition_ - std::ssize(window_); }

  bool SeekWrite(int64_t offset, SeekOrigin origin = SeekOrigin::Start) override;
  int64_t TellWrite() const override { return filePosition_ + static_cast<int64_t>(pending_); }
  bool Write(std::span<const uint8_t> data) override;

 private:
  bool Open(std::string_view path, FileAccess access, FileSharing sharing);
  bool MoveFileTo(int64_t position);
  void ReadBeyondWindow(std::span<uint8_t> buffer) override;

  File file_;
  bool isWriter_ = false;
  int64_t filePosition_ = 0;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kBufferSize);
  size_t filled_ = 0;   ///< Reading: the buffer holds this many bytes from before `filePosition_`.
  size_t pending_ = 0;  ///< Writing: this many bytes of the buffer go to `filePosition_`.
};

}  // namespace loomcast
