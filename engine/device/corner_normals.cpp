/*
 * Works out one normal for each corner of a face, from the creased normals if they were built,
 * else from the face normal for a flat polygon, else from the vertex normals. In the last case,
 * stretches of corners flagged as borrowing are then filled in from their neighbours. The span
 * returned shows a buffer that the next call refills.
 */
#include "engine/device/corner_normals.h"

namespace loomcast {

CornerNormals::CornerNormals(const ObjectRecord& object)
    : mesh_(BuildDeviceMeshNormals(object.Model())) {
  if (object.normalMode == NormalMode::Smooth &&
      object.options.Has(ObjectOption::SmoothByEdgeFlags)) {
    creased_ = BuildVertexNormalsForDevice(object.Model(), mesh_.faces);
  }
}

std::span<const Vec3> CornerNormals::ComputeCornerNormals(const Face& face) {
  corners_.clear();
  if (creased_) {
    for (const CornerRecord& corner : face.corners) {
      corners_.push_back(creased_->LookupVertexNormal(face.index, corner.vertex));
    }
  } else if (face.polygon.flags.Has(PolygonFlag::Flat)) {
    corners_.assign(face.corners.size(), mesh_.faces[face.index]);
  } else {
    for (const CornerRecord& corner : face.corners)
      corners_.push_back(mesh_.vertices[corner.vertex]);
    SpanBorrowedStretches(face);
  }
  return corners_;
}

/// A corner borrows when it and the one before it are flagged so. It gets the mean of the nearest
/// corners on either side that do not borrow.
void CornerNormals::SpanBorrowedStretches(const Face& face) {
  const size_t count = face.corners.size();
  const auto isFlagged = [&](size_t i) {
    return face.corners[i % count].flags.Has(CornerFlag::BorrowsNormal);
  };
  // Adding `count - 1` steps back one corner without going below zero at the first.
  const auto borrows = [&](size_t i) { return isFlagged(i) && isFlagged(i + count - 1); };

  size_t start = 0;
  while (start < count && borrows(start)) ++start;
  if (start == count) return corners_.assign(count, mesh_.faces[face.index]);

  size_t before = start;
  // The walk starts at a corner that does not borrow and goes full circle back to it, so a stretch
  // across the end of the array is closed too. With corners 1 and 2 of four flagged, only 2
  // borrows, and it gets the mean of 1 and 3.
  for (size_t after = start + 1; after <= start + count; ++after) {
    if (borrows(after)) continue;
    const Vec3 mean = (corners_[before % count] + corners_[after % count]) * 0.5;
    for (size_t i = before + 1; i < after; ++i) corners_[i % count] = mean;
    before = after;
  }
}

}  // namespace loomcast
