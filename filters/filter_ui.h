// What the filters show the user: the status dialog of a run, message boxes, the strings of the
// module that holds them, and the open-file dialog. Windows draws them; elsewhere nothing is shown
// and every question is declined, unless a test installs a user interface of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "filters/filter_abi.h"

namespace loomcast {

/// The application's main window and its module; both 0 when there is none.
struct OwnerWindow {
  FilterWord window = 0;
  FilterWord instance = 0;
};

enum class MessageIcon { None, Information, Question, Warning };

/// The controls of the status dialog "IMStatus".
enum class StatusItem : int {
  InputText = 101,
  OutputText = 102,
  ProgressBar = 103,
  ActionText = 104,
  Logo = 105,
};

class FilterUserInterface {
 public:
  virtual ~FilterUserInterface() = default;

  virtual OwnerWindow MainWindow() = 0;
  /// String `id` of the module `instance`; nothing when it has none.
  virtual std::optional<std::string> LoadText(FilterWord instance, int id) = 0;
  /// True when OK was chosen. With `okCancel` false the box has OK alone.
  virtual bool ShowMessage(FilterWord owner, std::string_view text, std::string_view caption,
                           MessageIcon icon, bool okCancel) = 0;

  // The status dialog. Its Cancel button sets `*cancelled`, which stays valid until the dialog
  // is closed.

  /// 0 when it cannot be made.
  virtual FilterWord OpenStatusDialog(FilterWord owner, FilterWord instance, bool* cancelled) = 0;
  virtual void CloseStatusDialog(FilterWord dialog) = 0;
  virtual void EnableWindow(FilterWord window, bool enable) = 0;
  /// In the item's own device units.
  virtual int ItemWidth(FilterWord dialog, StatusItem item) = 0;
  virtual int TextWidth(FilterWord dialog, StatusItem item, std::string_view text) = 0;
  virtual void SetItemText(FilterWord dialog, StatusItem item, std::string_view text) = 0;
  /// Draws the bar at `percent` with its figure.
  virtual void DrawProgress(FilterWord dialog, int percent) = 0;
  /// Dispatches the dialog's pending messages until none is left or `cancelled` is set.
  virtual void PumpMessages(FilterWord dialog, const bool& cancelled) = 0;

  /// The file chosen in the open-file dialog. `filter` holds pairs of zero-ended texts and ends in
  /// one more zero.
  virtual std::optional<std::string> ChooseFile(FilterWord owner, std::string_view filter,
                                                std::string_view initialFolder) = 0;
};

/// The system's own user interface, unless another is installed.
FilterUserInterface& FilterUi();
/// Installs `ui`, or the system's own for null, and returns the one before. The caller keeps it
/// alive.
FilterUserInterface* SetFilterUi(FilterUserInterface* ui);

/// The system's own user interface.
FilterUserInterface& SystemFilterUi();

}  // namespace loomcast
