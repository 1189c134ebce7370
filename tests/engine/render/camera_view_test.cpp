// The pipeline's projection against the scene's own: a point of the world lands on the same pixel
// through the frame's view as through the camera code, in perspective and orthographic views.

#include <gmock/gmock.h>

#include "engine/render/frame_control.h"
#include "engine/render/pipeline/object_renderer.h"
#include "engine/render/pipeline/projection.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view_state.h"
#include "tests/support/scene/camera_fixture.h"

namespace loomcast {
namespace {

class CameraViewTest : public CameraTest {};

TEST_F(CameraViewTest, PointsLandWhereTheCameraCodePutsThem) {
  SkewCamera();
  for (bool perspective : {true, false}) {
    GetViewState().perspective = perspective;
    UpdateCameraMatrices();
    UpdateProjection();
    for (bool aBuffer : {false, true}) {
      const View view = ViewOfCurrentCamera(aBuffer);
      const RenderMatrices matrices =
          MakeRenderMatrices(view.worldToView, ViewWindow(view), view.projectionDistance);
      const ProjectionSettings settings{
          .perspective = perspective, .roundToCentre = false, .screen = view.screen};
      for (const Vec3 world : {Vec3{0, 0, 0}, Vec3{40, -30, 20}, Vec3{-70, 55, -90}}) {
        ProjectedVertex vertex{.position = world};
        (void)ProjectVertex(vertex, ProjectMode::Project, matrices, settings);
        const Vec2 expected = ProjectViewPointToScreenFloat(GetViewMatrix().TransformPoint(world));
        const double units = aBuffer ? 4 : 1;
        EXPECT_NEAR(vertex.position.x / units, expected.x, 0.01) << perspective << aBuffer;
        EXPECT_NEAR(vertex.position.y / units, expected.y, 0.01) << perspective << aBuffer;
      }
    }
  }
}

}  // namespace
}  // namespace loomcast
