// Shadow maps: for every light that casts shadows, depth maps of the scene seen from the light, and
// the test that tells the lighting code how much of the light reaches a point.
//
// Each texel keeps the nearest and the second-nearest caster depth and ends as their midpoint, so
// that a closed object does not shadow its own lit side and a lone surface casts no shadow at all.
// Point lights get six cube faces (0 +z, 1 -z, 2 +y, 3 -y, 4 +x, 5 -x of the light's eye-space
// axes); distant and spot lights one map looking along their axis. The test takes a jittered grid
// of samples around the point's map position and returns the lit fraction, which softens edges.
//
// Maps live in the frame's arena until the frame ends; everything a build needs only while it runs
// comes from an arena of its own, released on every exit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/core/vector.h"
#include "engine/shading/frame_state.h"

namespace loomcast {

/// Sets `frame.shadow` from the scene's shadow settings and the frame size. The maps are off
/// unless the scene's shadows are on and the frame takes the A-buffer path.
void PrepareShadowFrame(ScanlineFrame& frame);

enum class ShadowBuildResult : uint8_t {
  Done,
  /// Aborted, or the scene could not be read: the light is left out of the frame.
  Failed,
  /// The frame's arena ran out; the frame fails.
  OutOfMemory,
};

struct ShadowBuild {
  ShadowBuildResult result = ShadowBuildResult::Done;
  /// Building the map of every caster met a shadow-catcher model.
  bool wantsCatcherMap = false;
  /// The most memory that the build held besides the map, which it gave back: for the benchmarks.
  size_t workingBytes = 0;
};

/// Builds one of the light's maps into `light.shadowMaps`. `Done` with nothing built while the
/// frame's maps are off.
[[nodiscard]] ShadowBuild BuildShadowMap(ScanlineFrame& frame, RenderLight& light,
                                         ShadowMapIndex map);

/// How much of the light reaches `eyePoint` (eye space): 0 none to 255 all. The pixel's column and
/// line only choose the jitter. Points outside a spot light's cone, behind it, or at a point
/// light's position, and lights without a map, are lit.
[[nodiscard]] int ShadowTest(const ScanlineFrame& frame, const RenderLight& light, Vec3 eyePoint,
                             int32_t pixelColumn, int32_t pixelLine);

inline constexpr size_t kShadowJitterWords = 1024;

/// The sample offsets of the test: fixed for the life of the process.
std::span<const uint32_t, kShadowJitterWords> ShadowJitterTable();

}  // namespace loomcast
