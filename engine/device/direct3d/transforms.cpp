/*
 * Works out how Direct3D must see a scene that is already in the engine's view space. One function
 * builds the perspective. The other walks a mesh's parts once and merges neighbours into runs,
 * using the object's own matrix to find which side faces the eye. Neither keeps any state.
 */
#include "engine/device/direct3d/transforms.h"

#include <cmath>

#include "engine/device/object_look.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/normals/face_normal.h"

namespace loomcast {

Matrix4 D3DProjectionMatrix(PixelSize target) {
  const double distance = CameraTargetDistance();
  const double halfAngle = std::atan2(GetProjectionWindow().Height() / 2, distance);
  const double sine = std::sin(halfAngle), cosine = std::cos(halfAngle);
  // Clip w is sine * z, so depth comes out as 0 at kNearPlane target distances and as 1 at
  // kFarPlane of them.
  const double depthScale = sine / (1 - kNearPlane / kFarPlane);

  Matrix4 projection{{}};
  projection(0, 0) = static_cast<float>(cosine * target.height / target.width);
  projection(1, 1) = static_cast<float>(cosine);
  projection(2, 2) = static_cast<float>(depthScale);
  projection(2, 3) = static_cast<float>(-kNearPlane * distance * depthScale);
  projection(3, 2) = static_cast<float>(sine);
  return projection;
}

std::vector<TriangleRun> SplitByFacing(const DeviceMesh& mesh, ModelId model,
                                       const Matrix4& objectToView) {
  std::vector<TriangleRun> runs;
  for (const MeshPart& part : mesh.parts) {
    // The view is mirrored, so this normal points to the side from which the corners run clockwise.
    const Vec3 normal = FaceNormal(model, part.polygon, part.firstCorner, objectToView);
    const Vec3 corner = objectToView.TransformPoint(mesh.vertices[part.firstVertex].position);
    const bool fromBehind = DirectionToEye(corner, normal).facing != part.style.clockwise;

    if (runs.empty() || runs.back().style != part.style ||
        runs.back().seenFromBehind != fromBehind) {
      runs.push_back({part.style, fromBehind, part.firstVertex});
    }
    // Only the count grows, so the vertices of joined parts must follow each other in the mesh.
    runs.back().vertexCount += part.vertexCount;
  }
  return runs;
}

}  // namespace loomcast
