/*
 * Builds a flat, textured object from contours and gives it texture coordinates from which each
 * page point can be worked out again. AddPage writes one polygon per contour into the scratch
 * model, with two layers at every corner, then commits it as an object. PageTextureCoord and
 * PagePointOf belong together: the second undoes the first for layer 0.
 */
#include "tests/support/script/pages.h"

#include <cstdlib>

#include "engine/scene/geometry/model_builder.h"
#include "engine/scene/material/material_store.h"
#include "tests/support/script/script_fixture.h"

namespace loomcast {

PageContour PageRectangle(Vec2 low, Vec2 high) {
  // From (0, 0) to (4, 3) this gives (0, 0), (4, 0), (4, 3) and (0, 3), which is anticlockwise as
  // long as `low` is below `high` on both axes.
  return {low, {high.x, low.y}, high, {low.x, high.y}};
}

// Large values keep the steps of the stored coordinates small on the page.
Vec3 PageTextureCoord(Vec2 point, int layer) {
  // The point (4, 6) gives (4, 6, 0) in layer 0 and (2, 7, -4) in layer 1, so the layers cannot be
  // confused.
  return layer == 0 ? Vec3{point.x, point.y, 0} : Vec3{point.y / 2, 7, -point.x};
}

Vec2 PagePointOf(Vec3 firstCoord) { return {firstCoord.x, firstCoord.y}; }

ObjectId AddPage(const std::vector<PageContour>& contours) {
  constexpr int kLayers = 2;
  const MaterialId material = AddMaterial({});
  if (!BeginModelBuild()) std::abort();

  ModelRecord record;
  for (const PageContour& contour : contours) {
    PolygonRecord polygon;
    polygon.cornerCount = static_cast<uint16_t>(contour.size());
    polygon.slotCount = kLayers;
    polygon.flags = {PolygonFlag::Textured, PolygonFlag::Flat};
    // The count is still that of the polygons before this one, so the first contour stays unmarked
    // and all later ones are marked.
    polygon.flags.Set(PolygonFlag::FurtherContour, record.polygonCount > 0);
    WritePolygon(kScratchModel, record.polygonCount++, polygon);
    for (const Vec2 point : contour) {
      CornerRecord corner;
      // Every corner gets a vertex of its own, so two rectangles make 8 vertices, 8 corners and 16
      // coordinates.
      corner.vertex = record.vertexCount;
      corner.firstTextureCoord = record.textureCoordCount;
      WriteCorner(kScratchModel, record.cornerCount++, corner);
      WriteVertex(kScratchModel, record.vertexCount++, {point.x, point.y, 0});
      for (int layer = 0; layer < kLayers; ++layer) {
        WriteTextureCoord(kScratchModel, record.textureCoordCount++,
                          TextureCoordRecord::FromVec3(PageTextureCoord(point, layer)));
      }
    }
  }
  // All contours share the same two slots, and both slots get the one material.
  record.materialSlotCount = record.modelSlotCount = kLayers;
  WriteModel(kScratchModel, record);
  std::ranges::fill(EditModelMaterialSlots(kScratchModel), material);
  return Named("Page", CommitModelBuild().value().object);
}

}  // namespace loomcast
