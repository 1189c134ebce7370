// Writing one pixel of the line being built, for the span shaders.
#pragma once

#include <cassert>
#include <cstdint>

#include "engine/shading/frame_state.h"

namespace loomcast {

/// How a new surface that shows meets the one already in a pixel.
enum class DepthBlend : uint8_t {
  Replace,  ///< Clearly nearer: it replaces the pixel.
  Behind,   ///< Within the depth bias and not nearer: mixed in; the depth stays.
  InFront,  ///< Within the depth bias and nearer: mixed in; its depth is stored.
};

/// How a new surface meets a pixel: hidden, or shown in one of the ways of `DepthBlend`, under
/// its codes so that `BlendOf` costs nothing. One byte, which the pixel walks keep in a register
/// and test in one comparison.
enum class PixelMeeting : uint8_t {
  Replace = static_cast<uint8_t>(DepthBlend::Replace),
  Behind = static_cast<uint8_t>(DepthBlend::Behind),
  InFront = static_cast<uint8_t>(DepthBlend::InFront),
  Hidden,
};

/// How a surface that shows is put in: the blend of a meeting other than `Hidden`.
constexpr DepthBlend BlendOf(PixelMeeting shown) {
  assert(shown != PixelMeeting::Hidden);
  return static_cast<DepthBlend>(shown);
}

/// How a surface of `ownerId` at `depth` meets a pixel that holds `storedDepth` of `storedOwner`.
/// A surface never blends with its own owner's: the nearer one wins. Another owner's surface
/// within the depth bias is blended, so that touching objects meet without a jagged seam.
[[nodiscard]] inline PixelMeeting MeetPixel(int32_t storedDepth, uint16_t storedOwner, int32_t bias,
                                            DepthCode depth, uint16_t ownerId) {
  const int32_t z = depth;
  if (storedOwner == ownerId) return z < storedDepth ? PixelMeeting::Replace : PixelMeeting::Hidden;
  if (z - bias > storedDepth) return PixelMeeting::Hidden;
  if (z + bias < storedDepth) return PixelMeeting::Replace;
  return z < storedDepth ? PixelMeeting::InFront : PixelMeeting::Behind;
}

/// The nearest depth code at which a surface of `ownerId` is hidden in a pixel that holds
/// `storedDepth` of `storedOwner`: `MeetPixel` is `Hidden` for this depth and every one behind it,
/// and for no nearer one. For walks that test one pixel at more than one depth.
[[nodiscard]] inline int32_t HiddenFrom(int32_t storedDepth, uint16_t storedOwner, int32_t bias,
                                        uint16_t ownerId) {
  return storedOwner == ownerId ? storedDepth : storedDepth + bias + 1;
}

/// `MeetPixel` against what pixel x of the line holds.
[[nodiscard]] inline PixelMeeting MeetPixel(const ScanlineFrame& frame, int32_t x, DepthCode depth,
                                            uint16_t ownerId) {
  const auto at = static_cast<size_t>(x);
  return MeetPixel(frame.lines.depth[at], frame.lines.owner[at], frame.depthBias, depth, ownerId);
}

/// Mixes R, G, B into the pixel by the depth distance (modes `Behind` and `InFront`); leaves the
/// alpha byte alone.
void BlendLinePixelByDepth(ScanlineFrame& frame, DepthBlend mode, int32_t x, DepthCode depth,
                           uint8_t red, uint8_t green, uint8_t blue);

/// Puts an opaque surface into the pixel: replaced or blended by `mode`, then opaque and owned.
inline void PutOpaquePixel(ScanlineFrame& frame, DepthBlend mode, int32_t x, DepthCode depth,
                           uint16_t ownerId, uint8_t red, uint8_t green, uint8_t blue) {
  const auto at = static_cast<size_t>(x);
  if (mode == DepthBlend::Replace) {
    frame.lines.colour[at] = PackLinePixel(red, green, blue, 0);
    frame.lines.depth[at] = depth;
  } else {
    BlendLinePixelByDepth(frame, mode, x, depth, red, green, blue);
    frame.lines.colour[at] &= 0x00FFFFFF;
  }
  frame.lines.owner[at] = ownerId;
}

}  // namespace loomcast
