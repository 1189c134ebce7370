// Where a surface point reads its object's environment map: the view direction reflected about the
// normal, sent from the point to a sphere around the object, and the direction from the object's
// centre to where it lands, as two angles in the environment's frame.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/core/vector.h"
#include "engine/shading/frame_state.h"
#include "engine/shading/vector16.h"

namespace loomcast {

/// The frame's pixel size on the window, and the rotation from view directions to those of the
/// environment (its translation is dropped).
void SetupEnvironmentFrame(ScanlineFrame& frame, const Matrix4& viewToEnvironment);

struct EnvironmentAngles {
  /// Around the vertical axis: one turn is 65536, -32768..32768.
  int32_t u = 0;
  /// From straight down (0) to straight up (65536).
  int32_t v = 0;
  int32_t side = 1;  ///< -1 for a negative u angle.
};

/// Nothing when the pixel's depth is 0. `normal` (view space, 16-bit) is normalised, and bent to
/// the silhouette where it and the face normal lie on different sides of the view.
std::optional<EnvironmentAngles> EnvMapLookup(const ScanlineFrame& frame, PixelRecord pixel,
                                              Vec3 objectCentre, Vector16& normal, float reach,
                                              Vec3 faceNormal);

}  // namespace loomcast
