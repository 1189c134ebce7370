#include "addin/win32/module.h"

#include <array>

#include "addin/resources/resource_ids.h"

// The linker puts this symbol at the start of every module.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace loomcast {

HMODULE ThisModule() { return reinterpret_cast<HMODULE>(&__ImageBase); }

std::string LoadText(int id) {
  std::array<char, 1024> text;
  const int length = LoadStringA(ThisModule(), id, text.data(), text.size());
  return {text.data(), static_cast<size_t>(length)};
}

int ShowMessage(HWND owner, int textId, UINT style) {
  return MessageBoxA(owner, LoadText(textId).c_str(), LoadText(IDS_PRODUCT_NAME).c_str(),
                     owner ? style : style | MB_TASKMODAL);
}

}  // namespace loomcast
