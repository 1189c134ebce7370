/*
 * Keeps all shapes in one table and all their control points in another, where a shape record
 * names its run by first index and count. A stored shape's handle is its index, so whatever
 * inserts or removes points has to shift the runs behind, and whatever removes a shape has to
 * renumber the handles that objects hold. A new shape is prepared in a scratch record and buffer
 * while the builder lock is held, then copied to the end of the tables or over a stored shape.
 * Changes to the scratch shape do not count as changes to the scene.
 */
#include "engine/scene/spline/spline_shape.h"

#include <algorithm>
#include <cassert>

#include "engine/core/blank_record.h"
#include "engine/core/record_pool.h"
#include "engine/core/scope_guard.h"
#include "engine/scene/geometry/builder_lock.h"
#include "engine/scene/geometry/scratch_buffer.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/record_table.h"
#include "engine/scene/scene.h"
#include "engine/scene/table_growth.h"

namespace loomcast {
namespace {

constexpr size_t kShapeStep = 48;
constexpr size_t kControlPointStep = 128;
constexpr size_t kMaxControlPoints = 0x1FFFFFFF;

struct SplineTables {
  RecordPool<SplineShapeRecord> shapes;
  RecordPool<ControlPointRecord> points;

  // There is one scratch pair, so only one build can be open at a time.
  SplineShapeRecord scratchShape;
  ScratchBuffer<ControlPointRecord> scratchPoints;
};

SplineTables& Splines() {
  static SplineTables tables;
  return tables;
}

using Code = ShapeAttribute;
using Shape = SplineShapeRecord;

constexpr AttributeRow<Code, Shape> kAttributes[] = {
    {Code::Owner, FieldAccess<&Shape::owner>()},
    {Code::FirstControlPoint, FieldAccess<&Shape::firstControlPoint>()},
    {Code::ControlPointCount, FieldAccess<&Shape::controlPointCount>()},
    {Code::PointsPerRow, FieldAccess<&Shape::pointsPerRow>()},
    {Code::Steps, FieldAccess<&Shape::steps>()},
    {Code::SpareVectorA, FieldAccess<&Shape::spareVectorA>()},
    {Code::SpareVectorB, FieldAccess<&Shape::spareVectorB>()},
    {Code::Minimum, FieldAccess<&Shape::minimum>()},
    {Code::Maximum, FieldAccess<&Shape::maximum>()},
    {Code::Kind, BitsAccess<&Shape::kind, 5>()},
    {Code::ShowControlNet, FlagAccess<&Shape::flags, ShapeFlag::ShowControlNet>()},
    {Code::DrivesModel, FlagAccess<&Shape::flags, ShapeFlag::DrivesModel>()},
    {Code::OtherLayout, FlagAccess<&Shape::flags, ShapeFlag::OtherLayout>()},
    {Code::Caps, FlagAccess<&Shape::flags, ShapeFlag::StartCap, ShapeFlag::EndCap>()},
    {Code::ClosedRows, FlagAccess<&Shape::flags, ShapeFlag::ClosedRows>()},
    {Code::ClosedColumns, FlagAccess<&Shape::flags, ShapeFlag::ClosedColumns>()},
    {Code::SpareVectorC, FieldAccess<&Shape::spareVectorC>()},
    {Code::Unused, FlagAccess<&Shape::flags, ShapeFlag::Unused>()},
    {Code::MarkedForDeletion, FlagAccess<&Shape::flags, ShapeFlag::MarkedForDeletion>()},
};

bool IsBuilding() { return BuilderLockHolder() == BuilderUser::ShapeBuild; }

// The scratch handle resolves only while a shape build holds the lock; outside one it is as bad as
// an index past the end.
Shape* FindShape(ShapeId shape) {
  if (shape == kScratchShape) return IsBuilding() ? &Splines().scratchShape : nullptr;
  return Splines().shapes.Find(shape.Index());
}

struct ShapeTableTraits {
  using Id = ShapeId;
  using Record = SplineShapeRecord;
  using Code = ShapeAttribute;
  static Shape* Find(ShapeId shape) { return FindShape(shape); }
  static constexpr const auto& attributes = kAttributes;
  /// The shape being built is no part of the scene yet.
  static void NoteWritten(ShapeId shape) {
    if (shape != kScratchShape) MarkSceneModified();
  }
};
using ShapeRecords = RecordTable<ShapeTableTraits>;

ControlPointRecord* FindControlPoint(ShapeId shape, int index) {
  if (index < 0) return nullptr;
  if (shape == kScratchShape) {
    // A build may write its points before it announces how many there are.
    const bool fits = IsBuilding() && index < kScratchControlPoints;
    return fits ? Splines().scratchPoints.At(index) : nullptr;
  }
  // A stored shape whose run does not lie within the table gives an empty span here, so every
  // index is refused.
  const std::span points = ControlPoints(shape);
  return index < std::ssize(points) ? &points[index] : nullptr;
}

/// Gives a stored shape's run another length, moving the later runs. New points are defaults.
bool ResizeRun(ShapeId shape, uint32_t count) {
  // Only the point pool can be reallocated here, so the reference to the shape record stays good
  // throughout.
  auto& shapes = Splines().shapes;
  auto& points = Splines().points;
  Shape& resized = shapes[shape.Index()];
  const size_t end = resized.firstControlPoint + resized.controlPointCount;
  if (!points.Contains(resized.firstControlPoint, resized.controlPointCount)) return false;

  if (count > resized.controlPointCount) {
    const size_t extra = count - resized.controlPointCount;
    const size_t before = points.size();
    if (!GrowControlPointPool(static_cast<int>(extra)) || !points.Resize(before + extra)) {
      return false;
    }
    // The new points were added at the very end, and this brings them to the end of the shape's
    // run. With runs of 2 and 3 points, growing the first to 4 puts new points at 5 and 6; the
    // rotation moves them to 2 and 3, and the second run to 4 through 6.
    std::rotate(points.begin() + end, points.begin() + before, points.end());
  } else {
    points.Erase(resized.firstControlPoint + count, resized.controlPointCount - count);
  }

  // The difference is unsigned and wraps when the run shrinks, but so does the addition: from 4
  // points to 1, a later run at 10 ends up at 7. The shape's own count must still be the old one
  // here.
  for (Shape& later : std::span(shapes).subspan(shape.Index() + 1)) {
    later.firstControlPoint += count - resized.controlPointCount;
  }
  resized.controlPointCount = count;
  return true;
}

/// Follows a deletion: gives every object that has a shape that shape's new handle.
void RenumberObjectShapes(auto newHandle) {
  for (const ObjectId object : ObjectsInUse()) {
    ShapeId& shape = GetSceneObject(object).splineShape;
    if (shape) shape = newHandle(shape);
  }
  MarkSceneModified();
}

}  // namespace

int SplineShapeCount() { return static_cast<int>(Splines().shapes.size()); }

SplineShapeRecord& GetSplineShape(ShapeId shape) { return ShapeRecords::Get(shape); }

std::optional<SplineShapeRecord> ReadSplineShape(ShapeId shape) {
  return ShapeRecords::Read(shape);
}

bool WriteSplineShape(ShapeId shape, const SplineShapeRecord& record) {
  return ShapeRecords::Write(shape, record);
}

std::optional<AttributeValue> GetSplineShapeAttribute(ShapeId shape, ShapeAttribute code) {
  return ShapeRecords::GetAttribute(shape, code);
}

bool SetSplineShapeAttribute(ShapeId shape, ShapeAttribute code, const AttributeValue& value) {
  return ShapeRecords::SetAttribute(shape, code, value);
}

// Kind, steps and caps may differ, as they do not change which point corresponds to which.
bool SplineShapesMatch(ShapeId a, ShapeId b) {
  constexpr Flags kLayout(ShapeFlag::ClosedRows, ShapeFlag::ClosedColumns, ShapeFlag::OtherLayout);
  const Shape* first = FindShape(a);
  const Shape* second = FindShape(b);
  return first && second && first->controlPointCount == second->controlPointCount &&
         first->pointsPerRow == second->pointsPerRow &&
         (first->flags & kLayout) == (second->flags & kLayout);
}

bool ComputeSplineShapeBounds(ShapeId shape) {
  Shape* record = FindShape(shape);
  const std::span points = ControlPoints(shape);
  // An empty span also stands for points that cannot be had, so only the comparison with the count
  // tells that from a shape without points.
  if (!record || points.size() != record->controlPointCount) return false;

  // Starting at the first point keeps the origin out of the box: points at x = 5 and x = 8 give 5
  // to 8, not 0 to 8.
  Box3 box = points.empty() ? Box3() : Box3::Around(points.front().position);
  for (const ControlPointRecord& point : points) box.Include(point.position);
  record->minimum = box.minimum;
  record->maximum = box.maximum;
  return true;
}

int ControlPointCount() { return static_cast<int>(Splines().points.size()); }

ControlPointRecord* ControlPointRecordAt(uint32_t index) { return Splines().points.Find(index); }

std::span<ControlPointRecord> ControlPoints(ShapeId shape) {
  const Shape* record = FindShape(shape);
  if (!record) return {};
  const uint32_t count = record->controlPointCount;
  if (shape == kScratchShape) {
    // The count is whatever the builder wrote into the scratch record, so it can exceed what the
    // buffer holds.
    if (count > kScratchControlPoints) return {};
    return Splines().scratchPoints.First(count);
  }
  if (!Splines().points.Contains(record->firstControlPoint, count)) return {};
  return Splines().points.Span(record->firstControlPoint, count);
}

ControlPointRecord& GetControlPoint(ShapeId shape, int index) {
  static BlankRecord<ControlPointRecord> blank;
  ControlPointRecord* point = FindControlPoint(shape, index);
  return point ? *point : blank.Get(!shape);
}

std::optional<ControlPointRecord> ReadControlPoint(ShapeId shape, int index) {
  const ControlPointRecord* point = FindControlPoint(shape, index);
  return point ? std::optional(*point) : std::nullopt;
}

bool WriteControlPoint(ShapeId shape, int index, ControlPointRecord record) {
  ControlPointRecord* point = FindControlPoint(shape, index);
  if (point) *point = record;
  return point != nullptr;
}

// The scratch record still has the values of the build before, so a new build has to write all of
// it.
bool BeginSplineShapeBuild() { return TryLockBuilder(BuilderUser::ShapeBuild); }

ShapeId CommitSplineShape() {
  if (!IsBuilding()) return {};
  // Runs at every return from here on, after the points have been copied out of the scratch buffer
  // that it frees.
  const ScopeGuard endBuild(EndSplineShapeBuild);
  SplineTables& tables = Splines();
  Shape shape = tables.scratchShape;
  // The new run starts where the table now ends, which keeps the runs in shape order and without
  // gaps.
  shape.firstControlPoint = ControlPointCount();
  // Comes back empty when the record announces more points than the buffer holds; the size check
  // below then refuses the shape.
  const std::span<const ControlPointRecord> points = ControlPoints(kScratchShape);

  // With the room made first, neither append can fail and leave the other's records behind.
  const bool stored = points.size() == shape.controlPointCount && GrowSplineShapePool(1) &&
                      GrowControlPointPool(static_cast<int>(points.size())) &&
                      tables.points.Append(points) && tables.shapes.Append(shape);
  if (!stored) return {};
  MarkSceneModified();
  return ShapeId(SplineShapeCount() - 1);
}

bool ReplaceSplineShape(ShapeId source, ShapeId target) {
  if (!IsBuilding()) return false;
  const ScopeGuard endBuild(EndSplineShapeBuild);
  // A copy, because resizing the target's run can shift the source's record if that is a stored
  // shape further on.
  std::optional<Shape> copy = ReadSplineShape(source);
  if (!copy || target.Index() >= SplineShapeCount()) return false;
  // Nothing needs copying, but the build still ends.
  if (source == target) return true;
  if (ControlPoints(source).size() != copy->controlPointCount) return false;
  if (!ResizeRun(target, copy->controlPointCount)) return false;

  // Both spans are fetched only now, since the resize may have moved the points and, for a later
  // stored source, the start of its run.
  std::ranges::copy(ControlPoints(source), ControlPoints(target).begin());
  // The target keeps its owner and its own place in the point table. With the source's first
  // index, the two records would name the same run.
  copy->owner = GetSplineShape(target).owner;
  copy->firstControlPoint = GetSplineShape(target).firstControlPoint;
  return WriteSplineShape(target, *copy);
}

// Leaves the lock alone when something other than a shape build holds it.
void EndSplineShapeBuild() {
  if (IsBuilding()) UnlockBuilder();
  Splines().scratchPoints.Free();
}

void DeleteSplineShape(ShapeId shape) {
  // Unlike the purge this needs no memory, so that deleting an object cannot fail.
  if (shape.Index() >= SplineShapeCount() || !ResizeRun(shape, 0)) return;
  // The run is already empty, so taking out the record leaves no points without a shape.
  Splines().shapes.Erase(shape.Index());
  RenumberObjectShapes([shape](ShapeId other) {
    // After deleting shape 2, handle 1 stays, 2 becomes none and 5 becomes 4.
    return other < shape ? other : other == shape ? ShapeId() : ShapeId(other.Index() - 1);
  });
}

void PurgeMarkedShapes() {
  SplineTables& tables = Splines();
  // The handles start out as none, and those of marked shapes stay so.
  std::vector<ShapeId> newHandles(tables.shapes.size());
  size_t keptShapes = 0;
  uint32_t keptPoints = 0;
  for (size_t index = 0; index < newHandles.size(); ++index) {
    // Only this copy gets the new first index. The record in the table must keep the old one until
    // its points have been read through it.
    Shape shape = tables.shapes[index];
    if (shape.flags.Has(ShapeFlag::MarkedForDeletion)) continue;
    shape.firstControlPoint = keptPoints;
    for (const ControlPointRecord& point : ControlPoints(ShapeId(index))) {
      // Moves points down in place. The runs lie in shape order, so the write position never
      // passes the read position. With runs of 4, 3 and 5 points and the middle shape marked, the
      // third run moves from 7 to 4 and its handle from 2 to 1.
      tables.points[keptPoints++] = point;
    }
    newHandles[index] = ShapeId(keptShapes);
    tables.shapes[keptShapes++] = shape;
  }
  tables.shapes.Truncate(keptShapes);
  tables.points.Truncate(keptPoints);

  RenumberObjectShapes([&](ShapeId shape) {
    // An object may hold a handle past the end of the table; it is left without a shape.
    return shape.Index() < newHandles.size() ? newHandles[shape.Index()] : ShapeId();
  });
}

bool GrowSplineShapePool(int count) {
  return count <= 0 || ReserveInSteps(Splines().shapes, count, kShapeStep, kMaxSplineShapes);
}

bool GrowControlPointPool(int count) {
  return count <= 0 ||
         ReserveInSteps(Splines().points, count, kControlPointStep, kMaxControlPoints);
}

// The scratch shape and its points are not part of the snapshot.
SplineTableSnapshot SaveSplineTables() {
  const SplineTables& tables = Splines();
  return {{tables.shapes.begin(), tables.shapes.end()},
          {tables.points.begin(), tables.points.end()}};
}

void RestoreSplineTables(const SplineTableSnapshot& snapshot) {
  // The tables keep their capacity until they are reset.
  [[maybe_unused]] const bool restored =
      Splines().shapes.Assign(snapshot.shapes) && Splines().points.Assign(snapshot.controlPoints);
  assert(restored);
}

bool ResetSplineTables() {
  // The lock lives outside the tables, so replacing them would not release it.
  EndSplineShapeBuild();
  Splines() = {};
  // The fresh tables have lost their capacity, so room for a first shape and point is made again.
  return GrowSplineShapePool(1) && GrowControlPointPool(1);
}

}  // namespace loomcast
