/*
 * Buffers a file for either reading or writing. When reading, `buffer_` holds the `filled_` bytes
 * that end at `filePosition_`, and `window_` is their unread tail; when writing, it holds
 * `pending_` bytes that belong at `filePosition_`. Whatever moves the file position has to keep
 * these in step, so seeks flush or drop the buffer first.
 */
#include "engine/core/file_stream.h"

namespace loomcast {

bool FileStream::OpenRead(std::string_view path, TextEncoding encoding, FileSharing sharing) {
  SetTextEncoding(encoding);
  return Open(path, FileAccess::Read, sharing);
}

bool FileStream::Create(std::string_view path, FileSharing sharing) {
  return Open(path, FileAccess::Create, sharing);
}

bool FileStream::Open(std::string_view path, FileAccess access, FileSharing sharing) {
  Close();
  // Cleared after `Close`, whose flush may raise it for the previous file. To learn of that
  // failure, call `Close` before opening again.
  error_ = false;
  isWriter_ = file_.Open(path, access, sharing) && access == FileAccess::Create;
  return IsOpen();
}

bool FileStream::Flush() {
  // The count is reset before the write, so bytes that fail are dropped and not tried again.
  const size_t count = std::exchange(pending_, 0);
  if (!file_.Write(std::span(buffer_).first(count))) error_ = true;
  filePosition_ += count;
  return !error_;
}

bool FileStream::Close() {
  Flush();
  file_.Close();
  isWriter_ = false;
  filePosition_ = 0;
  filled_ = 0;
  window_ = {};
  return !error_;
}

int64_t FileStream::Length() const {
  // Pending bytes are not in the file yet, but after a seek back the file may still reach further
  // than they do, hence the larger of the two.
  return std::max(file_.Length().value_or(0), pending_ != 0 ? TellWrite() : 0);
}

bool FileStream::MoveFileTo(int64_t position) {
  if (!file_.Seek(position)) return false;
  filePosition_ = position;
  filled_ = 0;
  window_ = {};
  return true;
}

bool FileStream::SeekRead(int64_t offset, SeekOrigin origin) {
  const std::optional<int64_t> target = SeekTarget(offset, origin, TellRead());
  if (!target || !IsOpen() || isWriter_) return false;

  // With 1000 bytes filled and the file at 1000, a seek to 900 gives 100, and the last 100
  // buffered bytes become the window without touching the file.
  const int64_t back = filePosition_ - *target;
  if (back > 0 && back <= static_cast<int64_t>(filled_)) {
    window_ = std::span(buffer_).first(filled_).last(static_cast<size_t>(back));
  } else if (!MoveFileTo(*target)) {
    return false;
  }
  if (origin != SeekOrigin::Current) error_ = false;
  return true;
}

void FileStream::ReadBeyondWindow(std::span<uint8_t> buffer) {
  // A large read goes straight to its destination; a small one refills the buffer.
  size_t delivered = 0;
  filled_ = 0;
  if (!isWriter_ && buffer.size() >= buffer_.size()) {
    delivered = file_.Read(buffer);
  } else if (!isWriter_) {
    filled_ = file_.Read(buffer_);
    delivered = std::min(filled_, buffer.size());
    std::copy_n(buffer_.data(), delivered, buffer.data());
    window_ = std::span(buffer_).subspan(delivered, filled_ - delivered);
  }
  // After a refill of 1000 bytes for a read of 4, the window keeps 996 and the position moves by 4
  // + 996 = 1000.
  filePosition_ += buffer.size() + window_.size();

  if (delivered < buffer.size()) {
    // The position has run on past the end, where the buffer says nothing.
    std::ranges::fill(buffer.subspan(delivered), 0);
    filled_ = 0;
    error_ = true;
  }
}

bool FileStream::SeekWrite(int64_t offset, SeekOrigin origin) {
  // Pending bytes belong at the old position, so they must go out before the move.
  if (!isWriter_ || !Flush()) return false;
  const std::optional<int64_t> target = SeekTarget(offset, origin, filePosition_);
  return target && MoveFileTo(*target);
}

bool FileStream::Write(std::span<const uint8_t> data) {
  if (!isWriter_) error_ = true;
  while (!data.empty() && !error_) {
    // A full buffer is written only when more data comes, so a failed write may first show in
    // `Flush` or `Close`.
    if (pending_ == buffer_.size() && !Flush()) break;
    const size_t count = std::min(buffer_.size() - pending_, data.size());
    std::copy_n(data.data(), count, buffer_.data() + pending_);
    pending_ += count;
    data = data.subspan(count);
  }
  return !error_;
}

}  // namespace loomcast
