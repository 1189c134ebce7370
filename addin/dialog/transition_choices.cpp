/*
 * Holds the state behind the transition dialog and writes each choice through to the caller's
 * tags. Choices cascade: a volume refills the styles and selects no transition, and a style resets
 * the direction and the sound and then rewrites the transition's tags. Opening on an installed
 * transition bypasses that cascade, so what the slide already has is kept. Timing and sound reach
 * the tags only on confirmation.
 */
#include "addin/dialog/transition_choices.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "addin/dialog/option_choices.h"
#include "engine/core/numeric.h"

namespace loomcast {

namespace {

/// The value that a range of slides gives for a yes-or-no property on which they differ.
constexpr int32_t kSlidesDiffer = -2;

CheckState ShownCheck(int32_t value) {
  // Tested first, because the mixed value is nonzero too and would otherwise show as checked.
  if (value == kSlidesDiffer) return CheckState::Mixed;
  return value != 0 ? CheckState::Checked : CheckState::Unchecked;
}

}  // namespace

TimingFields TimingFields::From(const SlideTiming& timing) {
  TimingFields fields{.onClick = ShownCheck(timing.advanceOnClick),
                      .onTime = ShownCheck(timing.advanceOnTime)};
  // Slides that differ give a negative time, which must not be written back.
  if (fields.onTime == CheckState::Checked && timing.advanceTime >= 0) {
    // The fraction is dropped: 2.7 seconds shows as "2". Since the change flags start false, a
    // selection's own 2.7 survives unless the user edits the field.
    fields.seconds = FormatInteger(Truncate(timing.advanceTime));
  }
  return fields;
}

bool TimingFields::ShowsOneTime() const {
  // An unchecked box needs no seconds. A checked one with an empty text is what From gives for
  // slides whose times differ.
  return onTime == CheckState::Unchecked || (onTime == CheckState::Checked && !seconds.empty());
}

SlideTiming TimingFields::ToTiming() const {
  constexpr int32_t kTrue = -1;
  const bool advancesOnTime = onTime == CheckState::Checked;
  // Text that is not a number counts as 0 seconds, and so does a negative number after the clamp
  // below. The clamp works on the double because converting one beyond the range of float is
  // undefined.
  const double time = advancesOnTime ? ParseReal(seconds).value_or(0) : 0;
  return {.advanceOnClick = onClick == CheckState::Checked ? kTrue : 0,
          .advanceOnTime = advancesOnTime ? kTrue : 0,
          .advanceTime =
              static_cast<float>(std::clamp<double>(time, 0, std::numeric_limits<float>::max()))};
}

TransitionChoices::TransitionChoices(TagState& tags, TransitionFolder folder,
                                     std::span<const std::string> soundFiles, Speed lastSpeed,
                                     ListLanguage language)
    : tags_(tags), folder_(std::move(folder)), language_(std::move(language)) {
  // Must come before HasTransitions, which only looks at whether this list is empty.
  FillVolumeList();
  if (!HasTransitions()) {
    tags_.transition = {};
    return;
  }

  const TransitionTag tag = TransitionTag::Parse(tags_.transition);
  // The saved direction is an index among the enabled buttons, so it can be applied only after
  // SelectStyleByFile has set the mask.
  if (SelectStyleByFile(tag.fileName)) {
    pad_.SelectDirectionByIndex(tag.direction);
    speed_ = ParseSpeed(tags_.options);
  } else {
    ChooseVolume(0);
    speed_ = lastSpeed;
  }
  // Filled last: ChooseVolume above also resets the sound, which does nothing while the list is
  // empty, and the slide's own sound is then selected here.
  sounds_.FillSoundList(soundFiles, tags_.sound, language_);
}

ListView TransitionChoices::Styles() const {
  if (!HasTransitions()) return {};
  // The two fixed entries must stay in this order, as their positions are kNoTransition and
  // kRandom.
  ListView view{{language_.noTransition, language_.randomTransition}, selectedStyle_};
  for (const TransitionStyleInfo& style : styles_)
    view.entries.emplace_back(style.header.styleName);
  return view;
}

const TransitionStyleInfo* TransitionChoices::GetSelectedStyle() const {
  // An empty optional compares less than any value, so having no selection gives null as well.
  // Index 2 is the volume's first style, `styles_[0]`.
  return selectedStyle_ >= kFirstStyle ? &styles_[*selectedStyle_ - kFirstStyle] : nullptr;
}

bool TransitionChoices::OffersOptions() const {
  const TransitionStyleInfo* style = GetSelectedStyle();
  return style && (OffersBackground(*style) || OffersImages(*style));
}

void TransitionChoices::ChooseVolume(size_t index) {
  if (index >= volumes_.entries.size()) return;
  volumes_.selected = index;
  FillStyleList();
  // The old selection belonged to the other volume's styles. This also clears that volume's
  // transition from the tags.
  ChooseStyle(kNoTransition);
}

void TransitionChoices::ChooseStyle(size_t index) {
  if (index >= kFirstStyle + styles_.size()) return;
  selectedStyle_ = index;
  UpdateForStyle();
}

bool TransitionChoices::ChooseDirection(Direction direction) {
  if (!pad_.SelectOnly(direction)) return false;
  if (const size_t blank = tags_.transition.View().find(' '); blank != std::string_view::npos) {
    SetTransitionTag(tags_.transition.View().substr(0, blank));
  }
  return true;
}

void TransitionChoices::ChooseSpeed(Speed speed) {
  speed_ = speed;
  tags_.options = SpeedWord(speed);
}

void TransitionChoices::Confirm(const TimingFields& timing, SlideScope scope) {
  if (const TransitionStyleInfo* style = GetSelectedStyle()) {
    // The background and images are left alone here, so changes made to them since the style was
    // chosen survive.
    SetTransitionTag(style->fileName);
    tags_.options = SpeedWord(speed_);
  }
  const SlideTiming chosen = timing.ToTiming();
  const bool everySlide = scope == SlideScope::EverySlide;
  // An untouched box is written only for every slide, and then only if it showed a definite state.
  // For a mere selection it stays unwritten, so each slide keeps its own value.
  tags_.writesAdvanceOnClick =
      timing.changedOnClick || (everySlide && timing.onClick != CheckState::Mixed);
  tags_.writesAdvanceOnTime = timing.changedOnTime || (everySlide && timing.ShowsOneTime());
  if (tags_.writesAdvanceOnClick) tags_.timing.advanceOnClick = chosen.advanceOnClick;
  if (tags_.writesAdvanceOnTime) {
    tags_.timing.advanceOnTime = chosen.advanceOnTime;
    tags_.timing.advanceTime = chosen.advanceTime;
  }
  tags_.sound = sounds_.SelectedSound();
}

void TransitionChoices::FillVolumeList() {
  volumes_.entries = folder_.ListVolumes();
  std::ranges::stable_sort(volumes_.entries, language_.comesBefore);
}

void TransitionChoices::FillStyleList() {
  // The selection is an index into `styles_`, so it is dropped before that list is replaced. A
  // volume must be selected by now, or `value()` throws.
  selectedStyle_.reset();
  tags_.selectedVolume = volumes_.entries[volumes_.selected.value()];
  styles_ = folder_.ListStyles(tags_.selectedVolume);
  std::ranges::stable_sort(styles_, language_.comesBefore, [](const TransitionStyleInfo& style) {
    return std::string(style.header.styleName);
  });
}

/// False when there is no such transition. One whose volume is listed in another case is not among
/// that volume's styles, and then no style is selected.
bool TransitionChoices::SelectStyleByFile(std::string_view fileName) {
  const std::optional<TransitionStyleInfo> wanted = folder_.ReadStyle(fileName);
  if (!wanted) return false;

  const auto volume = std::ranges::find_if(volumes_.entries, [&](const std::string& name) {
    return EqualsIgnoringCase(name, wanted->header.volumeName);
  });
  // A volume that is not in the list falls back to the first one. There is at least one, since the
  // constructor stops earlier without any.
  volumes_.selected = volume == volumes_.entries.end() ? 0 : volume - volumes_.entries.begin();
  FillStyleList();

  const auto style = std::ranges::find_if(styles_, [&](const TransitionStyleInfo& each) {
    return EqualsIgnoringCase(each.fileName, fileName);
  });
  if (style != styles_.end()) {
    selectedStyle_ = kFirstStyle + (style - styles_.begin());
    // This checks no direction; the constructor does so from the tag.
    pad_.SetDirectionMask(style->header.directions);
  }
  return true;
}

void TransitionChoices::UpdateForStyle() {
  const TransitionStyleInfo* style = GetSelectedStyle();
  // Without a style the mask is empty, every button is disabled, and the selection below does
  // nothing.
  pad_.SetDirectionMask(style ? style->header.directions : DirectionMask());
  pad_.SelectDirectionByIndex(0);
  if (IsRandom()) {
    sounds_.SelectMatchingSound();
  } else {
    sounds_.SelectDefaultSound(style ? style->header.defaultSound.View() : "");
  }
  // Last, because the transition tag includes the index of the direction just selected.
  CollectTagsFromDialog();
}

void TransitionChoices::CollectTagsFromDialog() {
  // Everything from the previous style goes first, so choosing none or random leaves no file name,
  // background or images set here.
  tags_.ClearTransition();
  if (const TransitionStyleInfo* style = GetSelectedStyle()) {
    SetTransitionTag(style->fileName);
    tags_.background = style->background.name.View();
    for (int slot = 0; slot < kImageSlots; ++slot) {
      tags_.images[slot] = style->imageSlots[slot].defaultFile.View();
    }
  }
  tags_.options = SpeedWord(speed_);
}

void TransitionChoices::SetTransitionTag(std::string_view fileName) {
  tags_.transition = TransitionTag{std::string(fileName), pad_.GetDirectionIndex()}.Format();
}

}  // namespace loomcast
