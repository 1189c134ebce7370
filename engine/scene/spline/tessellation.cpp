#include "engine/scene/spline/tessellation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/geometry/faces.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/geometry/mesh_measures.h"
#include "engine/scene/geometry/model_maintenance.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/spline/beta_spline.h"
#include "engine/scene/spline/spline_shape.h"

namespace loomcast {
namespace {

/// One direction of a curve or grid.
struct SplineAxis {
  size_t points;
  size_t steps;
  bool closed;

  /// A segment takes four points, and a closed axis wraps round to its first three.
  size_t Segments() const { return closed ? points : std::max<size_t>(points, 3) - 3; }
  size_t Cells() const { return Segments() * steps; }
  size_t Vertices() const { return closed || Cells() == 0 ? Cells() : Cells() + 1; }
  /// Only the last segment of an open axis has its end point to itself.
  size_t VerticesOf(size_t segment) const { return steps + (!closed && segment + 1 == Segments()); }
  size_t Point(size_t segment, size_t nth) const { return (segment + nth) % points; }
};

struct PatchGrid {
  std::span<const ControlPointRecord> points;
  SplineAxis across;  ///< Along a row.
  SplineAxis down;

  const ControlPointRecord& At(size_t row, size_t column) const {
    return points[row * across.points + column];
  }
};

/// Takes computed points into a model's vertices.
class VertexWriter {
 public:
  VertexWriter(ModelId model, PixelSnap snap) : vertices_(EditModelVertices(model)), snap_(snap) {}

  size_t Capacity() const { return vertices_.size(); }

  /// Leaves out a point that the model has no vertex for, or that has overflowed.
  void Write(size_t index, Vec3 point) {
    if (snap_ == PixelSnap::On) point = SnapToPixel(point);
    if (index < vertices_.size() && IsFinite(point)) vertices_[index] = point;
  }

 private:
  static Vec3 SnapToPixel(Vec3 point) {
    const Vec3 view = CurrentDrawingMatrix().TransformPoint(point);
    const ScreenPixel pixel = ProjectViewPointToScreen(view);
    if (!pixel.IsValid()) return point;
    const double depth = (view.z - CameraTargetDistance()) * GetViewState().yScale;
    return InverseDrawingMatrix().TransformPoint(UnprojectScreenPoint(pixel.x, pixel.y, depth));
  }

  std::span<VertexRecord> vertices_;
  PixelSnap snap_;
};

void TessellateCurve(std::span<const ControlPointRecord> points, const SplineAxis& axis,
                     VertexWriter writer) {
  std::vector<Vec3> samples(axis.steps + 1);
  for (size_t segment = 0; segment < axis.Segments(); ++segment) {
    // The vertices of a closed curve start with the segment that ends in its first point.
    const size_t first = (axis.closed ? (segment + 3) % axis.points : segment) * axis.steps;
    if (first >= writer.Capacity()) continue;

    std::array<ControlPointRecord, 4> controls;
    for (size_t i = 0; i < controls.size(); ++i) controls[i] = points[axis.Point(segment, i)];
    EvaluateBetaSplineSegment(controls, samples);
    for (size_t step = 0; step < axis.steps; ++step) writer.Write(first + step, samples[step]);
  }
}

void TessellatePatch(const PatchGrid& grid, size_t patchRow, size_t patchColumn,
                     VertexWriter& writer) {
  const auto control = [&](size_t row, size_t column) -> const ControlPointRecord& {
    return grid.At(grid.down.Point(patchRow, row), grid.across.Point(patchColumn, column));
  };
  const BetaSplineBasis acrossBasis(control(3, 0));
  const BetaSplineBasis downBasis(control(0, 3));
  const size_t steps = grid.across.steps;
  const auto parameter = [steps](size_t step) {
    return static_cast<double>(step) / static_cast<double>(steps);
  };

  for (size_t v = 0; v < grid.down.VerticesOf(patchRow); ++v) {
    // Blend the four rows into one, then run along that.
    const std::array<double, 4> rowWeights = downBasis.Weights(parameter(v));
    std::array<Vec3d, 4> blended;
    for (size_t row = 0; row < 4; ++row) {
      for (size_t column = 0; column < 4; ++column) {
        blended[column] += control(row, column).position.As<double>() * rowWeights[row];
      }
    }

    const size_t first = (patchRow * steps + v) * grid.across.Vertices() + patchColumn * steps;
    for (size_t u = 0; u < grid.across.VerticesOf(patchColumn); ++u) {
      const std::array<double, 4> weights = acrossBasis.Weights(parameter(u));
      Vec3d point;
      for (size_t column = 0; column < 4; ++column) point += blended[column] * weights[column];
      writer.Write(first + u, point.As<float>());
    }
  }
}

/// False, with nothing written, for an empty grid or one that the model cannot hold.
bool TessellateGrid(const PatchGrid& grid, VertexWriter writer) {
  const size_t rows = grid.down.Vertices();
  const size_t rowLength = grid.across.Vertices();
  if (rows == 0 || rowLength == 0 || rows > writer.Capacity() / rowLength) return false;
  for (size_t row = 0; row < grid.down.Segments(); ++row) {
    for (size_t column = 0; column < grid.across.Segments(); ++column) {
      TessellatePatch(grid, row, column, writer);
    }
  }
  return true;
}

/// Whether the model would still have a corner without this polygon. Otherwise removing it would
/// delete the model, and the shape with it.
bool CanSparePolygon(ModelId model, int polygon) {
  for (const Face face : ModelFaces(model)) {
    if (face.index != polygon && !face.corners.empty()) return true;
  }
  return false;
}

/// Copies the grid's first and last rings to the caps that are still flat, and drops the others.
void UpdateCaps(ShapeId shape, ModelId model, const PatchGrid& grid) {
  const int ringSize = static_cast<int>(grid.across.Cells());
  const int gridSize = static_cast<int>(grid.across.Vertices() * grid.down.Vertices());
  int capVertex = gridSize;
  int capPolygon = 2 * ringSize * static_cast<int>(grid.down.Cells());

  for (const ShapeFlag cap : {ShapeFlag::StartCap, ShapeFlag::EndCap}) {
    if (!GetSplineShape(shape).flags.Has(cap)) continue;
    const int ring = cap == ShapeFlag::StartCap ? 0 : gridSize - ringSize;
    const bool flat = IsVertexRingPlanar(model, ring, ring + ringSize - 1);

    if (!flat && CanSparePolygon(model, capPolygon) && RemoveModelPolygon(model, capPolygon)) {
      SplineShapeRecord& record = GetSplineShape(shape);
      record.flags.Clear(cap);
      SetBackFaceCulling(record.owner, false);  // The inside shows now.
      continue;
    }

    for (int i = 0; i < ringSize; ++i)
      WriteVertex(model, capVertex + i, GetVertex(model, ring + i));
    capVertex += ringSize;
    ++capPolygon;
  }
}

}  // namespace

bool TessellateSplineShape(ShapeId shape, PixelSnap snap) {
  const std::optional<SplineShapeRecord> record = ReadSplineShape(shape);
  if (!record || !record->flags.Has(ShapeFlag::DrivesModel)) return false;
  const ModelId model = GetSceneObject(record->owner).Model();
  if (!IsObjectInUse(record->owner) || !ModelRecordAt(model)) return false;

  const std::span<const ControlPointRecord> points = ControlPoints(shape);
  const auto axis = [&](size_t count, ShapeFlag closed) {
    return SplineAxis{count, record->steps, record->flags.Has(closed)};
  };
  if (record->kind == ShapeKind::Curve) {
    TessellateCurve(points, axis(points.size(), ShapeFlag::ClosedRows), {model, snap});
  } else if (record->pointsPerRow != 0) {
    const PatchGrid grid{points, axis(record->pointsPerRow, ShapeFlag::ClosedRows),
                         axis(points.size() / record->pointsPerRow, ShapeFlag::ClosedColumns)};
    if (TessellateGrid(grid, {model, snap})) UpdateCaps(shape, model, grid);
  }

  MarkModelVerticesChanged(model);
  ComputeSplineShapeBounds(shape);
  ComputeModelBounds(model);
  return true;
}

bool IsVertexRingPlanar(ModelId model, int first, int last) {
  const std::span<const VertexRecord> vertices = ModelVertices(model);
  if (first < 0 || last - first < 2 || last >= std::ssize(vertices)) return false;
  const std::span ring = vertices.subspan(first, last - first + 1);

  const Vec3d area = NewellVector(ring);
  if (!(Length(area) > 1e-7)) return false;
  const Vec3d normal = Normalized(area);
  const Vec3 reference = vertices[last - 1];
  return std::ranges::all_of(ring, [&](Vec3 vertex) {
    return std::abs(Dot((vertex - reference).As<double>(), normal)) <= 0.001;
  });
}

}  // namespace loomcast
