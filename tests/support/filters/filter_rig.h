// The stand-in filter libraries in a filter folder of their own, with a user interface and a host
// that write down what they are asked. While a rig lives the engine routes every format to the
// filters.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "filters/filter_image_file.h"
#include "filters/filter_ui.h"
#include "tests/support/core/recording_host.h"
#include "tests/support/filters/stand_in_filters.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {

/// Shows nothing and answers as told.
class RecordingFilterUi : public FilterUserInterface {
 public:
  struct Message {
    std::string text;
    std::string caption;
    MessageIcon icon;
  };

  OwnerWindow MainWindow() override { return owner; }
  std::optional<std::string> LoadText(FilterWord instance, int id) override;
  bool ShowMessage(FilterWord owner, std::string_view text, std::string_view caption,
                   MessageIcon icon, bool okCancel) override;
  FilterWord OpenStatusDialog(FilterWord owner, FilterWord instance, bool* cancelled) override;
  void CloseStatusDialog(FilterWord dialog) override;
  void EnableWindow(FilterWord window, bool enable) override;
  int ItemWidth(FilterWord, StatusItem) override { return itemWidth; }
  int TextWidth(FilterWord, StatusItem, std::string_view text) override {
    return static_cast<int>(text.size());
  }
  void SetItemText(FilterWord, StatusItem item, std::string_view text) override {
    itemTexts.emplace_back(item, text);
  }
  void DrawProgress(FilterWord, int percent) override { drawn.push_back(percent); }
  void PumpMessages(FilterWord, const bool&) override {
    if (cancelOnPump && cancelled_) *cancelled_ = true;
  }
  std::optional<std::string> ChooseFile(FilterWord, std::string_view filter,
                                        std::string_view folder) override;

  OwnerWindow owner{0x1000, 0x2000};
  /// The strings of the module, by id.
  std::vector<std::pair<int, std::string>> texts;
  int itemWidth = 1000;
  bool okToQuestions = true;
  bool cancelOnPump = false;

  std::vector<Message> messages;
  std::vector<std::pair<StatusItem, std::string>> itemTexts;
  std::vector<int> drawn;
  int dialogsOpen = 0;
  int ownerDisabled = 0;
  std::string chooseFilter;
  std::string chooseFolder;

 private:
  bool* cancelled_ = nullptr;
};

class FilterRig {
 public:
  /// Every filter the engine names, unless given fewer.
  explicit FilterRig(const std::vector<std::string>& filters = AllFilterNames());
  FilterRig(const FilterRig&) = delete;
  FilterRig& operator=(const FilterRig&) = delete;
  ~FilterRig();

  /// The filter folder, with its backslash.
  std::string Folder() const { return folder.PathOf(); }
  /// Takes a library out of the folder.
  void RemoveLibrary(std::string_view fileName);
  /// Lets go of the rig's own hold on every library, which stay in the folder. Whatever the
  /// engine then loads is its own, and writes to a record of its own, not to `StandIns()`.
  void ReleaseLibraries();
  /// The libraries in the folder.
  const std::vector<std::string>& Libraries() const { return libraries_; }

  TempFolder folder;
  RecordingHost host;
  RecordingFilterUi ui;

 private:
  FilterFiles files_;
  FilterUserInterface* previousUi_;
  std::vector<std::string> libraries_;
};

}  // namespace loomcast
