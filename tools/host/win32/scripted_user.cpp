/*
 * Plays the part of a user at dialogs and menus by running callbacks from inside their own message
 * loops. A thread hook sees a dialog being shown or a menu about to open and posts its handle to a
 * message-only window. The modal loop then dispatches that message, and the window's procedure
 * hands the dialog to the next queued script or the menu to the waiting callback. Failures become
 * lines of text rather than exceptions, so that the blocked call can return.
 */
#include "tools/host/win32/scripted_user.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "engine/core/scope_guard.h"
#include "tools/host/win32/preview_lifter.h"
#include "tools/host/win32/utf8.h"

// These need windows.h before them.
#include <colordlg.h>
#include <dlgs.h>

namespace loomcast::host {
namespace {

constexpr UINT kDialogOpened = WM_APP, kMenuOpened = WM_APP + 1;

// Windows calls the hook and the window procedure as plain functions, so they reach the object
// through this pointer.
ScriptedUser* activeUser = nullptr;

std::string TextOf(HWND window) {
  // Longer text is cut to 1023 units, as the terminator takes the last place.
  wchar_t text[1024] = {};
  SendMessageW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text));
  return ToUtf8(text);
}

bool ShowsDialog(const CWPRETSTRUCT& message) {
  // WC_DIALOG is an atom in pointer form, so the class comparison is of numbers, not strings.
  // Child dialogs, such as pages inside another, do not count.
  return message.message == WM_WINDOWPOSCHANGED &&
         (reinterpret_cast<const WINDOWPOS*>(message.lParam)->flags & SWP_SHOWWINDOW) &&
         MAKEINTATOM(GetClassLongA(message.hwnd, GCW_ATOM)) == WC_DIALOG &&
         !(GetWindowLongA(message.hwnd, GWL_STYLE) & WS_CHILD);
}

}  // namespace

HWND OpenDialog::Control(int id) const {
  if (!Has(id)) throw std::runtime_error("no control " + std::to_string(id));
  return GetDlgItem(window_, id);
}

HWND OpenDialog::UsableControl(int id) const {
  if (!IsEnabled(id)) throw std::runtime_error("control " + std::to_string(id) + " is disabled");
  return Control(id);
}

std::string OpenDialog::Title() const { return TextOf(window_); }

std::string OpenDialog::Message() const {
  for (HWND label = nullptr; (label = FindWindowExA(window_, label, "Static", nullptr));) {
    const bool isIcon = (GetWindowLongA(label, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
    if (!isIcon && !TextOf(label).empty()) return TextOf(label);
  }
  return {};
}

std::string OpenDialog::Text(int id) const { return TextOf(Control(id)); }

std::vector<std::string> OpenDialog::Entries(int list) const {
  std::vector<std::string> entries(SendMessageW(Control(list), CB_GETCOUNT, 0, 0));
  for (size_t i = 0; i < entries.size(); ++i) {
    // CB_GETLBTEXTLEN leaves the terminator out but CB_GETLBTEXT writes it: "Red" reports 3 and
    // needs 4.
    std::wstring text(SendMessageW(Control(list), CB_GETLBTEXTLEN, i, 0) + 1, L'\0');
    SendMessageW(Control(list), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
    entries[i] = ToUtf8(text.c_str());
  }
  return entries;
}

bool OpenDialog::IsChecked(int id) const { return SendMessageW(Control(id), BM_GETCHECK, 0, 0); }

bool OpenDialog::IsEnabled(int id) const { return IsWindowEnabled(Control(id)); }

// The message is sent, not posted, so a modal dialog that the click opens is worked and closed
// before this returns.
void OpenDialog::Click(int id) const { SendMessageW(UsableControl(id), BM_CLICK, 0, 0); }

void OpenDialog::ClickPreview() const {
  const HWND preview = FindPreview(window_);
  if (!preview) throw std::runtime_error("no preview");
  SendMessageW(preview, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  SendMessageW(preview, WM_LBUTTONUP, 0, 0);
}

void OpenDialog::Choose(int list, std::string_view entry) const {
  const std::vector<std::string> entries = Entries(list);
  const auto found = std::ranges::find(entries, entry);
  if (found == entries.end()) throw std::runtime_error("no entry " + std::string(entry));
  const HWND control = UsableControl(list);
  SendMessageW(control, CB_SETCURSEL, found - entries.begin(), 0);
  // CB_SETCURSEL does not notify the parent, so the message that a user's choice causes is sent by
  // hand.
  SendMessageW(window_, WM_COMMAND, MAKEWPARAM(list, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(control));
}

void OpenDialog::ChooseCommand(int command) const { SendMessageW(window_, WM_COMMAND, command, 0); }

void OpenDialog::Type(int id, std::string_view text) const {
  SendMessageW(UsableControl(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(ToUtf16(text).c_str()));
}

ScriptedUser::ScriptedUser()
    : hook_(SetWindowsHookExA(WH_CALLWNDPROCRET, AfterMessage, nullptr, GetCurrentThreadId())),
      mailbox_(
          CreateWindowA("Static", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)) {
  activeUser = this;
  SetWindowLongPtrA(mailbox_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OnPostedMessage));
}

ScriptedUser::~ScriptedUser() {
  DestroyWindow(mailbox_);
  UnhookWindowsHookEx(hook_);
}

void ScriptedUser::Meet(const std::function<void()>& action, std::deque<Script> scripts) {
  const ScopedValue expected(scripts_, std::move(scripts));
  action();
  if (!scripts_.empty()) mishaps_.push_back("an expected dialog did not open");
}

void ScriptedUser::OpenMenu(const OpenDialog& dialog, int button, std::function<void(HMENU)> look) {
  menuScript_ = std::move(look);
  dialog.Click(button);
  // OnPostedMessage empties menuScript_ when the menu comes, so one still here means that none
  // did.
  if (std::exchange(menuScript_, nullptr)) mishaps_.push_back("an expected menu did not open");
}

LRESULT ScriptedUser::AfterMessage(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto& message = *reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (ShowsDialog(message)) {
      // Only posted: the show is still under way here, and the script has to wait for the dialog's
      // own loop.
      PostMessageA(activeUser->mailbox_, kDialogOpened, reinterpret_cast<WPARAM>(message.hwnd), 0);
    } else if (message.message == WM_INITMENUPOPUP) {
      PostMessageA(activeUser->mailbox_, kMenuOpened, message.wParam, 0);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT ScriptedUser::OnPostedMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kDialogOpened) {
    activeUser->Work(OpenDialog(reinterpret_cast<HWND>(wParam)));
  } else if (message == kMenuOpened) {
    if (const auto look = std::exchange(activeUser->menuScript_, nullptr)) {
      look(reinterpret_cast<HMENU>(wParam));
    }
    EndMenu();
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void ScriptedUser::Work(const OpenDialog& dialog) {
  // Read first, as the window may be gone when the mishap is written.
  const std::string title = dialog.Title();
  try {
    if (scripts_.empty()) throw std::runtime_error("nobody expected it");
    // Moved out and popped before it runs, because a script may call Meet, which replaces scripts_
    // meanwhile.
    const Script script = std::move(scripts_.front());
    scripts_.pop_front();
    script(dialog);
    if (IsWindowVisible(dialog.Window())) throw std::runtime_error("it was left open");
  } catch (const std::exception& error) {
    mishaps_.push_back(title + ": " + error.what());
    // Ends the modal loop, so that the call that opened the dialog returns.
    EndDialog(dialog.Window(), IDCANCEL);
  }
}

void Settle() {
  // Reading the screen is a round trip to the X server, whose answer can ask for more painting.
  for (int round = 0; round < 3; ++round) {
    // This also delivers what was posted to the mailbox, so a waiting script can run from here.
    for (MSG message; PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);) DispatchMessageA(&message);
    const HDC screen = GetDC(nullptr);
    GetPixel(screen, 0, 0);
    ReleaseDC(nullptr, screen);
  }
}

ScriptedUser::Script Press(int button) {
  return [=](const OpenDialog& dialog) { dialog.Click(button); };
}

ScriptedUser::Script ChooseFile(std::string path) {
  return [=](const OpenDialog& chooser) {
    // The name field is cmb13 or edt1, depending on the dialog's style.
    chooser.Type(chooser.Has(cmb13) ? cmb13 : edt1, path);
    chooser.Click(IDOK);
  };
}

ScriptedUser::Script ChooseColour(int red, int green, int blue) {
  return [=](const OpenDialog& chooser) {
    // Opens the part with the colour fields, which must be enabled before Type accepts them.
    chooser.Click(COLOR_MIX);
    chooser.Type(COLOR_RED, std::to_string(red));
    chooser.Type(COLOR_GREEN, std::to_string(green));
    chooser.Type(COLOR_BLUE, std::to_string(blue));
    chooser.Click(IDOK);
  };
}

}  // namespace loomcast::host
