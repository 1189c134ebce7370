// Walking the polygons of a mesh together with their corners:
//
//   for (const Face face : ModelFaces(model)) {
//     for (const CornerRecord& corner : face.corners) ...
//   }

#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <span>

#include "engine/scene/geometry/geometry_store.h"

namespace loomcast {

struct Face {
  int index;        ///< Of the polygon, in the model.
  int firstCorner;  ///< In the model.
  const PolygonRecord& polygon;
  /// Cut short where the polygons claim more corners than the model has.
  std::span<const CornerRecord> corners;
};

class Faces {
 public:
  explicit Faces(const MeshView& mesh) : polygons_(mesh.polygons), corners_(mesh.corners) {}

  // The range is its own iterator.
  Faces begin() const { return *this; }
  std::default_sentinel_t end() const { return {}; }
  bool operator==(std::default_sentinel_t) const { return index_ == polygons_.size(); }

  Face operator*() const {
    return {static_cast<int>(index_), static_cast<int>(firstCorner_), polygons_[index_],
            corners_.subspan(firstCorner_, CornerCount())};
  }

  Faces& operator++() {
    firstCorner_ += CornerCount();
    ++index_;
    return *this;
  }

 private:
  size_t CornerCount() const {
    return std::min<size_t>(polygons_[index_].cornerCount, corners_.size() - firstCorner_);
  }

  std::span<const PolygonRecord> polygons_;
  std::span<const CornerRecord> corners_;
  size_t index_ = 0;
  size_t firstCorner_ = 0;
};

inline Faces ModelFaces(ModelId model) { return Faces(ModelMesh(model)); }

}  // namespace loomcast
