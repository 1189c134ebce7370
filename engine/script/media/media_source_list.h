// The media sources of the scene, in the order of the script's IMAGE blocks. A host finds the
// pictures that it supplies by that order:
//
//   MediaSource* source = MediaSources().NodeAt(0);
//   if (source && source->Kind() == MediaKind::Remote) Fill(source->BoundBitmap());
//
// A source lasts until the engine is reset or its picture is purged.
#pragma once

#include <memory>
#include <string_view>

#include "engine/core/containers.h"
#include "engine/script/media/media_source.h"

namespace loomcast {

/// A clip for an ".avi" file, a picture sequence for a ".tga" file, and otherwise null.
[[nodiscard]] std::unique_ptr<MediaSource> CreateMediaSourceForFile(std::string_view path);

class MediaSourceList : public OwningList<MediaSource> {
 public:
  /// False when the picture has no source, and is bound to no file that one could play.
  bool FindOrCreateForImage(ImageHandle image);
  /// Deletes every source that is bound to the picture.
  void RemoveForImage(ImageHandle image);

  /// Follows a change of the scene's length. Does nothing unless both counts are positive.
  void RescaleTiming(int newFrames, int oldFrames);
  /// Stretches every active source to end at this time.
  void SeekToTime(double seconds);

 private:
  MediaSource* FindForImage(ImageHandle image) const;
};

MediaSourceList& MediaSources();

}  // namespace loomcast
