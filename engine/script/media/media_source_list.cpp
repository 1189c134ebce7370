/*
 * Keeps the scene's media sources, finds them by the picture they are bound to, and passes changes
 * of time on to the active ones. A missing source can be made from the picture's own file, with
 * the extension deciding its kind.
 */
#include "engine/script/media/media_source_list.h"

#include <utility>

#include "engine/core/path.h"
#include "engine/script/media/avi_source.h"
#include "engine/script/media/image_sequence_source.h"

namespace loomcast {

std::unique_ptr<MediaSource> CreateMediaSourceForFile(std::string_view path) {
  const std::string_view extension = ExtensionOf(path);
  if (EqualsIgnoringCase(extension, "AVI")) return std::make_unique<AviSource>(path);
  if (EqualsIgnoringCase(extension, "TGA")) return std::make_unique<ImageSequenceSource>(path);
  return nullptr;
}

bool MediaSourceList::FindOrCreateForImage(ImageHandle image) {
  if (FindForImage(image)) return true;
  const ImageBase* picture = ResolveImageHandle(image);
  if (!picture) return false;
  MediaSource* source = Append(CreateMediaSourceForFile(picture->GetSourceFileName()));
  if (source) source->Bind(image);
  return source != nullptr;
}

// More than one source can be bound to a picture, as ReadImageBlock appends without looking for an
// earlier one. The search starts afresh after each removal, so no iterator outlives the change.
void MediaSourceList::RemoveForImage(ImageHandle image) {
  while (const MediaSource* source = FindForImage(image)) Remove(source);
}

void MediaSourceList::RescaleTiming(int newFrames, int oldFrames) {
  // Times that were once scaled to nothing could never be scaled back.
  if (newFrames <= 0 || oldFrames <= 0) return;
  // Going from 100 to 150 frames gives 3/2.
  const Rational ratio = MakeRational(newFrames, oldFrames).value;
  for (const auto& source : *this) {
    if (source->IsActive()) source->RescaleTiming(ratio);
  }
}

void MediaSourceList::SeekToTime(double seconds) {
  constexpr int kStepsPerSecond = 200;
  // The time is cut down to a multiple of 1/200 second: 2.508 gives 501 steps, which is 2.505.
  const Rational end = MakeRational(Truncate(seconds * kStepsPerSecond), kStepsPerSecond).value;
  for (const auto& source : *this) {
    if (source->IsActive()) source->SeekTo(end);
  }
}

MediaSource* MediaSourceList::FindForImage(ImageHandle image) const {
  const auto found = std::ranges::find(*this, image, &MediaSource::Image);
  return found != end() ? found->get() : nullptr;
}

MediaSourceList& MediaSources() {
  static MediaSourceList list;
  return list;
}

}  // namespace loomcast
