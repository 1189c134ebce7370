// The file behind a picture file object. Unlike a plain `FileStream`, a read that the file is too
// short for fails on the spot and leaves no error behind, which suits decoders that jump about and
// look ahead. Numbers are written little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "engine/core/file_stream.h"
#include "engine/image/image_file.h"

namespace loomcast {

/// Everything but `Open` and `Close` needs an open stream.
class ImageStream {
 public:
  [[nodiscard]] bool Open(std::string_view fileName, OpenMode mode, FileSharing sharing);
  /// False when not all that was written reached the file.
  bool Close();

  int64_t Size() const { return mode_ == OpenMode::Read ? size_ : file_->Length(); }
  int64_t Position() const { return mode_ == OpenMode::Read ? position_ : file_->TellWrite(); }
  /// A position outside the file makes the next read fail.
  void Seek(int64_t position);
  void Skip(int64_t count) { Seek(Position() + count); }

  /// Fills all of `buffer`, or fails.
  [[nodiscard]] bool Read(std::span<uint8_t> buffer) {
    if (std::ssize(buffer) > size_ - position_) return false;
    position_ += std::ssize(buffer);
    return file_->Read(buffer);
  }
  [[nodiscard]] std::optional<uint8_t> ReadByte() {
    if (position_ >= size_ || file_->Error()) return std::nullopt;
    ++position_;
    return file_->ReadByte();
  }
  /// Fills as much of `buffer` as the file has left, and says how much that was.
  [[nodiscard]] size_t ReadUpTo(std::span<uint8_t> buffer);
  /// Reading ahead no further than this keeps a later step back from going to the file.
  size_t Buffered() const { return file_->Buffered(); }
  /// Whether the next bytes spell `text`.
  [[nodiscard]] bool ReadsAs(std::string_view text);

  // A failed write shows in `HasFailed` or, as writes are buffered, only after `Flush` or in
  // `Close`.

  void Write(std::span<const uint8_t> bytes) { file_->Write(bytes); }
  void WriteBytes(std::initializer_list<uint8_t> bytes) { Write({bytes.begin(), bytes.size()}); }
  void WriteText(std::string_view text) { Write(AsBytes(text)); }
  void WriteByte(uint8_t value) { file_->WriteByte(value); }
  void WriteUInt16(int64_t value) { file_->WriteUInt16(static_cast<uint16_t>(value)); }
  void WriteUInt32(int64_t value) { file_->WriteUInt32(static_cast<uint32_t>(value)); }
  void WriteZeros(size_t count);
  void Flush() { file_->Flush(); }
  bool HasFailed() const { return seekFailed_ || file_->Error(); }

 private:
  std::optional<FileStream> file_;  ///< Absent while closed, and its buffer with it.
  OpenMode mode_ = OpenMode::Read;
  bool seekFailed_ = false;
  // Only when reading. Always `position_ <= size_`.
  int64_t size_ = 0;
  int64_t position_ = 0;
};

}  // namespace loomcast
