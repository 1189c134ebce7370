// The fields of an object by code.

#pragma once

#include <optional>

#include "engine/scene/attribute.h"
#include "engine/scene/ids.h"

namespace loomcast {

enum class ObjectAttribute {
  TypeIndex = 1,
  Name = 2,
  NextSibling = 3,
  BackLink = 4,
  Matrix = 5,
  OldPictureNumbers = 6,
  HighlightStrength = 7,
  HighlightSize = 8,
  UnusedFlagC = 9,
  Colour = 10,
  StoredPosition = 11,
  StoredDirection = 12,
  Visible = 13,
  Unlit = 14,
  ShadingMode = 15,
  FaceSides = 16,  ///< 1 culls back faces, 2 flips the faces.
  Type = 17,
  InUse = 18,
  MarkedForDeletion = 19,
  FirstChild = 20,
  CurrentInterval = 21,
  IntervalLength = 22,
  IntervalEndFrame = 23,
  ElapsedDuration = 24,
  FirstMotionRecord = 25,
  PolygonColours = 26,
  UnusedFlagA = 27,
  PolygonTransparencies = 28,
  Pivot = 29,
  BoxDisplay = 30,
  UnusedFlagB = 31,
  SplineShape = 32,
  ModelEdited = 33,
  ScriptStale = 34,
  NormalMode = 35,
  PolygonMaterials = 36,
  MaterialFeatures = 37,
  HasMotionPath = 38,
  SpareIndex = 39,
  InRegion = 40,
  SmoothByEdgeFlags = 41,
};

struct ObjectRecord;

/// Nothing for a bad handle or code.
std::optional<AttributeValue> GetObjectAttribute(ObjectId object, ObjectAttribute code);

/// False, with nothing changed, for a bad handle, code or type of value. Does not mark the scene
/// modified.
[[nodiscard]] bool SetObjectAttribute(ObjectId object, ObjectAttribute code,
                                      const AttributeValue& value);

/// The same on a record outside the table, such as a snapshot.
[[nodiscard]] bool SetObjectAttribute(ObjectRecord& record, ObjectAttribute code,
                                      const AttributeValue& value);

}  // namespace loomcast
