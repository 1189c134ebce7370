// A modal dialog made from one of the DLL's templates.
#pragma once

#include <windows.h>

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace loomcast {

/// One control of a dialog. A control that the template lacks ignores orders and answers nothing.
class Control {
 public:
  explicit Control(HWND window) : window_(window) {}

  HWND Window() const { return window_; }
  bool Exists() const { return window_ != nullptr; }
  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return SendMessageA(window_, message, wParam, lParam);
  }

  /// In the client coordinates of its dialog.
  RECT Bounds() const;
  void Hide() const { ShowWindow(window_, SW_HIDE); }
  void Enable(bool enabled) const { EnableWindow(window_, enabled); }

  std::string Text() const;
  void SetText(std::string_view text) const;

  bool IsChecked() const { return Send(BM_GETCHECK) == BST_CHECKED; }
  void SetChecked(bool checked) const { Send(BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED); }

 private:
  HWND window_;
};

class Dialog {
 public:
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  /// Whether the user confirmed the dialog. Without an owner, all the thread's other windows wait
  /// for it. An exception in a handler closes the dialog and leaves from here, because it must not
  /// pass through Windows' own code.
  bool RunModal(HWND owner = nullptr);

 protected:
  explicit Dialog(int templateId) : templateId_(templateId) {}
  ~Dialog() = default;

  virtual void OnInitDialog() = 0;
  virtual void OnOK() {}
  /// For all but the OK and Cancel buttons. `notice` is 0 for a click and for a menu command.
  virtual void OnCommand(int /*id*/, int /*notice*/) {}
  virtual void OnPaint(HDC /*dc*/) {}
  virtual void OnDrawItem(const DRAWITEMSTRUCT& /*item*/) {}

  HWND Window() const { return window_; }
  Control Item(int id) const { return Control(GetDlgItem(window_, id)); }
  void CentreOnScreen() const;
  /// Does what the OK button does.
  void Confirm();

 private:
  static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  bool Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void End(int result);
  void DisableOtherWindows();
  void EnableOtherWindows();

  int templateId_;
  HWND window_ = nullptr;
  std::vector<HWND> disabledWindows_;
  std::exception_ptr exception_;
};

}  // namespace loomcast
