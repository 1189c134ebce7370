// The dialog for a style's background, its images, or both.
#pragma once

#include "addin/dialog/option_choices.h"
#include "addin/win32/dialog/dialog.h"

namespace loomcast {

/// Stores the choices in `tags` when it is confirmed.
class TransitionOptionsDialog final : public Dialog {
 public:
  TransitionOptionsDialog(TagState& tags, const TransitionStyleInfo& style);

 private:
  void OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int id, int notice) override;
  void OnPaint(HDC dc) override;

  void ShowBackground();
  void ShowImage(int slot);
  void PickColour();
  /// `path` stays as it is when the user cancels.
  void BrowseForPicture(std::string_view initialFile, std::string& path) const;

  TagState& tags_;
  const TransitionStyleInfo& style_;
  OptionChoices choices_;
  RECT swatch_{};
};

}  // namespace loomcast
