// The normals of a whole model: one for each face, and smooth ones for its vertices.
//
// In object space a normal points to the side from which its face's corners run clockwise, unless
// either the polygon is reversed or the faces are flipped. View space is mirrored, and there the
// same holds for anticlockwise: it is the same normal. Faces without area give zero normals, never
// an error.

#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/vector.h"
#include "engine/scene/ids.h"

namespace loomcast {

/// The model, and the space to work in.
struct NormalSource {
  ModelId model;
  /// Where each vertex lies in view space; empty to work in object space.
  std::span<const Vec3> viewPositions = {};
  bool flipFaces = false;
};

/// One unit normal for each polygon. A further contour has that of its face.
using FaceNormalTable = std::vector<Vec3>;

FaceNormalTable BuildFaceNormals(const NormalSource& source);

/// A unit vector, or zero where the faces cancel out or there are none.
struct VertexShadeRecord {
  Vec3 normal;
};

/// What to do at a vertex that has only one or two faces, such as one that lies on an edge.
enum class SparseVertices {
  Average,      ///< The same as at any other.
  Interpolate,  ///< Take the normal from three corners of one of its faces, where there are such.
};

/// One record for each vertex: the average over all faces that use it, flat polygons aside.
std::vector<VertexShadeRecord> AccumulateVertexNormals(const NormalSource& source,
                                                       std::span<const Vec3> faceNormals,
                                                       SparseVertices sparse);

/// Normals that are averaged only across the edges flagged smooth, so that a vertex on a crease has
/// one for each side.
class VertexNormalLists {
 public:
  VertexNormalLists() = default;
  VertexNormalLists(const NormalSource& source, std::span<const Vec3> faceNormals);

  /// Both vectors are (0, 0, 1) when the polygon's face does not use the vertex.
  VertexShadeRecord LookupVertexNormalRecord(int polygon, int vertex) const;
  Vec3 LookupVertexNormal(int polygon, int vertex) const {
    return LookupVertexNormalRecord(polygon, vertex).normal;
  }

 private:
  struct Entry {
    uint32_t faceAndVertex;
    VertexShadeRecord shade;
  };

  std::vector<uint16_t> faceOfPolygon_;
  std::vector<Entry> entries_;  ///< Sorted.
};

inline VertexNormalLists BuildCreaseVertexNormals(const NormalSource& source,
                                                  std::span<const Vec3> faceNormals) {
  return {source, faceNormals};
}

// For the render devices: in object space, unflipped.

struct DeviceMeshNormals {
  FaceNormalTable faces;
  std::vector<Vec3> vertices;  ///< Averaged.
};

DeviceMeshNormals BuildDeviceMeshNormals(ModelId model);

inline VertexNormalLists BuildVertexNormalsForDevice(ModelId model,
                                                     std::span<const Vec3> faceNormals) {
  return {{.model = model}, faceNormals};
}

}  // namespace loomcast
