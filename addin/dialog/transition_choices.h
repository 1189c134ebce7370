// The transition dialog without its window: what it offers, what is chosen, and what each choice
// does to the tags. It edits them in place, so that the preview can follow.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "addin/dialog/direction_pad.h"
#include "addin/dialog/list_view.h"
#include "addin/dialog/sound_list.h"
#include "addin/tag_state.h"
#include "addin/transition/transition_folder.h"

namespace loomcast {

/// The two check boxes and the number that say when a slide advances.
struct TimingFields {
  bool onClick = false;
  bool onTime = false;
  std::string seconds;

  /// Whole seconds only, and none unless the slide advances by itself.
  [[nodiscard]] static TimingFields From(const SlideTiming& timing);
  [[nodiscard]] SlideTiming ToTiming() const;
};

class TransitionChoices {
 public:
  /// Starts from what `tags` hold. `lastSpeed` is offered when they name no installed transition.
  TransitionChoices(TagState& tags, TransitionFolder folder,
                    std::span<const std::string> soundFiles, Speed lastSpeed,
                    ListLanguage language);

  /// Without any, all the lists are empty and only the timing can be chosen.
  bool HasTransitions() const { return !volumes_.entries.empty(); }

  const ListView& Volumes() const { return volumes_; }
  /// No transition, a random one, and then the volume's styles.
  ListView Styles() const;
  /// Null unless one of the volume's styles is selected.
  const TransitionStyleInfo* GetSelectedStyle() const;
  bool IsRandom() const { return selectedStyle_ == kRandom; }
  const DirectionPad& Pad() const { return pad_; }
  Speed GetSpeed() const { return speed_; }
  SoundList& Sounds() { return sounds_; }

  bool OffersSpeed() const { return selectedStyle_ != kNoTransition; }
  bool OffersSound() const { return OffersSpeed() && !IsRandom(); }
  bool OffersOptions() const;

  // An index is that of an entry of the list.
  void ChooseVolume(size_t index);
  void ChooseStyle(size_t index);
  /// False, and no change, for a direction that the style does not offer.
  bool ChooseDirection(Direction direction);
  void ChooseSpeed(Speed speed);

  /// Completes the tags. Without a timing the slides keep theirs.
  void Confirm(const std::optional<TimingFields>& timing);

 private:
  static constexpr size_t kNoTransition = 0, kRandom = 1, kFirstStyle = 2;

  void FillVolumeList();
  void FillStyleList();
  bool SelectStyleByFile(std::string_view fileName);
  void UpdateForStyle();
  void CollectTagsFromDialog();
  void SetTransitionTag(std::string_view fileName);

  TagState& tags_;
  TransitionFolder folder_;
  ListLanguage language_;

  ListView volumes_;
  std::vector<TransitionStyleInfo> styles_;
  std::optional<size_t> selectedStyle_;
  DirectionPad pad_;
  Speed speed_ = Speed::Medium;
  SoundList sounds_;
};

}  // namespace loomcast
