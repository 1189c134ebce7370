// A model's face as triangles, for the ray tracer: a face of three corners is one triangle, one of
// four is split along its corners 0 and 2, or from its notch where it has one, and a larger face,
// or any face followed by holes, is triangulated whole.
//
// A face's holes are the polygons after it flagged `PolygonFlag::FurtherContour`; their corners
// follow the face's. Use:
//
//   FaceConverter converter;
//   if (converter.Convert(mesh, face, winding)) {
//     for (const ConvertedTriangle& triangle : converter.Triangles()) ...
//   }
//
// The triangles stay valid until the next `Convert` or `Reset`, or until the converter goes.
// Corner numbers are indices into `mesh.corners`; vertex numbers into `mesh.vertices`.
#pragma once

#include <span>

#include "engine/core/record_pool.h"
#include "engine/raster/triangulation/triangulator.h"
#include "engine/scene/geometry/geometry_records.h"

namespace loomcast {

/// Which way round the caller wants the triangles of a face whose winding is not reversed.
enum class FaceWinding {
  Reversed,  ///< Corners come out in the opposite order to the face's.
  AsGiven,   ///< Corners come out in the face's own order.
};

class FaceConverter {
 public:
  /// False, with no triangles, when a corner or vertex is missing, the face has no area, or the
  /// triangulator fails or is stopped by the engine's stop flag; nothing it took is kept.
  [[nodiscard]] bool Convert(const MeshView& mesh, int face, FaceWinding winding);

  /// Empty until a conversion has succeeded.
  [[nodiscard]] std::span<const ConvertedTriangle> Triangles() const {
    return ready_ ? std::span(triangles_.begin(), triangles_.end())
                  : std::span<const ConvertedTriangle>();
  }
  [[nodiscard]] bool IsReady() const { return ready_; }

  /// Frees the triangles.
  void Reset();

 private:
  RecordPool<ConvertedTriangle> triangles_;
  bool ready_ = false;
};

}  // namespace loomcast
