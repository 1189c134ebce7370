/*
 * Loads the host's picture into the bitmap and interpolates its field, or reports failure when no
 * picture has been described or the loading fails.
 */
#include "engine/script/media/remote_image_source.h"

namespace loomcast {

bool RemoteImageSource::FetchFrame(int, Bitmap& target) {
  if (picture_.size.IsEmpty() || picture_.depth == 0) return false;
  // A described picture without rows counts as fetched, and the target keeps what it held.
  if (picture_.pixels.empty()) return true;
  if (!target.LoadFromDibBits(picture_.pixels, picture_.size, DepthPixelFormat(picture_.depth),
                              picture_.bytesPerRow, Field())) {
    return false;
  }
  InterpolateField(target);
  return true;
}

bool RemoteImageSource::ReadKeyword(const ScriptLine& line) {
  return line.Is("DVISION") || line.Is("REMOTE");
}

}  // namespace loomcast
