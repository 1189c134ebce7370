/*
 * Builds the list of sounds from file names and tracks which one is chosen. The first entry is
 * always "no sound" and the last asks for a file, and other methods rely on those two places.
 * Filling must come first, since on an empty list selecting and adding do nothing.
 */
#include "addin/dialog/sound_list.h"

#include <algorithm>

#include "engine/core/path.h"

namespace loomcast {
namespace {

constexpr std::string_view kSoundExtension = "wav";
constexpr size_t kNoSound = 0;
/// Where the user's files and the matching sound go.
constexpr size_t kInserted = 1;

}  // namespace

void SoundList::FillSoundList(std::span<const std::string> fileNames, std::string_view tag,
                              const ListLanguage& language) {
  *this = {};
  matchingText_ = language.matchingSound;
  for (const std::string& file : fileNames) {
    if (!EqualsIgnoringCase(ExtensionOf(file), kSoundExtension)) continue;
    // The extra 1 is the dot: "chime.wav" has 9 characters, and 9 - 3 - 1 = 5 leaves "chime".
    const std::string name = file.substr(0, file.size() - kSoundExtension.size() - 1);
    entries_.push_back({name, name});
  }
  // Sorted before the fixed entries go in, so that those keep the two ends whatever their text.
  std::ranges::stable_sort(entries_, language.comesBefore, &Entry::text);
  entries_.insert(entries_.begin(), {language.noSound});
  entries_.push_back({language.otherSound});

  if (tag.empty()) {
    selected_ = kNoSound;
  } else if (!SelectByPrefix(tag)) {
    // A tag with a folder becomes an entry of its own; a bare name that is not listed leaves
    // nothing selected.
    AddUserSound(tag);
  }
}

void SoundList::AddUserSound(std::string_view path) {
  if (entries_.empty() || FolderOf(path).empty()) return;
  entries_.insert(entries_.begin() + kInserted, {std::string(FileNameOf(path)), std::string(path)});
  selected_ = kInserted;
}

bool SoundList::AsksForFile(size_t index) const { return index + 1 == entries_.size(); }

void SoundList::Select(size_t index) {
  if (index < entries_.size() && !AsksForFile(index)) selected_ = index;
}

void SoundList::SelectDefaultSound(std::string_view name) {
  showsMatching_ = false;
  if (name.empty()) {
    Select(kNoSound);
  } else {
    SelectByPrefix(name);
  }
}

void SoundList::SelectMatchingSound() {
  Select(kNoSound);
  showsMatching_ = !entries_.empty();
}

std::string_view SoundList::SelectedSound() const {
  return selected_ ? entries_[*selected_].sound : std::string_view();
}

ListView SoundList::View() const {
  ListView view{.selected = selected_};
  for (const Entry& entry : entries_) view.entries.push_back(entry.text);
  if (showsMatching_) {
    // The extra line exists only in the view. `entries_` and `selected_` do not move, so
    // SelectedSound still gives an empty text.
    view.entries.insert(view.entries.begin() + kInserted, matchingText_);
    view.selected = kInserted;
  }
  return view;
}

bool SoundList::SelectByPrefix(std::string_view prefix) {
  const auto found = std::ranges::find_if(entries_, [=](const Entry& entry) {
    // The fixed entries have no sound and are passed over. An empty prefix would match the first
    // real sound, so both callers deal with empty names themselves.
    return !entry.sound.empty() && StartsWithIgnoringCase(entry.text, prefix);
  });
  if (found == entries_.end()) return false;
  selected_ = found - entries_.begin();
  return true;
}

}  // namespace loomcast
