// Which contexts clamp to the edge texels, and where the others keep their coordinates.
#include "engine/device/opengl/texture_edges.h"

#include <gtest/gtest.h>

namespace loomcast {
namespace {

// Two-part versions must compare as numbers, since "10.0" would sort before "1.2" as text, and one
// that is empty or breaks off after "1." counts as too old. Extension names must match whole: the
// one ending in "_more" does not qualify.
TEST(TextureEdges, TakenFromTheVersionOrEitherExtension) {
  const struct {
    std::string_view version, extensions;
    TextureEdges edges;
  } cases[] = {
      {"1.1.0", "GL_EXT_bgra GL_WIN_swap_hint", TextureEdges::HalfTexelInside},
      {"1.1 Mesa", "GL_EXT_texture_edge_clamp", TextureEdges::ClampToEdge},
      {"1.1", "GL_ARB_x GL_SGIS_texture_edge_clamp", TextureEdges::ClampToEdge},
      {"1.1", "GL_SGIS_texture_edge_clamp_more", TextureEdges::HalfTexelInside},
      {"1.2", "", TextureEdges::ClampToEdge},
      {"4.5 (Compatibility Profile) Mesa 22.3.6", "", TextureEdges::ClampToEdge},
      {"10.0", "", TextureEdges::ClampToEdge},
      {"", "", TextureEdges::HalfTexelInside},
      {"1.", "", TextureEdges::HalfTexelInside},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(ChooseTextureEdges(each.version, each.extensions), each.edges)
        << each.version << " / " << each.extensions;
  }
}

// Multiplying by the size turns a coordinate back into texels: across 8 texels, 0 has to land at
// 0.5 and 1 at 7.5, so that filtering at the ends finds no texel beyond the edge.
TEST(TextureEdges, HalfATexelInsideMapsTheEndsOntoTheEdgeTexelCentres) {
  const Matrix4 matrix = HalfTexelInsideMatrix({8, 2});
  const Vec3 low = matrix.TransformPoint(Vec3{0, 0, 0}),
             high = matrix.TransformPoint(Vec3{1, 1, 0});
  EXPECT_FLOAT_EQ(low.x * 8, 0.5f);
  EXPECT_FLOAT_EQ(low.y * 2, 0.5f);
  EXPECT_FLOAT_EQ(high.x * 8, 7.5f);
  EXPECT_FLOAT_EQ(high.y * 2, 1.5f);
}

}  // namespace
}  // namespace loomcast
