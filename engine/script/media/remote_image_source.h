// A media source whose picture the host supplies, as the add-in does with the slides.
#pragma once

#include <cstddef>

#include "engine/script/media/media_source.h"

namespace loomcast {

/// Bottom-up rows that the host owns, and keeps alive for as long as the source has them.
struct HostPicture {
  PixelSize size{};
  int depth = 0;           ///< 8, 16, 24 or 32.
  size_t bytesPerRow = 0;  ///< 0 for rows without padding.
  RowView pixels{};
};

class RemoteImageSource final : public MediaSource {
 public:
  void SetHostPicture(const HostPicture& picture) {
    picture_ = picture;
    ClearCache();
  }

  MediaKind Kind() const override { return MediaKind::Remote; }
  /// Every number gives the host's picture. False while the host has described none.
  bool FetchFrame(int number, Bitmap& target) override;
  bool ReadKeyword(const ScriptLine& line) override;

 private:
  std::string FormatKeywords() const override { return "\t\tRemote\n"; }

  HostPicture picture_;
};

}  // namespace loomcast
