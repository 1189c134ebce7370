/*
 * Converts between UTF-16 and UTF-8 by allocating for the worst case and then shrinking to the
 * length written.
 */
#include "tools/host/win32/utf8.h"

#include <windows.h>

namespace loomcast::host {

std::string ToUtf8(std::wstring_view text) {
  // One unit takes at most three bytes; a surrogate pair takes four for its two.
  std::string result(3 * text.size(), '\0');
  result.resize(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    result.data(), static_cast<int>(result.size()), nullptr,
                                    nullptr));
  return result;
}

std::wstring ToUtf16(std::string_view text) {
  const int size = static_cast<int>(text.size());
  std::wstring result(size, L'\0');
  result.resize(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, result.data(), size));
  return result;
}

}  // namespace loomcast::host
