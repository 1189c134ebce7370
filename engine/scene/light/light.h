// The scene's lights.
//
// A light is a record in the light table, shown in the tree by a light object whose type index is
// the record's position. Deleting a light moves the later ones down, so a `LightId` lasts until the
// next deletion, and a pointer until the table next changes size.

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/flags.h"
#include "engine/core/vector.h"
#include "engine/scene/attribute.h"
#include "engine/scene/ids.h"

namespace loomcast {

enum class LightKind : uint8_t {
  Bulb = 0,
  Distant = 1,
  Spot = 2,
};

enum class LightFlag : uint32_t {
  CastsShadow = 1u << 0,
  ShowCrown = 1u << 1,  ///< The icon of a distant light wears its crown.
  Attenuates = 1u << 2,
  NoDiffuse = 1u << 3,
  NoSpecular = 1u << 4,
};

/// A new record holds the defaults of a new light.
struct LightRecord {
  Vec3 localPosition;  ///< In the space of the light's object.
  Vec3 worldPosition;  ///< As of the last `UpdateLightPositions`.
  Vec3 localTarget;
  Vec3 worldTarget;

  float coneAngle = 0;          ///< Half the opening of a spot light, in radians.
  float hotSpotFalloff = 0.7f;  ///< How much light is left at the cone's edge.
  float hotSpotSize = 0.5f;     ///< Spreads the soft band around the cone.
  float highlightSize = 1;
  float attenuationDistance = 240;

  Flags<LightFlag> flags;
  /// 0 to 3: the light counts this many more times. Stored above the flags.
  uint8_t extraRepeats = 0;
  LightKind kind = LightKind::Bulb;

  bool operator==(const LightRecord&) const = default;
};

// Access. A bad handle reports an engine warning.

int LightCount();

/// Null for a bad handle.
LightRecord* LightRecordAt(LightId light);

std::optional<LightRecord> ReadLight(LightId light);

/// Marks the scene modified. False for a bad handle.
bool WriteLight(LightId light, const LightRecord& record);

enum class LightAttribute {
  LocalPosition = 1001,
  WorldPosition = 1002,
  LocalTarget = 1003,
  WorldTarget = 1004,
  ConeAngle = 1005,
  HotSpotFalloff = 1006,
  HotSpotSize = 1007,
  CastsShadow = 1008,
  ShowCrown = 1009,
  Attenuates = 1010,
  Kind = 1011,
  HighlightSize = 1012,
  AttenuationDistance = 1013,
};

/// Nothing for a bad handle or code.
std::optional<AttributeValue> GetLightAttribute(LightId light, LightAttribute code);

/// Marks the scene modified. False, with nothing changed, for a bad handle, code or type of value.
[[nodiscard]] bool SetLightAttribute(LightId light, LightAttribute code,
                                     const AttributeValue& value);

// Records without objects, for the loader

/// Adds `count` default records. False when they would pass the limit or memory is short.
[[nodiscard]] bool GrowLightPool(int count);

/// None when the table is full or memory is short.
[[nodiscard]] LightId AppendLightRecord(const LightRecord& record);

// Lights with their objects

/// Adds a light and a top-level object for it, named after its kind, and makes that current. The
/// observer is not told. None, with nothing added, when either cannot be made.
[[nodiscard]] ObjectId CreateLight(const LightRecord& record);

/// Removes the object's light and renumbers the other light objects. The object itself is left for
/// the caller to delete. False when the object has no light.
bool DeleteLight(ObjectId lightObject);

/// The first live object that shows the light, or none.
ObjectId FindLightObject(LightId light);

/// Lights a new scene with one white bulb and a dim ambient light.
[[nodiscard]] bool CreateDefaultLights();

/// Carries every light's position and target into the world.
void UpdateLightPositions();

void AdjustSpotlightAngle(ObjectId lightObject, double radians);

// The table as a whole

using LightTableSnapshot = std::vector<LightRecord>;

LightTableSnapshot SaveLightTable();

/// Cannot fail, provided that the table was not reset in between.
void RestoreLightTable(const LightTableSnapshot& snapshot);

void ResetLightTable();

}  // namespace loomcast
