// Prepares a rectangle of input 0 for video output: compresses its levels, and deals with the
// colours that a composite signal cannot carry. An input that hands out its own rows, as a picture
// of `Argb32` pixels does, is changed with them.
#pragma once

#include <cstdint>

#include "engine/core/flags.h"
#include "engine/image/filter/surface_filter.h"
#include "engine/image/filter/video_colour.h"

namespace loomcast {

/// Those that are set apply in the order `Ntsc`, `Pal`, `UserLevels`.
enum class VideoOption : uint8_t {
  /// The levels and the colour limits of NTSC.
  Ntsc = 1,
  /// The user's levels and the limits of NTSC. Pixels with alpha 0 go black, below every level, so
  /// that a mixer can key on them.
  UserLevels = 2,
  /// Only the colour limits of PAL.
  Pal = 4,
};

enum class IllegalColours { Keep, Blacken, Correct };

class VideoLevelsFilter final : public SurfaceFilter {
 public:
  VideoLevelsFilter() : SurfaceFilter(TransferFlag::BottomUp) {}

  /// `userLevel` is in percent, as for `VideoLevels::User`.
  void SetVideoLevelsOptions(Flags<VideoOption> options, IllegalColours illegalColours,
                             double userLevel = 0);
  /// A rectangle whose right or bottom is 0, as at first, stands for the whole render target (see
  /// `ImageSystem::GetRenderTargetSize`). False for a reversed one, which the run will refuse.
  bool SetVideoLevelsRect(const PixelRect& rect);

  /// `BadArguments`, `OutOfMemory`, `ReadFailure` or `Stopped`; only a complete run ends the write.
  [[nodiscard]] ImageStatus RunVideoLevelsFilter();
  ImageStatus Run() override { return RunVideoLevelsFilter(); }

 private:
  Pixel FilterPixel(Pixel pixel);
  Pixel Limit(Pixel pixel, VideoGamut& gamut) const;

  Flags<VideoOption> options_;
  IllegalColours illegalColours_ = IllegalColours::Keep;
  VideoLevels userLevels_ = VideoLevels::User(0);
  PixelRect rect_{};
  VideoGamut ntsc_{VideoStandard::Ntsc};
  VideoGamut pal_{VideoStandard::Pal};
};

}  // namespace loomcast
