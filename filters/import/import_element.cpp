/*
 * Turns a tree of picture elements into scene objects and joins touching polygons on their point
 * lists. A group passes building, counting, collecting and removal down to its children; a polygon
 * maps its points through ImportTransform, feeds outline and hole to a PolygonNester and files the
 * new object under the model's group. MergePolygonPair finds a shared point in each polygon, may
 * splice B's points into A, then has SplitAtRepeatedVertices cut A into outline and hole. Joining
 * has to come before Build, which reads the points as they stand.
 */
#include "filters/import/import_element.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/stop_flag.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/geometry/geometry_records.h"
#include "engine/scene/object/current_object.h"
#include "filters/filter_ui.h"
#include "filters/import/import_grouping.h"
#include "filters/import/picture_import_model.h"
#include "filters/import/polygon_nester.h"

namespace loomcast {
namespace {

constexpr double kCloseDistance = 0.001;
constexpr char kReportCaption[] = "draw";

void ShowReport(std::string_view text) {
  static_cast<void>(
      FilterUi().ShowMessage(0, text, kReportCaption, MessageIcon::Information, false));
}

/// The cyclic neighbours of point `i`.
size_t NextIndex(size_t i, size_t count) { return (i + 1) % count; }
size_t PreviousIndex(size_t i, size_t count) { return i == 0 ? count - 1 : i - 1; }

/// The points met walking from `start`, one way round, up to the next that is close to it; that
/// one is left out. Never more than the whole contour.
std::vector<Vec3d> WalkToTwin(const std::vector<Vec3d>& points, size_t start, bool backwards) {
  std::vector<Vec3d> walk{points[start]};
  const size_t count = points.size();
  size_t i = start;
  // Bounded by the count, so a point without a twin yields the whole contour and not an endless
  // walk.
  for (size_t step = 1; step < count; ++step) {
    i = backwards ? PreviousIndex(i, count) : NextIndex(i, count);
    if (PointsClose(points[i], points[start])) break;
    walk.push_back(points[i]);
  }
  return walk;
}

}  // namespace

bool PointsClose(Vec3d a, Vec3d b) {
  return std::abs(a.x - b.x) <= kCloseDistance && std::abs(a.y - b.y) <= kCloseDistance;
}

Vec3 ImportTransform::Apply(Vec3d point, double depth) const {
  // The arithmetic stays in double until the placement. With origin (10, 20) and scale (2, 2),
  // point (15, 30) becomes (10, 20); the point's own z is not used.
  const Vec3d scaled{(point.x - origin.x) * scale.x, (point.y - origin.y) * scale.y, depth};
  return placement.TransformPoint(scaled.As<float>());
}

// Descriptors and groups

void ExtentImportElement::Report() const {
  char text[160];
  std::snprintf(text, sizeof text, "VDC Extent Data Reached - x1:%.2f, y1:%.2f : x2:%.2f, y2:%.2f",
                corners_[0].x, corners_[0].y, corners_[1].x, corners_[1].y);
  ShowReport(text);
}

void GroupImportElement::Build(const ImportTransform& transform) {
  // Each polygon takes the next lower depth, so with stepping on and three polygons from depth 0,
  // the last child gets 0 and the first gets -0.02.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    (*it)->Build(transform);
    if (EngineStopFlag::IsRaised()) break;
  }
}

void GroupImportElement::AddChild(std::unique_ptr<ImportElement> child) {
  // Null is dropped here, so the loops over the children need no check.
  if (child) children_.push_back(std::move(child));
}

int GroupImportElement::Count() const {
  int count = 0;
  for (const auto& child : children_) count += child->Count();
  return count;
}

int GroupImportElement::PolygonCount() const {
  int count = 0;
  for (const auto& child : children_) count += child->PolygonCount();
  return count;
}

void GroupImportElement::CollectPolygons(std::vector<PolygonImportElement*>& polygons) {
  for (const auto& child : children_) child->CollectPolygons(polygons);
}

bool GroupImportElement::RemoveChild(const ImportElement* child) {
  const auto own = std::ranges::find(children_, child, &std::unique_ptr<ImportElement>::get);
  if (own != children_.end()) {
    children_.erase(own);
    return true;
  }
  return std::ranges::any_of(children_, [child](const auto& c) { return c->RemoveChild(child); });
}

void GroupImportElement::Report() const {
  for (const auto& child : children_) child->Report();
}

void PictureImportElement::Report() const {
  ShowReport("Picture Reached");
  if (extent_) extent_->Report();
  GroupImportElement::Report();
}

// Polygons

void PolygonImportElement::Report() const {
  ShowReport("Polygon Reached: " + std::to_string(points_.size()));
}

void PolygonImportElement::Build(const ImportTransform& transform) {
  Options().engine.newObjectColour = {colour_[0], colour_[1], colour_[2], 1};

  PolygonNester nester;
  // Taken once for the whole polygon, so that outline and hole lie in one plane.
  const double depth = static_cast<float>(model_.NextDepth());
  const auto addContour = [&](const std::vector<Vec3d>& points) {
    NesterStatus status = nester.BeginContour();
    for (size_t i = 0; i < points.size() && status == NesterStatus::Done; ++i) {
      status = nester.AddPoint(transform.Apply(points[i], depth));
    }
    return status;
  };
  NesterStatus status = addContour(points_);
  // The hole goes in as an ordinary contour; the nester works out from containment which contour
  // is a hole.
  if (status == NesterStatus::Done && HasHole()) status = addContour(hole_);
  if (status == NesterStatus::Done) {
    status = nester.BuildModel(ModelRecord::kImportedOutlineKind, ModelSplit::OneModel);
  }

  if (status == NesterStatus::Done) {
    // The nester makes the object it writes the current one, and it is picked up from there.
    // Storing the answer keeps a newly made group for the polygons that follow.
    model_.SetGroup(AddToImportGroup(model_.Group(), CurrentObject()));
  } else if (status == NesterStatus::OutOfMemory) {
    model_.NoteOutOfMemory();
  }
  // Runs after a failed build too, so progress keeps pace with the polygons tried.
  model_.CountBuiltPolygon();
}

int PolygonImportElement::FindSharedVertex(const PolygonImportElement& other) const {
  for (size_t i = 0; i < points_.size(); ++i) {
    if (std::ranges::any_of(other.points_, [&](Vec3d p) { return PointsClose(points_[i], p); })) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void PolygonImportElement::SpliceBackward(int shared, const PolygonImportElement& other,
                                          int otherShared) {
  const std::vector<Vec3d>& from = other.points_;
  const size_t count = from.size();
  if (count < 2) return;
  const Vec3d target = points_[shared];
  // Two steps before otherShared, wrapping round: the point one step before is already in this
  // polygon, as the caller found the two previous points close. With four points and otherShared
  // 0, i runs 2, 1 and stops at 0, which gives previous, from[2], from[1], shared.
  size_t i = otherShared == 1 ? count - 1 : otherShared == 0 ? count - 2 : otherShared - 2;
  auto insertAt = points_.begin() + shared;
  for (size_t step = 0; step < count && !PointsClose(from[i], target); ++step) {
    // Inserting invalidates the old iterator; going on one past the new point keeps the points in
    // walking order.
    insertAt = points_.insert(insertAt, from[i]) + 1;
    i = PreviousIndex(i, count);
  }
}

int PolygonImportElement::FindRepeatedVertex(int excluded) const {
  for (size_t i = 0; i < points_.size(); ++i) {
    if (static_cast<int>(i) == excluded) continue;
    for (size_t j = i + 1; j < points_.size(); ++j) {
      if (static_cast<int>(j) != excluded && PointsClose(points_[i], points_[j])) {
        return static_cast<int>(i);
      }
    }
  }
  return -1;
}

void PolygonImportElement::SplitAtRepeatedVertices() {
  // For nine points A B C D A h j k h, i1 is 0 and i2 is 5: the walk from 0 gives the outline A B
  // C D, the walk from 5 the hole h j k. Without two repeated points the polygon stays as it is.
  const int i1 = FindRepeatedVertex(-1);
  if (i1 < 0) return;
  const int i2 = FindRepeatedVertex(i1);
  if (i2 < 0) return;
  const size_t count = points_.size();
  // When the next point is the other repeated one, that way leads into the other loop, so the walk
  // goes backwards.
  const bool outerBackwards = PointsClose(points_[i2], points_[NextIndex(i1, count)]);
  const bool holeBackwards = PointsClose(points_[i1], points_[NextIndex(i2, count)]);
  std::vector<Vec3d> outer = WalkToTwin(points_, i1, outerBackwards);
  hole_ = WalkToTwin(points_, i2, holeBackwards);
  points_ = std::move(outer);
}

bool MergePolygonPair(ImportElement& picture, PolygonImportElement& a, PolygonImportElement& b) {
  // A polygon with a hole has already been joined: splitting it again would put the new hole in
  // place of its own, and deleting B would lose B's area.
  if (a.HasHole()) return false;
  const int sharedA = a.FindSharedVertex(b);
  const int sharedB = b.FindSharedVertex(a);
  if (sharedA < 0 || sharedB < 0) return false;

  const auto& pa = a.Points();
  const auto& pb = b.Points();
  const Vec3d nextA = pa[NextIndex(sharedA, pa.size())];
  const Vec3d previousA = pa[PreviousIndex(sharedA, pa.size())];
  const Vec3d nextB = pb[NextIndex(sharedB, pb.size())];
  const Vec3d previousB = pb[PreviousIndex(sharedB, pb.size())];
  if (PointsClose(nextA, nextB) || PointsClose(nextA, previousB)) {
    // They run along the same edge from the shared point on.
  } else if (PointsClose(previousA, previousB)) {
    a.SpliceBackward(sharedA, b, sharedB);
  } else if (!PointsClose(previousA, nextB)) {
    return false;
  }

  a.SplitAtRepeatedVertices();
  // B is removed only once A has a hole; after a true answer, b refers to a deleted polygon.
  return a.HasHole() && picture.RemoveChild(&b);
}

}  // namespace loomcast
