/*
 * Turns the polygons of a model into a plain list of triangles. `BuildDeviceMesh` passes the faces
 * in model order to a builder, which gathers the contours of one face and has the tessellator cut
 * them up as soon as the next face begins. Each index that comes back copies a gathered corner
 * into the vertex list, so triangles share no vertices. `Finish` closes the last face and moves
 * the mesh out, so it must be the final call.
 */
#include "engine/device/device_mesh.h"

#include "engine/device/corner_normals.h"
#include "engine/scene/geometry/faces.h"
#include "engine/scene/geometry/model_table.h"

namespace loomcast {
namespace {

// 65535 stands for 1.0. Values above 0x3FFFFFFF are negative ones, counted down from INT32_MAX:
// 2147418112 becomes -65535 and so -1.0.
float TexCoordToFloat(int32_t stored) {
  constexpr int32_t kLargestPositive = 0x3FFFFFFF;
  return static_cast<float>((stored > kLargestPositive ? stored - INT32_MAX : stored) / 65535.0);
}

PartStyle StyleOf(const ObjectRecord& object, const PolygonRecord& polygon) {
  // The two flags cancel each other: a reversed polygon in a flipped object is counter-clockwise
  // again.
  PartStyle style{.clockwise = object.flags.Has(ObjectFlag::FlipFaces) !=
                               polygon.flags.Has(PolygonFlag::ReversedWinding)};
  if (object.flags.Has(ObjectFlag::PolygonColours)) style.colour = polygon.colour;
  if (object.flags.Has(ObjectFlag::PolygonMaterials)) {
    style.firstSlot = polygon.firstSlot;
    style.slotCount = polygon.slotCount;
  }
  return style;
}

/// Gathers the contours of one face after another and turns them into parts.
class MeshBuilder {
 public:
  MeshBuilder(const ObjectRecord& object, Tessellator& tessellator)
      : object_(object),
        source_(ModelMesh(object.Model())),
        normals_(object),
        tessellator_(tessellator) {
    mesh_.geometryVersion = GetModel(object.Model()).geometryVersion;
  }

  void AddPolygon(const Face& face) {
    // A first polygon has nothing to continue, whatever its flag says.
    if (face.index == 0 || !face.polygon.flags.Has(PolygonFlag::FurtherContour)) {
      // The old face must be closed before `part_` is overwritten, as `EndFace` still stores it.
      // The style comes from the polygon that opens the face; further contours do not change it.
      EndFace();
      part_ = {StyleOf(object_, face.polygon), face.index, face.firstCorner};
    }
    if (face.corners.size() >= 3 && HasSoundCorners(face)) AddContour(face);
  }

  DeviceMesh Finish() {
    static uint64_t lastBuildNumber = 0;
    EndFace();
    mesh_.buildNumber = ++lastBuildNumber;
    return std::move(mesh_);
  }

 private:
  // Has to pass before `AddContour`, which indexes the vertices unchecked and asks for normals
  // that require each vertex to exist.
  bool HasSoundCorners(const Face& face) const {
    return std::ranges::all_of(face.corners, [&](const CornerRecord& corner) {
      return corner.vertex < source_.vertices.size() && IsFinite(source_.vertices[corner.vertex]);
    });
  }

  void AddContour(const Face& face) {
    // The scene's normals point to the clockwise side, which is the front only of a flipped object.
    const double side = object_.flags.Has(ObjectFlag::FlipFaces) ? 1 : -1;
    const std::span<const Vec3> normals = normals_.ComputeCornerNormals(face);
    for (size_t i = 0; i < face.corners.size(); ++i) {
      const CornerRecord& corner = face.corners[i];
      const bool mapped = corner.firstTextureCoord < source_.textureCoords.size();
      // `positions_` and `corners_` grow in step, so an index that the tessellator returns for one
      // is valid for the other.
      positions_.push_back(source_.vertices[corner.vertex]);
      corners_.push_back(
          {positions_.back(), normals[i] * side,
           mapped ? ToDeviceTexture(source_.textureCoords[corner.firstTextureCoord]) : Vec2()});
    }
    contourSizes_.push_back(face.corners.size());
  }

  void EndFace() {
    part_.firstVertex = static_cast<uint32_t>(mesh_.vertices.size());
    for (const uint32_t corner : tessellator_.Triangulate(positions_, contourSizes_)) {
      mesh_.vertices.push_back(corners_[corner]);
    }
    // With 12 vertices stored and a square cut into two triangles, the part starts at 12 and has 6
    // vertices.
    part_.vertexCount = static_cast<uint32_t>(mesh_.vertices.size()) - part_.firstVertex;
    positions_.clear();
    corners_.clear();
    contourSizes_.clear();
    if (part_.vertexCount == 0) return;

    mesh_.parts.push_back(part_);
    if (!mesh_.batches.empty() && mesh_.batches.back().style == part_.style) {
      // Growing the count is enough, because the triangles of consecutive parts lie side by side
      // in the vertex list. Two parts of 6 become one batch of 12.
      mesh_.batches.back().vertexCount += part_.vertexCount;
    } else {
      mesh_.batches.push_back(part_);
    }
  }

  const ObjectRecord& object_;
  const MeshView source_;
  CornerNormals normals_;
  Tessellator& tessellator_;
  DeviceMesh mesh_;

  // The face in hand.
  MeshPart part_;
  std::vector<Vec3> positions_;
  std::vector<DeviceVertex> corners_;
  std::vector<size_t> contourSizes_;
};

}  // namespace

Vec2 ToDeviceTexture(const TextureCoordRecord& coordinate) {
  // Stored v grows upwards and the device's downwards: 65535 becomes 0, the top.
  return {TexCoordToFloat(coordinate.u), 1 - TexCoordToFloat(coordinate.v)};
}

DeviceMesh BuildDeviceMesh(const ObjectRecord& object, Tessellator& tessellator,
                           const std::function<void()>& afterPolygon) {
  MeshBuilder builder(object, tessellator);
  for (const Face face : ModelFaces(object.Model())) {
    builder.AddPolygon(face);
    if (afterPolygon) afterPolygon();
  }
  return builder.Finish();
}

}  // namespace loomcast
