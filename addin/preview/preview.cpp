/*
 * Turns a set of changes into engine loads, and then plays the result. `UpdatePreview` either
 * refreshes the transition already loaded or loads it from its file, and both ways go through
 * `Refresh` before `PlayPreview` runs. `loaded_` chooses between the two, and `order_` decides
 * which engine source each sample slide fills.
 */
#include "addin/preview/preview.h"

#include <new>
#include <utility>

#include "addin/preview/engine_host.h"
#include "engine/core/scope_guard.h"
#include "engine/device/texture_cache.h"
#include "engine/script/media/media_source_list.h"

namespace loomcast {

Preview::Preview(const TagState& tags, TransitionFolder folder, PreviewSlides slides,
                 PlaybackClock& clock)
    : tags_(tags), folder_(std::move(folder)), slides_(std::move(slides)), clock_(clock) {}

Preview::~Preview() { MediaSources().DeleteAll(); }

bool Preview::UpdatePreview(Flags<PreviewChange> changes, CullingMode culling) try {
  if (playing_ || tags_.transition.IsEmpty()) return false;
  // A new direction or style needs another scene, so these two force a full load. Other changes
  // are applied to the scene in place.
  if (loaded_ && !changes.HasAny(PreviewChange::Direction, PreviewChange::Style)) {
    Refresh(changes);
  } else if (!LoadForPreview(culling)) {
    return false;
  }
  PlayPreview();
  return true;
} catch (const std::bad_alloc&) {
  // A transition that is too large does not play. The next load starts from a reset.
  loaded_ = false;
  return false;
}

bool Preview::LoadForPreview(CullingMode culling) {
  // Cleared first, so that a failure or an exception further down makes the next update load anew.
  loaded_ = false;
  if (!LoadTransition(folder_, TransitionTag::Parse(tags_.transition))) return false;
  Refresh({PreviewChange::Speed, PreviewChange::Images, PreviewChange::Background});
  loaded_ = PrepareShow(culling);
  return loaded_;
}

void Preview::Refresh(Flags<PreviewChange> changes) {
  ReloadSlidePictures();
  if (changes.Has(PreviewChange::Speed)) ApplySpeed();
  if (changes.Has(PreviewChange::Images)) LoadImages(tags_.images, folder_);
  if (changes.Has(PreviewChange::Background)) LoadBackground(tags_.background, folder_);
  // Last, so that every new picture shows in this very play.
  CreateDeviceTextures();
}

void Preview::ReloadSlidePictures() {
  int first = kOutgoingSlideSource, second = kIncomingSlideSource;
  if (order_ == PreviewOrder::SecondGoesOut) std::swap(first, second);

  // The sources keep their roles and the slides move between them: after one play, `first` fills
  // the incoming source.
  if (slides_.first) LoadSlidePicture(first, *slides_.first);
  // A file that cannot be read falls through to the `second` slide.
  if (slides_.secondFile && LoadPictureFromPath(second, *slides_.secondFile, folder_)) return;
  if (slides_.second) LoadSlidePicture(second, *slides_.second);
}

void Preview::ApplySpeed() {
  using namespace std::chrono_literals;
  const auto mentions = [&](std::string_view word) {
    return tags_.options.View().find(word) != std::string_view::npos;
  };
  // A text with neither word plays for 2 seconds.
  duration_ = mentions("Fast") ? 1s : mentions("Slow") ? 3s : 2s;
}

void Preview::PlayPreview() {
  // While this is set, `UpdatePreview` returns false at once.
  const ScopedValue playing(playing_, true);
  PlayTransition(duration_, clock_);
  order_ = order_ == PreviewOrder::FirstGoesOut ? PreviewOrder::SecondGoesOut
                                                : PreviewOrder::FirstGoesOut;
}

}  // namespace loomcast
