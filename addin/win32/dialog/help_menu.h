// The menu of the Help button: documents and web links in the player's folder, and the About box.
#pragma once

#include <windows.h>

namespace loomcast {

/// Shows the menu beside `button`. The user's choice reaches `dialog` as a command.
void ShowHelpMenu(HWND dialog, HWND button);

/// Does nothing for a command that is not on the menu.
void RunHelpCommand(HWND dialog, int command);

}  // namespace loomcast
