// A frame takes the normals that the frame before built for a mesh only while they are still
// right: an edit of the model's faces or points, or a move of the object, between two frames gives
// the second frame the normals of the mesh as it now is.
#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/object/object_table.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/render/software_frame.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

constexpr PixelSize kSize{161, 121};

/// A rippled sheet of smooth quads facing the camera, lit from the upper left, so that every
/// vertex normal shows in the shading.
ObjectId AddLitSheet() {
  GetSceneObject(kAmbientObject).colour = ToSceneColour(Pixel::FromRgb(40, 40, 40));
  (void)AddLight({.localPosition = {-90, 120, 260}}, Pixel::FromRgb(240, 230, 210));
  constexpr int kCells = 8;
  std::vector<Vec3> vertices;
  for (int j = 0; j <= kCells; ++j) {
    for (int i = 0; i <= kCells; ++i) {
      const float x = -60 + 120.f * i / kCells, y = -45 + 90.f * j / kCells;
      vertices.push_back({x, y, 8 * std::sin(x / 11) * std::cos(y / 9)});
    }
  }
  std::vector<std::vector<int>> polygons;
  for (int j = 0; j < kCells; ++j) {
    for (int i = 0; i < kCells; ++i) {
      const int corner = j * (kCells + 1) + i;
      polygons.push_back({corner, corner + 1, corner + kCells + 2, corner + kCells + 1});
    }
  }
  const ObjectId sheet = AddMesh(vertices, polygons);
  ObjectRecord& record = GetSceneObject(sheet);
  record.shadingMode = ShadingMode::PerVertex;
  record.colour = ToSceneColour(Pixel::FromRgb(210, 180, 130));
  record.highlightStrength = 0;
  record.flags.Clear(ObjectFlag::Unlit);
  return sheet;
}

Frame Render() {
  const SoftwareFrame frame = RenderSoftwareFrame(kSize, RenderType::FullQuality);
  EXPECT_EQ(frame.report.result, RenderResult::Done);
  return frame.picture;
}

void StartStage() {
  SetUpStage();
  SetViewportRect(Viewport::OfSize(kSize.width, kSize.height));
  UpdateProjection();
}

struct Edit {
  std::string name;
  std::function<void(ObjectId)> apply;
};

class KeptNormals : public DeviceTest {};

TEST_F(KeptNormals, AFrameAfterAnEditShowsTheMeshAsItNowIs) {
  const std::vector<Edit> edits{
      // Every other face flat: the smooth faces' vertices average only the smooth faces.
      {"faces made flat",
       [](ObjectId sheet) {
         const ModelId model = GetSceneObject(sheet).Model();
         for (int p = 0; p < std::ssize(ModelPolygons(model)); p += 2) {
           PolygonRecord polygon = GetPolygon(model, p);
           polygon.flags.Set(PolygonFlag::Flat);
           ASSERT_TRUE(WritePolygon(model, p, polygon));
         }
       }},
      {"points moved",
       [](ObjectId sheet) {
         for (VertexRecord& vertex : EditModelVertices(GetSceneObject(sheet).Model())) {
           vertex.z = 12 * std::cos(vertex.x / 7);
         }
       }},
      {"object turned", [](ObjectId sheet) { GetSceneObject(sheet).matrix.RotateY(12); }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    StartStage();
    const ObjectId sheet = AddLitSheet();
    const Frame before = Render();
    edit.apply(sheet);
    const Frame after = Render();

    // The same edit made before any frame of the scene, after an empty frame that keeps nothing
    // of the frames above.
    StartStage();
    Render();
    edit.apply(AddLitSheet());
    const Frame fresh = Render();
    EXPECT_TRUE(after.pixels == fresh.pixels);
    EXPECT_FALSE(after.pixels == before.pixels);
  }
}

}  // namespace
}  // namespace loomcast
