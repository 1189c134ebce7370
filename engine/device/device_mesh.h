// A mesh object as both devices draw it: triangles with a normal and a texture position at every
// corner, in the object's own space.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/device/tessellator.h"
#include "engine/scene/colour.h"
#include "engine/scene/geometry/geometry_records.h"
#include "engine/scene/object/object_record.h"

namespace loomcast {

/// Laid out like Direct3D's vertex, and usable as OpenGL's arrays.
struct DeviceVertex {
  Vec3 position;
  Vec3 normal;   ///< Towards the front of its face.
  Vec2 texture;  ///< (0, 0) is the top left of the picture.
};

/// What must stay the same for triangles to be drawn in one go.
struct PartStyle {
  /// The polygon's own, if the object allows that; black stands for the object's.
  SceneColour colour;
  /// The polygon's material slots, if the object has materials per polygon.
  uint16_t firstSlot = 0;
  uint16_t slotCount = 0;
  /// From the front, the corners run clockwise.
  bool clockwise = false;

  SceneColour ColourOr(SceneColour objectColour) const {
    return (colour.red | colour.green | colour.blue) != 0 ? colour : objectColour;
  }
  bool operator==(const PartStyle&) const = default;
};

/// The triangles of one face: a polygon with its further contours.
struct MeshPart {
  PartStyle style;
  int polygon = 0;
  int firstCorner = 0;  ///< Of that polygon, in the model.
  uint32_t firstVertex = 0;
  uint32_t vertexCount = 0;  ///< Three to a triangle, and never 0.
};

struct DeviceMesh {
  std::vector<DeviceVertex> vertices;
  std::vector<MeshPart> parts;
  /// The same triangles, with neighbouring parts of one style joined.
  std::vector<MeshPart> batches;
  uint64_t geometryVersion = 0;  ///< Of the model when it was built.
  uint64_t buildNumber = 0;      ///< Of this mesh alone.
};

/// The texture position of a stored coordinate.
Vec2 ToDeviceTexture(const TextureCoordRecord& coordinate);

/// Faces without area or with a corner that is not finite are left out. `afterPolygon` is called
/// once for each polygon of the model.
DeviceMesh BuildDeviceMesh(const ObjectRecord& object, Tessellator& tessellator,
                           const std::function<void()>& afterPolygon = {});

}  // namespace loomcast
