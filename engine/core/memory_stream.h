// A byte stream that reads a caller's bytes, or writes into a block of its own.
#pragma once

#include "engine/core/byte_stream.h"
#include "engine/core/memory_block.h"

namespace loomcast {

class MemoryStream final : public ByteStream {
 public:
  /// A writer.
  MemoryStream() = default;
  /// A reader. The caller keeps `bytes` alive.
  explicit MemoryStream(std::span<const uint8_t> bytes) : source_(bytes) { window_ = bytes; }

  int64_t Length() const override { return source_.size() + written_.Size(); }

  /// The target must be a byte of the block, so a seek to exactly the end fails. A seek that
  /// succeeds clears the error.
  bool SeekRead(int64_t offset, SeekOrigin origin = SeekOrigin::Start) override;
  int64_t TellRead() const override { return source_.size() - window_.size() + overrun_; }

  /// Bytes that a seek past the end steps over become zeros.
  bool SeekWrite(int64_t offset, SeekOrigin origin = SeekOrigin::Start) override;
  int64_t TellWrite() const override { return writePosition_; }
  bool Write(std::span<const uint8_t> data) override;

  /// Valid until the next write.
  std::span<const uint8_t> WrittenBytes() const { return written_.Bytes(); }

 private:
  static constexpr size_t kReserveStep = 64 * 1024;

  void ReadBeyondWindow(std::span<uint8_t> buffer) override;

  std::span<const uint8_t> source_;
  int64_t overrun_ = 0;  ///< How far reading has gone past the end.
  ReservedBlock written_{kReserveStep};
  int64_t writePosition_ = 0;
};

}  // namespace loomcast
