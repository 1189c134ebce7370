/*
 * Wraps a POSIX file descriptor, kept in handle_ with -1 for closed. Open resolves the Windows
 * path through ToNativePath, Read and Write repeat the system call until the buffer is done or the
 * call stops delivering, and Seek and Length turn failures into an empty result.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/native_path.h"

namespace loomcast {

bool File::Open(std::string_view path, FileAccess access, FileSharing /*sharing*/) {
  Close();
  const int mode = access == FileAccess::Read     ? O_RDONLY
                   : access == FileAccess::Update ? O_RDWR
                                                  : O_RDWR | O_CREAT | O_TRUNC;
  // O_NONBLOCK keeps the opening of a named pipe from waiting for its other end.
  handle_ = open(ToNativePath(path).c_str(), mode | O_CLOEXEC | O_NONBLOCK, 0666);
  struct stat status {};
  // The system opens a folder for reading without error, so it has to be recognised afterwards.
  if (IsOpen() && fstat(static_cast<int>(handle_), &status) == 0 && S_ISDIR(status.st_mode))
    Close();
  return IsOpen();
}

void File::Close() {
  // Marking the handle closed makes a second Close, as from the destructor, do nothing.
  if (IsOpen()) close(static_cast<int>(std::exchange(handle_, kClosed)));
}

size_t File::Read(std::span<uint8_t> buffer) {
  size_t done = 0;
  while (done < buffer.size()) {
    // May deliver less than asked before the end of the file, so a short count does not end the
    // loop.
    const ssize_t count = read(static_cast<int>(handle_), &buffer[done], buffer.size() - done);
    if (count <= 0) break;
    done += count;
  }
  return done;
}

bool File::Write(std::span<const uint8_t> data) {
  while (!data.empty()) {
    const ssize_t count = write(static_cast<int>(handle_), data.data(), data.size());
    if (count <= 0) return false;
    data = data.subspan(count);
  }
  return true;
}

std::optional<int64_t> File::Seek(int64_t offset, SeekOrigin origin) {
  // Indexed by SeekOrigin, so the order must follow its values 0, 1 and 2.
  constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  const off_t position =
      lseek(static_cast<int>(handle_), offset, kWhence[static_cast<int>(origin)]);
  if (position < 0) return std::nullopt;
  return position;
}

std::optional<int64_t> File::Length() const {
  struct stat status {};
  if (fstat(static_cast<int>(handle_), &status) != 0) return std::nullopt;
  return status.st_size;
}

}  // namespace loomcast
