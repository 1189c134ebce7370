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

/// A timing check box shows neither state while the slides differ.
enum class CheckState { Unchecked, Checked, Mixed };

/// The two check boxes and the number that say when a slide advances, and which the user changed.
struct TimingFields {
  CheckState onClick = CheckState::Unchecked;
  CheckState onTime = CheckState::Unchecked;
  std::string seconds;
  bool changedOnClick = false;
  /// The automatic-advance box or its seconds.
  bool changedOnTime = false;

  /// Whole seconds only, and none unless the slides advance by themselves after one time.
  [[nodiscard]] static TimingFields From(const SlideTiming& timing);
  /// What the fields say; a box that shows no state counts as unchecked.
  [[nodiscard]] SlideTiming ToTiming() const;
  /// The automatic advance and its seconds show what every slide has.
  [[nodiscard]] bool ShowsOneTime() const;
};

/// Where the dialog's choices go.
enum class SlideScope { Selection, EverySlide };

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

  /// Completes the tags. The selected slides take the timing that the user changed, and every slide
  /// takes all of it that was shown, save what the selected slides differ in.
  void Confirm(const TimingFields& timing, SlideScope scope);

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
