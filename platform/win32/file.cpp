/*
 * Implements file access on a Win32 handle that is kept as an integer. Opening first closes
 * whatever was held before. Reads, writes and seeks then share the position of that one handle, so
 * their order matters. Failures come back as false, zero or nothing.
 */
#include "platform/file.h"

#include <windows.h>

#include <string>

namespace loomcast {
namespace {

HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

bool File::Open(std::string_view path, FileAccess access, FileSharing sharing) {
  Close();
  const DWORD rights = access == FileAccess::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  // Create empties a file that exists already; the other kinds of access fail when there is none.
  const DWORD creation = access == FileAccess::Create ? CREATE_ALWAYS : OPEN_EXISTING;
  const DWORD shareMode = sharing == FileSharing::ReadAndWrite ? FILE_SHARE_READ | FILE_SHARE_WRITE
                          : sharing == FileSharing::Read       ? FILE_SHARE_READ
                                                               : 0;
  handle_ =
      reinterpret_cast<intptr_t>(CreateFileA(std::string(path).c_str(), rights, shareMode, nullptr,
                                             creation, FILE_ATTRIBUTE_NORMAL, nullptr));
  // A slide or a scene can name a pipe or a port, and reading one may wait for ever.
  if (IsOpen() && GetFileType(AsHandle(handle_)) != FILE_TYPE_DISK) Close();
  return IsOpen();
}

void File::Close() {
  // The handle is marked closed as it is given up, so a second call does not close it twice.
  if (IsOpen()) CloseHandle(AsHandle(std::exchange(handle_, kClosed)));
}

size_t File::Read(std::span<uint8_t> buffer) {
  DWORD count = 0;
  const auto wanted = static_cast<DWORD>(buffer.size());
  // Zero can mean a failed read as well as the end of the file.
  return ReadFile(AsHandle(handle_), buffer.data(), wanted, &count, nullptr) ? count : 0;
}

bool File::Write(std::span<const uint8_t> data) {
  DWORD count = 0;
  const auto wanted = static_cast<DWORD>(data.size());
  // A partial write counts as a failure, though the bytes that did go out stay written.
  return data.empty() || (WriteFile(AsHandle(handle_), data.data(), wanted, &count, nullptr) &&
                          count == data.size());
}

std::optional<int64_t> File::Seek(int64_t offset, SeekOrigin origin) {
  // Indexed by the value of SeekOrigin, so its enumerators must keep the order start, current,
  // end.
  constexpr DWORD kMethod[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  LARGE_INTEGER position;
  if (!SetFilePointerEx(AsHandle(handle_), {.QuadPart = offset}, &position,
                        kMethod[static_cast<int>(origin)])) {
    return std::nullopt;
  }
  return position.QuadPart;
}

std::optional<int64_t> File::Length() const {
  LARGE_INTEGER length;
  if (!GetFileSizeEx(AsHandle(handle_), &length)) return std::nullopt;
  return length.QuadPart;
}

}  // namespace loomcast
