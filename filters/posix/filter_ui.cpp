/*
 * Answers the filters' user interface calls on a system without windows: each returns at once,
 * with an empty, zero or declining result. No state is kept between calls.
 */
#include "filters/filter_ui.h"

namespace loomcast {
namespace {

/// There is no window to show anything in: no dialog opens and no question is agreed to.
class HeadlessFilterUi final : public FilterUserInterface {
 public:
  OwnerWindow MainWindow() override { return {}; }
  std::optional<std::string> LoadText(FilterWord, int) override { return std::nullopt; }
  bool ShowMessage(FilterWord, std::string_view, std::string_view, MessageIcon, bool) override {
    return false;
  }
  // `FilterStatusWindow` takes 0 for no dialog: it then leaves the owner window enabled and fills
  // in no texts, and a question report ends in an abort.
  FilterWord OpenStatusDialog(FilterWord, FilterWord, bool*) override { return 0; }
  void CloseStatusDialog(FilterWord) override {}
  void EnableWindow(FilterWord, bool) override {}
  int ItemWidth(FilterWord, StatusItem) override { return 0; }
  int TextWidth(FilterWord, StatusItem, std::string_view) override { return 0; }
  void SetItemText(FilterWord, StatusItem, std::string_view) override {}
  void DrawProgress(FilterWord, int) override {}
  void PumpMessages(FilterWord, const bool&) override {}
  std::optional<std::string> ChooseFile(FilterWord, std::string_view, std::string_view) override {
    return std::nullopt;
  }
};

}  // namespace

FilterUserInterface& SystemFilterUi() {
  // Built on the first call and shared by later ones.
  static HeadlessFilterUi ui;
  return ui;
}

}  // namespace loomcast
