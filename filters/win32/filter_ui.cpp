#include "filters/filter_ui.h"

#include <windows.h>
// After windows.h, which it needs.
#include <commdlg.h>

#include <algorithm>
#include <string>

namespace loomcast {
namespace {

constexpr char kStatusProperty[] = "StatusInfoHandle";
constexpr char kStatusTemplate[] = "IMStatus";
constexpr char kLogoBitmap[] = "imslogo";
constexpr COLORREF kBarColour = RGB(0, 0, 255);
constexpr COLORREF kBackColour = RGB(255, 255, 255);
constexpr size_t kMaxText = 1024;
constexpr DWORD kOpenFlags =
    OFN_HIDEREADONLY | OFN_SHOWHELP | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;

HWND AsWindow(FilterWord window) { return reinterpret_cast<HWND>(window); }
HWND Item(FilterWord dialog, StatusItem item) {
  return GetDlgItem(AsWindow(dialog), static_cast<int>(item));
}

/// Over the parent's client area, kept on the screen; in parent coordinates for a child window.
void CentreOverParent(HWND dialog) {
  const HWND parent = GetParent(dialog);
  RECT area;
  if (parent) {
    GetClientRect(parent, &area);
    MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&area), 2);
  } else {
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  }
  RECT box;
  GetWindowRect(dialog, &box);
  const int width = box.right - box.left;
  const int height = box.bottom - box.top;
  POINT corner{area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2};
  corner.x = std::clamp<LONG>(corner.x, 0, std::max(0, GetSystemMetrics(SM_CXSCREEN) - width));
  corner.y = std::clamp<LONG>(corner.y, 0, std::max(0, GetSystemMetrics(SM_CYSCREEN) - height));
  if (GetWindowLongA(dialog, GWL_STYLE) & WS_CHILD) ScreenToClient(parent, &corner);
  SetWindowPos(dialog, nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

/// The bar's area: its client area less one pixel at the top and the left.
RECT BarArea(HWND bar) {
  RECT area;
  GetClientRect(bar, &area);
  ++area.left;
  ++area.top;
  return area;
}

void PaintLogo(HWND dialog) {
  PAINTSTRUCT paint;
  BeginPaint(dialog, &paint);
  const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
  const HBITMAP logo = LoadBitmapA(instance, kLogoBitmap);
  const HWND item = GetDlgItem(dialog, static_cast<int>(StatusItem::Logo));
  if (logo && item) {
    BITMAP size;
    GetObjectA(logo, sizeof size, &size);
    const HDC target = GetDC(item);
    const HDC source = CreateCompatibleDC(target);
    const HGDIOBJ old = SelectObject(source, logo);
    BitBlt(target, 0, 0, size.bmWidth, size.bmHeight, source, 0, 0, SRCAND);
    SelectObject(source, old);
    DeleteDC(source);
    ReleaseDC(item, target);
  }
  if (logo) DeleteObject(logo);
  EndPaint(dialog, &paint);
}

INT_PTR CALLBACK StatusDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetPropA(dialog, kStatusProperty, reinterpret_cast<HANDLE>(lParam));
      CentreOverParent(dialog);
      const HWND bar = GetDlgItem(dialog, static_cast<int>(StatusItem::ProgressBar));
      if (bar) {
        const HDC dc = GetDC(bar);
        const RECT area = BarArea(bar);
        FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ReleaseDC(bar, dc);
      }
      SetFocus(GetDlgItem(dialog, IDCANCEL));
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) {
        if (auto* cancelled = static_cast<bool*>(GetPropA(dialog, kStatusProperty))) {
          *cancelled = true;
        }
      }
      return TRUE;
    case WM_PAINT:
      PaintLogo(dialog);
      return TRUE;
    case WM_DESTROY:
      RemovePropA(dialog, kStatusProperty);
      return FALSE;
    default:
      return FALSE;
  }
}

class Win32FilterUi final : public FilterUserInterface {
 public:
  OwnerWindow MainWindow() override {
    const HWND window = GetActiveWindow();
    if (!window) return {};
    return {reinterpret_cast<FilterWord>(window), GetWindowLongPtrA(window, GWLP_HINSTANCE)};
  }

  std::optional<std::string> LoadText(FilterWord instance, int id) override {
    char text[kMaxText];
    const int length = LoadStringA(reinterpret_cast<HINSTANCE>(instance), static_cast<UINT>(id),
                                   text, sizeof text);
    if (length <= 0) return std::nullopt;
    return std::string(text, static_cast<size_t>(length));
  }

  bool ShowMessage(FilterWord owner, std::string_view text, std::string_view caption,
                   MessageIcon icon, bool okCancel) override {
    UINT style = okCancel ? MB_OKCANCEL : MB_OK;
    if (icon == MessageIcon::Information) style |= MB_ICONINFORMATION;
    if (icon == MessageIcon::Question) style |= MB_ICONQUESTION;
    if (icon == MessageIcon::Warning) style |= MB_ICONWARNING;
    return MessageBoxA(AsWindow(owner), std::string(text).c_str(), std::string(caption).c_str(),
                       style) == IDOK;
  }

  FilterWord OpenStatusDialog(FilterWord owner, FilterWord instance, bool* cancelled) override {
    const HWND dialog =
        CreateDialogParamA(reinterpret_cast<HINSTANCE>(instance), kStatusTemplate, AsWindow(owner),
                           StatusDialogProc, reinterpret_cast<LPARAM>(cancelled));
    if (dialog) ShowWindow(dialog, SW_SHOW);
    return reinterpret_cast<FilterWord>(dialog);
  }

  void CloseStatusDialog(FilterWord dialog) override { DestroyWindow(AsWindow(dialog)); }

  void EnableWindow(FilterWord window, bool enable) override {
    if (window) ::EnableWindow(AsWindow(window), enable);
  }

  int ItemWidth(FilterWord dialog, StatusItem item) override {
    RECT area{};
    GetClientRect(Item(dialog, item), &area);
    return area.right - area.left;
  }

  int TextWidth(FilterWord dialog, StatusItem item, std::string_view text) override {
    const HWND control = Item(dialog, item);
    const HDC dc = GetDC(control);
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx;
  }

  void SetItemText(FilterWord dialog, StatusItem item, std::string_view text) override {
    SetDlgItemTextA(AsWindow(dialog), static_cast<int>(item), std::string(text).c_str());
  }

  void DrawProgress(FilterWord dialog, int percent) override {
    const HWND bar = Item(dialog, StatusItem::ProgressBar);
    if (!bar) return;
    const HDC dc = GetDC(bar);
    const RECT area = BarArea(bar);
    RECT filled = area;
    filled.right = area.left + MulDiv(std::clamp(percent, 0, 100), area.right - area.left, 100);
    RECT empty = area;
    empty.left = filled.right;

    const HBRUSH blue = CreateSolidBrush(kBarColour);
    FillRect(dc, &filled, blue);
    FillRect(dc, &empty, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DeleteObject(blue);

    // The figure is white over the bar and blue beside it, cut where the bar ends.
    const std::string figure = std::to_string(percent) + "%";
    const HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    SetBkMode(dc, TRANSPARENT);
    const auto drawClipped = [&](RECT clip, COLORREF colour) {
      SetTextColor(dc, colour);
      const int saved = SaveDC(dc);
      IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
      RECT text = area;
      DrawTextA(dc, figure.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      RestoreDC(dc, saved);
    };
    drawClipped(filled, kBackColour);
    drawClipped(empty, kBarColour);
    SelectObject(dc, oldFont);
    ReleaseDC(bar, dc);
  }

  void PumpMessages(FilterWord dialog, const bool& cancelled) override {
    MSG message;
    while (!cancelled && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (!IsDialogMessageA(AsWindow(dialog), &message)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
    }
  }

  std::optional<std::string> ChooseFile(FilterWord owner, std::string_view filter,
                                        std::string_view initialFolder) override {
    char path[MAX_PATH] = {};
    const std::string filters(filter);
    const std::string folder(initialFolder);
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = AsWindow(owner);
    dialog.lpstrFilter = filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path;
    dialog.nMaxFile = sizeof path;
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.Flags = kOpenFlags;
    if (!GetOpenFileNameA(&dialog)) return std::nullopt;
    return std::string(path);
  }
};

}  // namespace

FilterUserInterface& SystemFilterUi() {
  static Win32FilterUi ui;
  return ui;
}

}  // namespace loomcast
