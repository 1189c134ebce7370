// The DLL itself, and the texts among its resources.
#pragma once

#include <windows.h>

#include <string>

namespace loomcast {

/// The module that this code is linked into.
HMODULE ThisModule();

/// Empty when there is no such text.
[[nodiscard]] std::string LoadText(int id);

/// Shows a text in a message box with the product's name, and returns the button that was pressed.
int ShowMessage(HWND owner, int textId, UINT style = MB_OK | MB_ICONEXCLAMATION);

}  // namespace loomcast
