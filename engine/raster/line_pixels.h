// Writing one pixel of the line being built, for the span shaders.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/shading/frame_state.h"

namespace loomcast {

/// How a new surface meets the one already in a pixel.
enum class DepthBlend : uint8_t {
  Replace = 0,  ///< Clearly nearer: it replaces the pixel.
  Behind = 1,   ///< Within the depth bias and not nearer: mixed in; the depth stays.
  InFront = 2,  ///< Within the depth bias and nearer: mixed in; its depth is stored.
  Hidden = 3,   ///< Not drawn: only `MeetPixel` gives it.
};

/// How a surface of `ownerId` at `depth` meets pixel x. A surface never blends with its own
/// owner's: the nearer one wins. Another owner's surface within the depth bias is blended, so that
/// touching objects meet without a jagged seam. One byte, which the pixel walks keep in a register.
[[nodiscard]] inline DepthBlend MeetPixel(int32_t storedDepth, uint16_t storedOwner, int32_t bias,
                                          DepthCode depth, uint16_t ownerId) {
  const int32_t z = depth;
  if (storedOwner == ownerId) return z < storedDepth ? DepthBlend::Replace : DepthBlend::Hidden;
  if (z - bias > storedDepth) return DepthBlend::Hidden;
  if (z + bias < storedDepth) return DepthBlend::Replace;
  return z < storedDepth ? DepthBlend::InFront : DepthBlend::Behind;
}

/// `MeetPixel`, or none when the surface is hidden.
[[nodiscard]] inline std::optional<DepthBlend> PixelVisibility(int32_t storedDepth,
                                                               uint16_t storedOwner, int32_t bias,
                                                               DepthCode depth, uint16_t ownerId) {
  const DepthBlend mode = MeetPixel(storedDepth, storedOwner, bias, depth, ownerId);
  if (mode == DepthBlend::Hidden) return std::nullopt;
  return mode;
}

/// `PixelVisibility` against what pixel x of the line holds.
[[nodiscard]] inline std::optional<DepthBlend> PixelVisibility(const ScanlineFrame& frame,
                                                               int32_t x, DepthCode depth,
                                                               uint16_t ownerId) {
  const auto at = static_cast<size_t>(x);
  return PixelVisibility(frame.lines.depth[at], frame.lines.owner[at], frame.depthBias, depth,
                         ownerId);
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
