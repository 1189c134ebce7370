/*
 * Keeps its own size and position while reading, so that a read can be refused without touching
 * the file; while writing, it asks the file for both.
 */
#include "engine/image/format/image_stream.h"

#include <algorithm>

namespace loomcast {
namespace {

constexpr size_t kBufferSize = 65536;

}  // namespace

bool ImageStream::Open(std::string_view fileName, OpenMode mode, FileSharing sharing) {
  file_.emplace(kBufferSize);
  const bool opened = mode == OpenMode::Read
                          ? file_->OpenRead(fileName, TextEncoding::Plain, sharing)
                          : file_->Create(fileName, sharing);
  if (!opened) {
    file_.reset();
    return false;
  }
  mode_ = mode;
  seekFailed_ = false;
  // Taken once; reads are held to this size until the next `Open`.
  size_ = file_->Length();
  position_ = 0;
  return true;
}

bool ImageStream::Close() {
  // The file is closed before `seekFailed_` is tested, so an earlier failure does not keep it
  // open. Closing twice is harmless and reports success.
  const bool complete = !file_ || mode_ == OpenMode::Read || (file_->Close() && !seekFailed_);
  file_.reset();
  return complete;
}

void ImageStream::Seek(int64_t position) {
  if (position == Position()) return;
  if (mode_ == OpenMode::Write) {
    if (!file_->SeekWrite(position)) seekFailed_ = true;
  } else {
    // Parking at the end is what makes the next non-empty read fail.
    position_ = position <= size_ && file_->SeekRead(position) ? position : size_;
  }
}

size_t ImageStream::ReadUpTo(std::span<uint8_t> buffer) {
  const auto count = static_cast<size_t>(std::min<int64_t>(std::ssize(buffer), size_ - position_));
  return Read(buffer.first(count)) ? count : 0;
}

bool ImageStream::ReadsAs(std::string_view text) {
  // Consumes the bytes it compares, up to and including the first mismatch.
  return std::ranges::all_of(AsBytes(text), [this](uint8_t byte) { return ReadByte() == byte; });
}

void ImageStream::WriteZeros(size_t count) {
  for (; count > 0; --count) WriteByte(0);
}

}  // namespace loomcast
