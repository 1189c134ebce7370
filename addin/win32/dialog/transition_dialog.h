// The add-in's main dialog. `TransitionChoices` decides; this shows it and passes on what the user
// does.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "addin/dialog/transition_choices.h"
#include "addin/win32/dialog/dialog.h"
#include "addin/win32/dialog/direction_buttons.h"
#include "addin/win32/preview_window.h"

namespace loomcast {

/// Edits the tag state, even when it is cancelled in the end.
class TransitionDialog final : public Dialog {
 public:
  TransitionDialog();

  // What the user has confirmed, apart from the tags.
  bool AppliesToAll() const { return appliesToAll_; }
  bool IsRandom() const { return choices_.IsRandom(); }

 private:
  void OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int id, int notice) override;
  void OnDrawItem(const DRAWITEMSTRUCT& item) override;

  void OnClick(int id);
  void OnSelection(int list);
  void OnDirection(Direction direction);
  void OnAdvanceOnTime();
  void OnOptions();

  void ShowChoices();
  void ShowList(int list, const ListView& view);
  void ShowTiming(const TimingFields& timing);
  /// Shows the choices, and then plays them.
  void Play(Flags<PreviewChange> changes, CullingMode culling = CullingMode::ClosedSolids);

  TransitionChoices choices_;
  DirectionButtons directionButtons_;
  PreviewWindow preview_;
  /// By control. A list is refilled only when its entries change, since it may be open.
  std::map<int, std::vector<std::string>> shownEntries_;
  bool appliesToAll_ = false;
  /// What the timing controls showed at the start, and which of them the user has changed since.
  TimingFields shownTiming_;
};

}  // namespace loomcast
