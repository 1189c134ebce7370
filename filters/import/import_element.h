// The elements of a vector picture, as an element source hands them to the picture import model:
// pictures with their extent, groups, and filled polygons that may have one hole. Building an
// element puts it into the scene.
//
// Points are in picture units, with y pointing up.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/core/matrix.h"
#include "engine/core/vector.h"

namespace loomcast {

class PictureImportModel;
class PolygonImportElement;

/// From picture units to the scene: a point (x, y) becomes
/// placement x ((x - origin.x) x scale.x, (y - origin.y) x scale.y, depth).
struct ImportTransform {
  Vec2d origin;
  Vec2d scale;
  double fittedHeight = 0;
  Matrix4 placement;

  Vec3 Apply(Vec3d point, double depth) const;
};

class ImportElement {
 public:
  ImportElement() = default;
  ImportElement(const ImportElement&) = delete;
  ImportElement& operator=(const ImportElement&) = delete;
  virtual ~ImportElement() = default;

  virtual void Build(const ImportTransform& transform) = 0;
  virtual void AddChild(std::unique_ptr<ImportElement> /*child*/) {}
  virtual int Count() const { return 0; }
  virtual int PolygonCount() const { return 0; }
  virtual void CollectPolygons(std::vector<PolygonImportElement*>& /*polygons*/) {}
  /// Deletes `child` when it lies below this element. True when it did.
  virtual bool RemoveChild(const ImportElement* /*child*/) { return false; }
  /// Shows what the element holds, for whoever debugs an element source.
  virtual void Report() const {}
};

/// Two corner points of the picture, in picture units.
class ExtentImportElement final : public ImportElement {
 public:
  ExtentImportElement(Vec3d first, Vec3d second) : corners_{first, second} {}

  void Build(const ImportTransform&) override {}
  void Report() const override;
  const std::array<Vec3d, 2>& Corners() const { return corners_; }

 private:
  std::array<Vec3d, 2> corners_;
};

class GroupImportElement : public ImportElement {
 public:
  /// The children from the last to the first, until the engine is asked to stop.
  void Build(const ImportTransform& transform) override;
  void AddChild(std::unique_ptr<ImportElement> child) override;
  int Count() const override;
  int PolygonCount() const override;
  void CollectPolygons(std::vector<PolygonImportElement*>& polygons) override;
  bool RemoveChild(const ImportElement* child) override;
  void Report() const override;

 private:
  std::vector<std::unique_ptr<ImportElement>> children_;
};

/// A group with the picture's extent.
class PictureImportElement final : public GroupImportElement {
 public:
  void SetExtent(std::unique_ptr<ExtentImportElement> extent) { extent_ = std::move(extent); }
  const ExtentImportElement* Extent() const { return extent_.get(); }
  void Report() const override;

 private:
  std::unique_ptr<ExtentImportElement> extent_;
};

/// Red, green and blue, as the element source stores them.
using ImportColour = std::array<uint8_t, 3>;

class PolygonImportElement final : public ImportElement {
 public:
  explicit PolygonImportElement(PictureImportModel& model) : model_(model) {}

  void SetPoints(std::vector<Vec3d> points) { points_ = std::move(points); }
  void SetHole(std::vector<Vec3d> hole) { hole_ = std::move(hole); }
  void SetColour(ImportColour colour) { colour_ = colour; }
  const std::vector<Vec3d>& Points() const { return points_; }
  const std::vector<Vec3d>& Hole() const { return hole_; }
  bool HasHole() const { return !hole_.empty(); }
  ImportColour Colour() const { return colour_; }

  /// One flat mesh object under the model's group.
  void Build(const ImportTransform& transform) override;
  int Count() const override { return 1; }
  int PolygonCount() const override { return 1; }
  void CollectPolygons(std::vector<PolygonImportElement*>& polygons) override {
    polygons.push_back(this);
  }
  void Report() const override;

  /// The first point of this polygon that is close to a point of `other`; -1 when none is.
  int FindSharedVertex(const PolygonImportElement& other) const;
  /// Copies points of `other`, walking back from before `otherShared`, in before the point at
  /// `shared`, up to the one that is close to that point.
  void SpliceBackward(int shared, const PolygonImportElement& other, int otherShared);
  /// Cuts a polygon that passes twice through two points into its outline and a hole.
  void SplitAtRepeatedVertices();

 private:
  /// The first index that has a later close point, leaving out pairs that involve `excluded`.
  int FindRepeatedVertex(int excluded) const;

  PictureImportModel& model_;
  std::vector<Vec3d> points_;
  std::vector<Vec3d> hole_;
  ImportColour colour_{};
};

/// Two points are close when their x and their y each differ by at most 0.001.
bool PointsClose(Vec3d a, Vec3d b);

/// Joins two polygons of one colour that touch along an edge. True when `b` went into `a` and was
/// deleted from `picture`.
bool MergePolygonPair(ImportElement& picture, PolygonImportElement& a, PolygonImportElement& b);

}  // namespace loomcast
