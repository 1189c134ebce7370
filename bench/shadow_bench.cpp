// Shadow maps of a point light at the largest map size: six 2048 x 2048 faces over a room full of
// boxes. Four times the casters may take at most five times as long; the frame's memory for the
// maps is printed, since it must fit in a 32-bit host.

#include <cstdio>

#include "bench/bench.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/shading/shadow/shadow_map.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast::bench {
namespace {

/// A room around the light, and `rows` x `rows` boxes on each of its six sides.
void BuildRoom(int rows) {
  ResetWholeScene();
  RenderSettings().shadows.everyObjectReceives = true;
  (void)AddBox({{-400, -400, -400}, {400, 400, 400}});
  const float step = 300.0f / static_cast<float>(rows);
  for (int axis = 0; axis < 3; ++axis) {
    for (const float sign : {1.0f, -1.0f}) {
      for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < rows; ++j) {
          Vec3 low, high;
          low[axis] = sign * 150 - 5;
          high[axis] = sign * 150 + 5;
          const int a = (axis + 1) % 3, b = (axis + 2) % 3;
          low[a] = -150 + step * static_cast<float>(i);
          high[a] = low[a] + step * 0.6f;
          low[b] = -150 + step * static_cast<float>(j);
          high[b] = low[b] + step * 0.6f;
          (void)AddBox({low, high});
        }
      }
    }
  }
}

struct MapMemory {
  size_t maps = 0;     ///< What the frame keeps.
  size_t working = 0;  ///< What the build held besides, while it ran.
};

/// Builds the light's six maps in a 2048-pixel frame.
MapMemory BuildPointLightMaps() {
  FrameArena arena;
  ScanlineFrame frame{arena};
  frame.view.viewport = {0, 0, 2047, 2047};
  frame.switches.aBuffer = true;
  PrepareShadowFrame(frame);
  Require(frame.shadow.mapBits == 11, "2048-texel maps");
  RenderLight light;
  light.castsShadow = true;
  const ShadowBuild build = BuildShadowMap(frame, light, ShadowMapIndex::AllCasters);
  Require(build.result == ShadowBuildResult::Done, "the maps are built");
  return {arena.BytesHeld(), build.workingBytes};
}

BENCH(PointLightShadowMaps) {
  BuildRoom(20);
  const MapMemory memory = BuildPointLightMaps();
  constexpr double kMegabyte = 1 << 20;
  std::printf(
      "shadow maps of a point light, 2048 texels, 2,401 boxes: %.1f MB of maps, %.1f MB at the "
      "peak of the build\n",
      static_cast<double>(memory.maps) / kMegabyte,
      static_cast<double>(memory.maps + memory.working) / kMegabyte);
  Compare("shadow maps, 4x casters / 1x", 5.0,
          {[] { BuildRoom(20); }, [] { BuildPointLightMaps(); }},
          {[] { BuildRoom(10); }, [] { BuildPointLightMaps(); }});
}

}  // namespace
}  // namespace loomcast::bench
