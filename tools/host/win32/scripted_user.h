// Works the add-in's dialogs as a user would.
//
// Everything happens on the one thread: a script runs from inside its dialog's message loop, once
// the dialog is on the screen. Nothing waits for time to pass, so a busy machine changes nothing.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace loomcast::host {

/// A dialog or message box. Asking for a missing control throws, as does working a disabled one.
class OpenDialog {
 public:
  explicit OpenDialog(HWND window) : window_(window) {}

  HWND Window() const { return window_; }
  HWND Control(int id) const;
  bool Has(int id) const { return GetDlgItem(window_, id) != nullptr; }

  std::string Title() const;
  /// The first text that is not a control's caption.
  std::string Message() const;
  /// Of a list, the selected entry.
  std::string Text(int id) const;
  std::vector<std::string> Entries(int list) const;
  bool IsChecked(int id) const;
  bool IsEnabled(int id) const;

  void Click(int id) const;
  void ClickPreview() const;
  void Choose(int list, std::string_view entry) const;
  /// Does what choosing it from a menu does.
  void ChooseCommand(int command) const;
  /// Replaces the whole text.
  void Type(int id, std::string_view text) const;

 private:
  HWND UsableControl(int id) const;

  HWND window_;
};

/// There is one user at a time.
class ScriptedUser {
 public:
  using Script = std::function<void(const OpenDialog&)>;

  ScriptedUser();
  ScriptedUser(const ScriptedUser&) = delete;
  ScriptedUser& operator=(const ScriptedUser&) = delete;
  ~ScriptedUser();

  /// Runs `action`, and gives each dialog that it opens to the next script, which must close it.
  /// A script may call this again.
  void Meet(const std::function<void()>& action, std::deque<Script> scripts);

  /// Clicks `button`, shows the menu that opens to `look`, and dismisses it.
  void OpenMenu(const OpenDialog& dialog, int button, std::function<void(HMENU)> look);

  /// Dialogs that nobody expected, that never came or that were left open, and scripts that threw.
  /// The user cancels a dialog rather than hang on it.
  const std::vector<std::string>& Mishaps() const { return mishaps_; }

 private:
  static LRESULT CALLBACK AfterMessage(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK OnPostedMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Work(const OpenDialog& dialog);

  HHOOK hook_;
  HWND mailbox_;
  std::deque<Script> scripts_;
  std::function<void(HMENU)> menuScript_;
  std::vector<std::string> mishaps_;
};

/// Lets every window finish painting, all the way to the screen.
void Settle();

/// Scripts for the standard dialogs.
ScriptedUser::Script Press(int button);
ScriptedUser::Script ChooseFile(std::string path);
ScriptedUser::Script ChooseColour(int red, int green, int blue);

}  // namespace loomcast::host
