/*
 * Watches the thread's windows through a hook, turns the preview child of a dialog into a pop-up
 * owned by that dialog, and moves it along whenever the dialog's position changes. A window
 * property links the dialog to its preview, since `GetDlgItem` no longer finds it once it is
 * lifted.
 */
#include "tools/host/win32/preview_lifter.h"

#include "addin/resources/resource_ids.h"

namespace loomcast::host {
namespace {

constexpr char kPreviewProperty[] = "Lifted preview";

/// Wine may raise the dialog over the preview at any time, which then shows through this hole.
void CutOutPlace(HWND dialog) {
  RECT frame, place;
  GetWindowRect(dialog, &frame);
  GetWindowRect(GetDlgItem(dialog, IDC_PREVIEW_PLACE), &place);
  const HRGN shape = CreateRectRgnIndirect(&frame), hole = CreateRectRgnIndirect(&place);
  CombineRgn(shape, shape, hole, RGN_DIFF);
  // A window region counts from the window's own corner, not the screen's.
  OffsetRgn(shape, -frame.left, -frame.top);
  // The system owns `shape` from here on, so only `hole` is deleted.
  SetWindowRgn(dialog, shape, TRUE);
  DeleteObject(hole);
}

void Lift(HWND dialog, HWND preview) {
  SetPropA(dialog, kPreviewProperty, preview);
  ShowWindow(preview, SW_HIDE);
  SetParent(preview, nullptr);
  SetWindowLongA(preview, GWL_STYLE, (GetWindowLongA(preview, GWL_STYLE) & ~WS_CHILD) | WS_POPUP);
  SetWindowLongA(preview, GWL_EXSTYLE, WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW);
  SetWindowLongPtrA(preview, GWLP_ID, 0);
  // For a pop-up this sets the owner, which keeps it above the dialog.
  SetWindowLongPtrA(preview, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(dialog));
  CutOutPlace(dialog);
}

void FollowDialog(HWND dialog) {
  // Finds a child only until it is lifted, so each preview is lifted once.
  if (const HWND child = GetDlgItem(dialog, IDC_PREVIEW)) Lift(dialog, child);
  if (const HWND preview = FindPreview(dialog)) {
    RECT place;
    GetWindowRect(GetDlgItem(dialog, IDC_PREVIEW_PLACE), &place);
    // The size is kept, and showing the window undoes the hiding in `Lift`.
    SetWindowPos(preview, nullptr, place.left, place.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  }
}

LRESULT CALLBACK AfterMessage(int code, WPARAM wParam, LPARAM lParam) {
  const auto& message = *reinterpret_cast<const CWPRETSTRUCT*>(lParam);
  // `lParam` is read only after the code is checked. Moving the preview brings this message for
  // the preview too, which has no preview of its own, so the recursion ends there.
  if (code == HC_ACTION && message.message == WM_WINDOWPOSCHANGED &&
      IsWindowVisible(message.hwnd)) {
    FollowDialog(message.hwnd);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

PreviewLifter::PreviewLifter()
    : hook_(SetWindowsHookExA(WH_CALLWNDPROCRET, AfterMessage, nullptr, GetCurrentThreadId())) {}

PreviewLifter::~PreviewLifter() { UnhookWindowsHookEx(hook_); }

HWND FindPreview(HWND dialog) { return static_cast<HWND>(GetPropA(dialog, kPreviewProperty)); }

}  // namespace loomcast::host
