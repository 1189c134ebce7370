// The transition dialog's list of sounds: no sound, any files that the user has picked, the sounds
// of the player's Sounds folder, and last the entry that asks for another file.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "addin/dialog/list_view.h"

namespace loomcast {

class SoundList {
 public:
  /// Lists the ".wav" files among `fileNames` without their extension, and selects the sound that
  /// a slide's tag names.
  void FillSoundList(std::span<const std::string> fileNames, std::string_view tag,
                     const ListLanguage& language);

  /// Lists and selects a file by its name. A path without a folder changes nothing.
  void AddUserSound(std::string_view path);

  /// Whether the entry stands for the file chooser. That one is never selected.
  bool AsksForFile(size_t index) const;
  void Select(size_t index);

  /// Follows a change of style. An empty name is no sound; one that is not listed keeps the choice.
  void SelectDefaultSound(std::string_view name);
  /// Shows that each random transition brings its own sound, until the next default is selected.
  void SelectMatchingSound();

  /// What the slide's tag gets: empty, a name in the Sounds folder, or a path.
  std::string_view SelectedSound() const;
  ListView View() const;

 private:
  struct Entry {
    std::string text;
    std::string sound;  ///< Empty for the fixed entries.
  };

  bool SelectByPrefix(std::string_view prefix);

  std::vector<Entry> entries_;
  std::optional<size_t> selected_;
  std::string matchingText_;
  bool showsMatching_ = false;
};

}  // namespace loomcast
