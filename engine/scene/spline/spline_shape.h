// Spline shapes: the control points from which an object's mesh can be computed.
//
// Each shape owns one run of the control-point table, and the runs lie in shape order without gaps.
// Deleting a shape moves the later ones down, so a `ShapeId` lasts until the next deletion, and a
// reference or span until either table next changes.

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/flags.h"
#include "engine/core/vector.h"
#include "engine/scene/attribute.h"
#include "engine/scene/ids.h"

namespace loomcast {

inline constexpr int kMaxSplineShapes = 0x7FFF;
/// The most control points that one build can hold.
inline constexpr int kScratchControlPoints = 15622;

/// Five bits. Every value but `Curve` is a grid of patches.
enum class ShapeKind : uint8_t {
  Patches = 0,
  Curve = 5,
};

/// Stored flag words keep the kind in the five bits below these.
enum class ShapeFlag : uint32_t {
  ShowControlNet = 1u << 5,
  DrivesModel = 1u << 6,  ///< The owner's vertices are computed from the control points.
  StartCap = 1u << 7,
  EndCap = 1u << 8,
  ClosedRows = 1u << 9,
  ClosedColumns = 1u << 10,
  OtherLayout = 1u << 11,  ///< Shapes that differ in it cannot be morphed into each other.
  Unused = 1u << 12,
  MarkedForDeletion = 1u << 13,
};

struct SplineShapeRecord {
  ObjectId owner{0};
  uint32_t firstControlPoint = 0;
  uint32_t controlPointCount = 0;
  uint32_t pointsPerRow = 0;
  uint8_t steps = 0;  ///< Vertices per segment.
  ShapeKind kind = ShapeKind::Patches;
  Flags<ShapeFlag> flags;

  // Bounds of the control points.
  Vec3 minimum;
  Vec3 maximum;

  // Carried through files.
  Vec3 spareVectorA;
  Vec3 spareVectorB;
  Vec3 spareVectorC;

  bool operator==(const SplineShapeRecord&) const = default;
};

/// A new record holds the defaults, which give a uniform B-spline.
struct ControlPointRecord {
  Vec3 position;
  float weight = 1;  ///< Morphed and stored, but no part of the evaluation.
  float tension = 0;
  float bias = 1;

  // Carried through files.
  int32_t spareValue = 0;
  uint8_t spareBits = 0b100;

  bool operator==(const ControlPointRecord&) const = default;
};

// Shapes. `kScratchShape` is a good handle while a build is open.

int SplineShapeCount();

/// Never fails: a bad handle gives a blank record (see `BlankRecord`).
SplineShapeRecord& GetSplineShape(ShapeId shape);

std::optional<SplineShapeRecord> ReadSplineShape(ShapeId shape);

/// The caller keeps the run of a stored shape as it is. False for a bad handle.
bool WriteSplineShape(ShapeId shape, const SplineShapeRecord& record);

enum class ShapeAttribute {
  Owner = 501,
  FirstControlPoint = 502,
  ControlPointCount = 503,
  PointsPerRow = 504,
  Steps = 505,
  SpareVectorA = 506,
  SpareVectorB = 507,
  Minimum = 508,
  Maximum = 509,
  Kind = 510,
  ShowControlNet = 511,
  DrivesModel = 512,
  OtherLayout = 513,
  Caps = 514,  ///< 1 for the start plus 2 for the end.
  ClosedRows = 515,
  ClosedColumns = 516,
  SpareVectorC = 517,
  Unused = 518,
  MarkedForDeletion = 519,
};

std::optional<AttributeValue> GetSplineShapeAttribute(ShapeId shape, ShapeAttribute code);
[[nodiscard]] bool SetSplineShapeAttribute(ShapeId shape, ShapeAttribute code,
                                           const AttributeValue& value);

/// Whether the control points of one correspond to those of the other.
bool SplineShapesMatch(ShapeId a, ShapeId b);

/// Sets the shape's bounds from its control points; to zero without any. False when some of them
/// cannot be had.
bool ComputeSplineShapeBounds(ShapeId shape);

// Control points

/// Of all shapes together.
int ControlPointCount();

/// By its place in the whole table; null past the end.
ControlPointRecord* ControlPointRecordAt(uint32_t index);

/// As many as the shape's record announces. Empty for a bad handle, or when they cannot all be had.
std::span<ControlPointRecord> ControlPoints(ShapeId shape);

/// Never fails, like `GetSplineShape`.
ControlPointRecord& GetControlPoint(ShapeId shape, int index);

std::optional<ControlPointRecord> ReadControlPoint(ShapeId shape, int index);
bool WriteControlPoint(ShapeId shape, int index, ControlPointRecord record);

// Building: begin, write `kScratchShape` and its points, then commit, replace or end. The build
// holds the builder lock, and each of the three releases it whether or not it succeeds.

/// False when the builder lock is held.
[[nodiscard]] bool BeginSplineShapeBuild();

/// Stores the scratch shape as a new one. The caller gives its owner the handle. None, with nothing
/// stored, when it does not fit.
[[nodiscard]] ShapeId CommitSplineShape();

/// Makes `target` a copy of `source` that keeps its own owner. False with nothing changed.
[[nodiscard]] bool ReplaceSplineShape(ShapeId source, ShapeId target);

void EndSplineShapeBuild();

// Deletion. Objects are renumbered, and those of a deleted shape are left without one.

/// Does nothing for a bad handle.
void DeleteSplineShape(ShapeId shape);

void PurgeMarkedShapes();

// The tables as a whole

/// Each makes room for `count` more. False when they would pass the limit or memory is short.
[[nodiscard]] bool GrowSplineShapePool(int count);
[[nodiscard]] bool GrowControlPointPool(int count);

struct SplineTableSnapshot {
  std::vector<SplineShapeRecord> shapes;
  std::vector<ControlPointRecord> controlPoints;

  bool operator==(const SplineTableSnapshot&) const = default;
};

SplineTableSnapshot SaveSplineTables();

/// Cannot fail, provided that the tables were not reset in between.
void RestoreSplineTables(const SplineTableSnapshot& snapshot);

/// Empties both tables and ends any build. False when memory is short.
[[nodiscard]] bool ResetSplineTables();

}  // namespace loomcast
