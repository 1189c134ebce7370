/*
 * Runs a template dialog as a modal window and turns its messages into calls of virtual handlers.
 * `RunModal` hands `this` to Windows, `Procedure` stores it with the window at WM_INITDIALOG and
 * finds it there for later messages, and `Handle` picks the handler. An exception from a handler
 * is kept in `exception_` while the dialog closes, and is thrown again once Windows' modal loop
 * has returned. Windows disabled for an ownerless dialog are listed in `disabledWindows_` until
 * they are enabled again.
 */
#include "addin/win32/dialog/dialog.h"

#include "addin/win32/module.h"
#include "engine/core/scope_guard.h"

namespace loomcast {
namespace {

BOOL CALLBACK CollectUsableWindow(HWND window, LPARAM list) try {
  // Windows that were already disabled are left out, so that `EnableOtherWindows` does not enable
  // what someone else had disabled.
  if (IsWindowVisible(window) && IsWindowEnabled(window)) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  }
  return TRUE;
} catch (const std::bad_alloc&) {
  // Ends the enumeration, since no exception may pass through Windows; the windows collected so
  // far stay in the list.
  return FALSE;
}

}  // namespace

RECT Control::Bounds() const {
  RECT bounds{};
  if (GetWindowRect(window_, &bounds)) {
    MapWindowPoints(HWND_DESKTOP, GetParent(window_), reinterpret_cast<POINT*>(&bounds), 2);
  }
  return bounds;
}

std::string Control::Text() const {
  // One more than the length, because GetWindowTextA also writes a terminating null: "abc" needs 4
  // bytes, and the returned 3 trims the string again.
  std::string text(GetWindowTextLengthA(window_) + 1, '\0');
  text.resize(GetWindowTextA(window_, text.data(), static_cast<int>(text.size())));
  return text;
}

void Control::SetText(std::string_view text) const {
  SetWindowTextA(window_, std::string(text).c_str());
}

bool Dialog::RunModal(HWND owner) {
  // Covers a dialog that could not be created; after a normal `End` the list is already empty and
  // this does nothing.
  const ScopeGuard enable([this] { EnableOtherWindows(); });
  if (!owner) DisableOtherWindows();
  const INT_PTR result = DialogBoxParamA(ThisModule(), MAKEINTRESOURCEA(templateId_), owner,
                                         Procedure, reinterpret_cast<LPARAM>(this));
  window_ = nullptr;
  if (exception_) std::rethrow_exception(exception_);
  return result == IDOK;
}

void Dialog::CentreOnScreen() const {
  RECT screen{}, bounds{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0);
  GetWindowRect(window_, &bounds);
  SetWindowPos(window_, nullptr, (screen.left + screen.right - (bounds.right - bounds.left)) / 2,
               (screen.top + screen.bottom - (bounds.bottom - bounds.top)) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Dialog::Confirm() {
  OnOK();
  End(IDOK);
}

INT_PTR Dialog::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrA(window, DWLP_USER, lParam);
  auto* dialog = reinterpret_cast<Dialog*>(GetWindowLongPtrA(window, DWLP_USER));
  // Messages that come before WM_INITDIALOG find no object yet. After an exception the handlers
  // stay out of use until the dialog is gone.
  if (!dialog || dialog->exception_) return FALSE;
  dialog->window_ = window;
  try {
    return dialog->Handle(message, wParam, lParam);
  } catch (...) {
    dialog->exception_ = std::current_exception();
    dialog->End(IDCANCEL);
    return FALSE;
  }
}

bool Dialog::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog();
      return true;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        Confirm();
      } else if (LOWORD(wParam) == IDCANCEL) {
        End(IDCANCEL);
      } else {
        OnCommand(LOWORD(wParam), HIWORD(wParam));
      }
      return true;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = BeginPaint(window_, &paint);
      // Ends the painting even when `OnPaint` throws.
      const ScopeGuard end([&] { EndPaint(window_, &paint); });
      OnPaint(dc);
      return true;
    }
    case WM_DRAWITEM:
      OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return true;
    default:
      return false;
  }
}

void Dialog::End(int result) {
  // Before the dialog goes, or Windows would activate some other program.
  EnableOtherWindows();
  EndDialog(window_, result);
}

void Dialog::DisableOtherWindows() {
  EnumThreadWindows(GetCurrentThreadId(), CollectUsableWindow,
                    reinterpret_cast<LPARAM>(&disabledWindows_));
  for (const HWND window : disabledWindows_) EnableWindow(window, FALSE);
}

void Dialog::EnableOtherWindows() {
  for (const HWND window : disabledWindows_) EnableWindow(window, TRUE);
  disabledWindows_.clear();
}

}  // namespace loomcast
