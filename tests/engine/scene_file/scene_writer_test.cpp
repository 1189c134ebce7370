// The writer's shapes, as the engine sees them.

#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/geometry/faces.h"
#include "engine/scene/geometry/mesh_measures.h"
#include "engine/scene/spline/tessellation.h"
#include "tests/engine/scene_file/sample_scene.h"
#include "tests/support/core/matchers.h"

namespace loomcast {
namespace {

using SceneWriterTest = SceneFileTest;

// No scene is opened here, so the window and the camera are those that Restart leaves. The
// writer's slide constants must agree with the engine's own defaults within a thousandth.
TEST_F(SceneWriterTest, AQuadFillsTheFrame) {
  EXPECT_NEAR(GetProjectionWindow().Width(), sw::kSlideWidth, 1e-3);
  EXPECT_NEAR(GetProjectionWindow().Height(), sw::kSlideHeight, 1e-3);
  EXPECT_NEAR(CurrentCamera().eye.z, sw::kEyeDistance, 1e-3);
}

TEST_F(SceneWriterTest, SolidsFaceOutwardsAndSheetsTheViewer) {
  sw::Scene scene;
  scene.AddMesh("Box", sw::Box(1, 2, 3));
  scene.AddMesh("Sphere", sw::Sphere(5, 6, 4));
  scene.AddMesh("Grid", sw::Grid(2, 2));
  scene.AddMesh("Piece", sw::SlidePiece({0, 0}, {10, 10}));
  scene.AddSpline("Sheet", sw::SplineSheet(1, 1));
  ASSERT_TRUE(OpenScene(scene));

  for (const sw::Node& node : scene.children) {
    const ModelId model = Named(node.name).Model();
    for (const Face face : ModelFaces(model)) {
      // A closed shape lies around the origin, so the position of a polygon's first corner serves
      // as its outward direction. An open one must face along positive z, where the viewer is.
      const Vec3 front =
          node.mesh->closed ? GetVertex(model, face.corners[0].vertex) : Vec3{0, 0, 1};
      EXPECT_GT(Dot(ComputePolygonNormal(model, face.index).value().normal, front), 0)
          << node.name << ' ' << face.index;
    }
  }
}

TEST_F(SceneWriterTest, SplineMeshesAreWhatTheEngineComputes) {
  sw::Spline spline{.steps = 3};
  // Twenty points on a grid of five columns and four rows with uneven depths: point 9 lies at (4,
  // 1, 4), as 81 % 7 is 4.
  for (int i = 0; i < 20; ++i) spline.points.push_back({MakeVec3(i % 5, i / 5, i * i % 7)});

  for (const int pointsPerRow : {0, 5}) {
    // Bit 0 closes the rows and bit 1 the columns, so 3 closes both.
    for (const int closed : {0, 1, 2, 3}) {
      spline.pointsPerRow = pointsPerRow;
      spline.closedRows = closed & 1;
      spline.closedColumns = closed & 2;
      sw::Scene scene;
      const std::vector<Vec3> written = scene.AddSpline("Shape", spline).mesh->vertices;
      Restart();
      ASSERT_TRUE(OpenScene(scene));

      // The loaded vertices already equal the written ones. Overwriting them makes the comparison
      // below depend on what the tessellation computes.
      std::ranges::fill(EditModelVertices(Named("Shape").Model()), Vec3{-1, -1, -1});
      ASSERT_TRUE(TessellateSplineShape(Named("Shape").splineShape));
      for (size_t i = 0; i < written.size(); ++i) {
        ASSERT_THAT(MeshNamed("Shape").vertices[i], IsNear(written[i]))
            << pointsPerRow << " a row, closed " << closed << ", vertex " << i;
      }
    }
  }
}

}  // namespace
}  // namespace loomcast
