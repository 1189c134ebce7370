/*
 * Moves the read window over the caller's bytes and grows an own block for writing. Reads past the
 * end give zeros and set the error.
 */
#include "engine/core/memory_stream.h"

namespace loomcast {

bool MemoryStream::SeekRead(int64_t offset, SeekOrigin origin) {
  const std::optional<int64_t> target = SeekTarget(offset, origin, TellRead());
  if (!target || *target >= std::ssize(source_)) return false;
  window_ = source_.subspan(static_cast<size_t>(*target));
  overrun_ = 0;
  error_ = false;
  return true;
}

void MemoryStream::ReadBeyondWindow(std::span<uint8_t> buffer) {
  std::ranges::fill(buffer, 0);
  overrun_ += buffer.size();
  error_ = true;
}

bool MemoryStream::SeekWrite(int64_t offset, SeekOrigin origin) {
  const std::optional<int64_t> target = SeekTarget(offset, origin, writePosition_);
  if (target) writePosition_ = *target;
  return target.has_value();
}

bool MemoryStream::Write(std::span<const uint8_t> data) {
  if (data.empty()) return !error_;
  const uint64_t end = writePosition_ + data.size();
  // Resize is called only to grow, since a smaller end would cut off bytes behind an overwrite. As
  // the block never shrinks, a skipped gap is still zero.
  if (!source_.empty() || (end > written_.Size() && !written_.Resize(end))) error_ = true;
  if (error_) return false;
  std::ranges::copy(data, written_.Data() + writePosition_);
  writePosition_ += data.size();
  return true;
}

}  // namespace loomcast
