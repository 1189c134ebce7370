/*
 * Shows the Help button's popup menu and carries out its commands. `ShowHelpMenu` does not learn
 * what was chosen: Windows sends the choice to the dialog as WM_COMMAND, and the dialog has to
 * pass it to `RunHelpCommand`. That function looks for the command among the web links first, then
 * tries the help document and the About box. Links and documents are opened by the shell, from the
 * player's folder.
 */
#include "addin/win32/dialog/help_menu.h"

#include <algorithm>
#include <string>

#include "addin/resources/resource_ids.h"
#include "addin/win32/dialog/dialog.h"
#include "addin/win32/dib_bitmap.h"
#include "addin/win32/module.h"
#include "addin/win32/player.h"
#include "addin/win32/registry.h"
#include "addin/win32/thread_environment.h"
#include "engine/core/path.h"

namespace loomcast {
namespace {

struct WebLink {
  int command;
  const char* shortcut;
};

constexpr WebLink kWebLinks[] = {
    {IDM_SUPPORT, "Support.url"},       {IDM_UPDATE, "Update.url"},
    {IDM_FREEWARE, "Free.url"},         {IDM_MORE_EFFECTS, "Buy.url"},
    {IDM_PRODUCTS, "Products.url"},     {IDM_CONTACT, "Contact.url"},
    {IDM_FEEDBACK, "Feedback.url"},     {IDM_NEWS, "Register.url"},
    {IDM_PRODUCT_HOME, "LoomHome.url"}, {IDM_MAKER_HOME, "Tavim.url"},
};

class AboutDialog final : public Dialog {
 public:
  AboutDialog() : Dialog(IDD_ABOUT) {}

 private:
  void OnInitDialog() override {
    // The hidden control only marks where `OnPaint` puts the banner; its bounds can still be read.
    Item(IDC_BANNER_PLACE).Hide();
    CentreOnScreen();
  }

  void OnPaint(HDC dc) override {
    DibBitmap banner;
    if (!banner.LoadFromResource(ThisModule(), IDB_ABOUT)) return;
    const RECT place = Item(IDC_BANNER_PLACE).Bounds();
    IntersectClipRect(dc, place.left, place.top, place.right, place.bottom);
    banner.Draw(dc, {place.left, place.top});
  }
};

/// Whether the shell opened the file. A name with a folder of its own is taken as it is.
bool OpenPlayerFolderFile(HWND dialog, const std::string& name) {
  const ScopedEnvironment environment;
  const std::string folder = GetAppFolder(kPlayerProgram).value_or("");
  // The two are joined without a separator, so the folder has to end in one.
  const std::string path = FolderOf(name).empty() ? folder + name : name;
  const HINSTANCE result =
      ShellExecuteA(dialog, "open", path.c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL);
  constexpr INT_PTR kLastShellError = 32;
  // ShellExecuteA returns no real handle: values up to 32 are error codes, and larger ones mean
  // success.
  return reinterpret_cast<INT_PTR>(result) > kLastShellError;
}

void FollowWebLink(HWND dialog, const WebLink& link) {
  if (link.command == IDM_MORE_EFFECTS &&
      ShowMessage(dialog, IDS_DOWNLOAD_QUESTION, MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return;
  }
  if (!OpenPlayerFolderFile(dialog, link.shortcut)) ShowMessage(dialog, IDS_LINK_FAILED);
}

}  // namespace

void ShowHelpMenu(HWND dialog, HWND button) {
  const HMENU menu = LoadMenuA(ThisModule(), MAKEINTRESOURCEA(IDR_HELP_MENU));
  if (!menu) return;
  RECT place{};
  GetWindowRect(button, &place);
  // TPM_RETURNCMD is not set, so the choice arrives as a message. The popup is the first entry of
  // the loaded menu, and destroying that menu destroys the popup too.
  TrackPopupMenu(GetSubMenu(menu, 0), TPM_LEFTALIGN | TPM_RIGHTBUTTON, place.right + 1, place.top,
                 0, dialog, nullptr);
  DestroyMenu(menu);
}

void RunHelpCommand(HWND dialog, int command) {
  const auto* link = std::ranges::find(kWebLinks, command, &WebLink::command);
  if (link != std::end(kWebLinks)) {
    FollowWebLink(dialog, *link);
  } else if (command == IDM_HELP) {
    // The second document is tried only if the shell could not open the first.
    if (!OpenPlayerFolderFile(dialog, "Loomcast.hlp")) OpenPlayerFolderFile(dialog, "Loomcast.doc");
  } else if (command == IDM_ABOUT) {
    AboutDialog().RunModal();
  }
}

}  // namespace loomcast
