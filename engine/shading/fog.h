// Fog: finished pixels are blended toward the background colour by their depth, along a linear
// ramp from a start distance to an end distance, up to a maximum density. The ramp is worked out
// once per frame in the fog depth scale, 0 at the frame's near depth to 65536 at its far depth, so
// that each pixel costs integer arithmetic only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/scene/settings/background.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/shading/fixed_point.h"

namespace loomcast {

/// A pixel's depth on the fog scale: 2 x (code - 0x4000), so 0..65534.
constexpr uint16_t FogDepth(DepthCode code) {
  const DepthCode clamped = code < kDepthCodeNear  ? kDepthCodeNear
                            : code > kDepthCodeFar ? kDepthCodeFar
                                                   : code;
  return static_cast<uint16_t>(2 * (clamped - kDepthCodeNear));
}

struct FogRamp {
  static constexpr uint32_t kNoFog = 65536;

  uint32_t start = kNoFog;  ///< Fog depth where the fog begins; `kNoFog` for none at all.
  uint32_t length = 0;
  /// 16.16 fractions 0..65536 of fog colour at the start and from the end on.
  uint32_t startFactor = 0;
  uint32_t endFactor = 0;
  std::array<uint8_t, 4> colour{};  ///< B, G, R and the fourth byte, as in line pixels.

  bool IsOff() const { return start >= kNoFog; }
  /// The fraction of fog colour at a fog depth.
  uint32_t FactorAt(uint32_t depth) const;
};

/// The depth range of the frame as its depth codes see it, and the z projection factor.
struct FogDepthRange {
  double nearDepth = 0;  ///< Under perspective in the -1/z form of the depth codes.
  double farDepth = 0;
  bool perspective = false;
  double zFactor = 1;
};

FogRamp MakeFogRamp(const FogSettings& fog, const BackgroundColour& colour,
                    const FogDepthRange& range);

enum class FogBlend : uint8_t {
  TowardColour,  ///< Toward the fog colour.
  Darken,        ///< Toward black, alpha included.
};

/// Fogs line pixels (bytes B, G, R, A) that share one fog depth.
void FogPixels(const FogRamp& ramp, std::span<uint32_t> pixels, uint32_t fogDepth,
               FogBlend blend = FogBlend::TowardColour);

}  // namespace loomcast
