/*
 * Copies transition settings between a `TagState` and PowerPoint slides through late-bound
 * property gets, puts and calls. Reading takes the tags and timing from the selected range;
 * writing stores the same tags, turns the built-in entry effect and sound off, and touches the
 * timing only where the state asks for it. Both directions go through one table of tag names, and
 * both ways of writing end in the same routine, given either a range or a single slide.
 */
#include "addin/win32/slide_tags.h"

namespace loomcast {
namespace {

// The dispatch ids of PowerPoint's object model, by interface.
struct ApplicationId {
  static constexpr DISPID kActiveWindow = 2004, kActivePresentation = 2005;
};
struct DocumentWindowId {
  static constexpr DISPID kSelection = 2003;
};
struct SelectionId {
  static constexpr DISPID kSlideRange = 2008;
};
struct PresentationId {
  static constexpr DISPID kSlides = 2011;
};
struct SlidesId {
  static constexpr DISPID kItem = 0, kCount = 11;
};
/// A range of slides has the same.
struct SlideId {
  static constexpr DISPID kSlideShowTransition = 2005, kTags = 2017;
};
struct TagsId {
  static constexpr DISPID kItem = 0, kAdd = 2003;
};
struct TransitionId {
  static constexpr DISPID kAdvanceOnClick = 2003, kAdvanceOnTime = 2004, kAdvanceTime = 2005,
                          kEntryEffect = 2006, kSoundEffect = 2009;
};
struct SoundEffectId {
  static constexpr DISPID kName = 2003, kType = 2004;
};

constexpr int32_t kNoEntryEffect = 0, kNoSoundEffect = 0;

// Reading and writing share this list, so a name changed here changes for both, and slides tagged
// under the old name are no longer matched. `visit` is generic because the reader assigns to the
// field while the writer only views it.
void ForEachTag(TagState& tags, auto visit) {
  visit("Vorta3D Transition", tags.transition);
  visit("Vorta3D Options", tags.options);
  visit("Vorta3D Background", tags.background);
  visit("Vorta3D Image0", tags.images[0]);
  visit("Vorta3D Image1", tags.images[1]);
  visit("Vorta3D Image2", tags.images[2]);
  visit("Vorta3D Sound", tags.sound);
}

// Looked up afresh for each read and write, so a write goes to whatever is selected at that
// moment.
AutomationObject SelectedSlides(const AutomationObject& application) {
  return application.Get(ApplicationId::kActiveWindow)
      .Get(DocumentWindowId::kSelection)
      .Get(SelectionId::kSlideRange);
}

/// `slide` may be a range.
void WriteSlide(const AutomationObject& slide, TagState& tags, RandomList* random) {
  // The pick must come first, since the loop below stores what it leaves in `tags`.
  if (random) random->PickNextRandomTransition(tags);
  const AutomationObject slideTags = slide.Get(SlideId::kTags);
  ForEachTag(tags, [&](std::string_view name, std::string_view value) {
    slideTags.Call(TagsId::kAdd, {name, value});
  });

  const AutomationObject transition = slide.Get(SlideId::kSlideShowTransition);
  transition.Put(TransitionId::kEntryEffect, kNoEntryEffect);
  // With the flag unset the slides keep their own values, which matters for a range whose slides
  // differ.
  if (tags.writesAdvanceOnClick) {
    transition.Put(TransitionId::kAdvanceOnClick, tags.timing.advanceOnClick);
  }
  if (tags.writesAdvanceOnTime) {
    transition.Put(TransitionId::kAdvanceOnTime, tags.timing.advanceOnTime);
    transition.Put(TransitionId::kAdvanceTime, tags.timing.advanceTime);
  }

  const AutomationObject sound = transition.Get(TransitionId::kSoundEffect);
  if (sound.Get<int32_t>(SoundEffectId::kType) != kNoSoundEffect) {
    sound.Put(SoundEffectId::kType, kNoSoundEffect);
    sound.Put(SoundEffectId::kName, "");
  }
}

}  // namespace

void ReadSlideTags(const AutomationObject& application, TagState& tags) {
  const AutomationObject range = SelectedSlides(application);
  const AutomationObject slideTags = range.Get(SlideId::kTags);
  ForEachTag(tags, [&](std::string_view name, auto& value) {
    value = slideTags.Call<std::string>(TagsId::kItem, {name});
  });

  const AutomationObject transition = range.Get(SlideId::kSlideShowTransition);
  tags.timing = {.advanceOnClick = transition.Get<int32_t>(TransitionId::kAdvanceOnClick),
                 .advanceOnTime = transition.Get<int32_t>(TransitionId::kAdvanceOnTime),
                 .advanceTime = transition.Get<float>(TransitionId::kAdvanceTime)};
  // Values just read count as unchanged; unless a flag is set after this, a write leaves the
  // timing alone.
  tags.writesAdvanceOnClick = tags.writesAdvanceOnTime = false;
}

void WriteTagsToSelection(const AutomationObject& application, TagState& tags, RandomList* random) {
  WriteSlide(SelectedSlides(application), tags, random);
}

void WriteTagsToAllSlides(const AutomationObject& application, TagState& tags, RandomList* random) {
  const AutomationObject slides =
      application.Get(ApplicationId::kActivePresentation).Get(PresentationId::kSlides);
  const int32_t count = slides.Get<int32_t>(SlidesId::kCount);
  // PowerPoint counts slides from 1: with a count of 3, this asks for items 1, 2 and 3. All slides
  // share `tags`, so with a random list it ends up holding the last slide's pick.
  for (int32_t i = 0; i < count; ++i) {
    WriteSlide(slides.Call<AutomationObject>(SlidesId::kItem, {i + 1}), tags, random);
  }
}

}  // namespace loomcast
