/*
 * Converts UTF-8 to code page 932 by way of UTF-16, with both buffers sized up front. Empty input,
 * or a failed conversion, gives an empty string.
 */
#include "tools/samples/japanese.h"

#include <windows.h>

namespace loomcast::samples {

std::string ToCodePage932(std::string_view utf8) {
  // Neither form is longer than the UTF-8.
  const int room = static_cast<int>(utf8.size());
  std::wstring wide(room, L'\0');
  std::string text(room, '\0');
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), room, wide.data(), room);
  text.resize(
      WideCharToMultiByte(932, 0, wide.data(), length, text.data(), room, nullptr, nullptr));
  return text;
}

}  // namespace loomcast::samples
