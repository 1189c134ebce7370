/*
 * Keeps the table of light records and ties each record to the scene object that shows it.
 * Creating a light appends the record first, because the object is made from its index, and takes
 * the record back if the object cannot be made. Deleting one closes the gap in the table, so the
 * indices held by other objects must follow. World positions are derived from the local ones and
 * the object's matrix, and are only as fresh as the last `UpdateLightPositions`.
 */
#include "engine/scene/light/light.h"

#include <cassert>
#include <string>

#include "engine/core/host.h"
#include "engine/core/numeric.h"
#include "engine/core/record_pool.h"
#include "engine/scene/geometry/append_path.h"
#include "engine/scene/hooks.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/record_table.h"
#include "engine/scene/scene.h"

namespace loomcast {
namespace {

constexpr int kMaxLights = 0xFFFF;

struct LightTable {
  RecordPool<LightRecord> records;
  int nextNameNumber = 1;
};

// Built on first use, so it does not depend on the order in which static objects are set up.
LightTable& Lights() {
  static LightTable table;
  return table;
}

using Code = LightAttribute;

// `CastsShadow`, `ShowCrown` and `Attenuates` are bits of the one `flags` field; the other codes
// have a field each.
constexpr AttributeRow<Code, LightRecord> kAttributes[] = {
    {Code::LocalPosition, FieldAccess<&LightRecord::localPosition>()},
    {Code::WorldPosition, FieldAccess<&LightRecord::worldPosition>()},
    {Code::LocalTarget, FieldAccess<&LightRecord::localTarget>()},
    {Code::WorldTarget, FieldAccess<&LightRecord::worldTarget>()},
    {Code::ConeAngle, FieldAccess<&LightRecord::coneAngle>()},
    {Code::HotSpotFalloff, FieldAccess<&LightRecord::hotSpotFalloff>()},
    {Code::HotSpotSize, FieldAccess<&LightRecord::hotSpotSize>()},
    {Code::CastsShadow, FlagAccess<&LightRecord::flags, LightFlag::CastsShadow>()},
    {Code::ShowCrown, FlagAccess<&LightRecord::flags, LightFlag::ShowCrown>()},
    {Code::Attenuates, FlagAccess<&LightRecord::flags, LightFlag::Attenuates>()},
    {Code::Kind, FieldAccess<&LightRecord::kind>()},
    {Code::HighlightSize, FieldAccess<&LightRecord::highlightSize>()},
    {Code::AttenuationDistance, FieldAccess<&LightRecord::attenuationDistance>()},
};

// All kinds draw on one counter, and a number that was tried is not tried again before the counter
// is reset. With the counter at 1 and "LtBulb1" in use, a new bulb becomes "LtBulb2" and a spot
// after it "SpotLt3".
std::string NextLightName(LightKind kind) {
  // From here on a number is taken without looking, so that the search always ends.
  constexpr int kFirstUncheckedNumber = 998;
  const char* stem = kind == LightKind::Spot      ? "SpotLt"
                     : kind == LightKind::Distant ? "DistLt"
                                                  : "LtBulb";
  for (;;) {
    const int number = Lights().nextNameNumber++;
    std::string name = stem + std::to_string(number);
    if (number >= kFirstUncheckedNumber || !FindObjectByName(name)) return name;
  }
}

// Turns the reserved ambient object into a light without adding a record to the table. Its level
// is 15 percent of 255, which integer division makes 38, and its transparency is kept.
void MakeAmbientLight() {
  constexpr uint8_t kLevel = 15 * 255 / 100;
  ObjectRecord& ambient = GetSceneObject(kAmbientObject);
  ambient.colour = {kLevel, kLevel, kLevel, ambient.colour.transparency};
  ambient.type = ObjectType::AmbientLight;
  ambient.splineShape = {};
  SetObjectName(kAmbientObject, "Ambient");
}

struct LightTableTraits {
  using Id = LightId;
  using Record = LightRecord;
  using Code = LightAttribute;
  static LightRecord* Find(LightId light) { return LightRecordAt(light); }
  static constexpr const auto& attributes = kAttributes;
  static void NoteWritten(LightId) { MarkSceneModified(); }
  static void NoteAttributeSet(LightId) { MarkSceneModified(); }
  static void NoteRefused() { ReportEngineWarning(EngineWarning::Refused); }
};
using LightRecords = RecordTable<LightTableTraits>;

}  // namespace

int LightCount() { return static_cast<int>(Lights().records.size()); }

// A bad handle is reported as well as answered with null, so code that merely probes should test
// the handle first.
LightRecord* LightRecordAt(LightId light) {
  LightRecord* record = Lights().records.Find(light.Index());
  if (!record) ReportEngineWarning(EngineWarning::BadLight);
  return record;
}

std::optional<LightRecord> ReadLight(LightId light) { return LightRecords::Read(light); }

bool WriteLight(LightId light, const LightRecord& record) {
  return LightRecords::Write(light, record);
}

std::optional<AttributeValue> GetLightAttribute(LightId light, LightAttribute code) {
  return LightRecords::GetAttribute(light, code);
}

bool SetLightAttribute(LightId light, LightAttribute code, const AttributeValue& value) {
  return LightRecords::SetAttribute(light, code, value);
}

// Compares with the room that is left instead of adding, so a huge `count` cannot overflow: 65530
// lights leave room for 5. The new records get no objects here.
bool GrowLightPool(int count) {
  return count >= 0 && count <= kMaxLights - LightCount() &&
         Lights().records.Resize(LightCount() + count);
}

LightId AppendLightRecord(const LightRecord& record) {
  // The count before the append is the index of the new record.
  const LightId light(LightCount());
  if (LightCount() == kMaxLights || !Lights().records.Append(record)) {
    ReportEngineWarning(EngineWarning::LightTableFull);
    return {};
  }
  MarkSceneModified();
  return light;
}

ObjectId CreateLight(const LightRecord& record) {
  const LightId light = AppendLightRecord(record);
  if (!light) return {};
  const ObjectId lightObject = CreateSceneObject(
      light.Index(), {CreationFlag::KeepDrawColour, CreationFlag::Quiet, CreationFlag::Unnamed});
  if (!lightObject) {
    // The new record is still the last one, so truncating to its index removes it alone.
    Lights().records.Truncate(light.Index());
    return {};
  }

  // `record` may have lain in the table, which has just grown.
  const LightRecord& stored = Lights().records.Back();
  ObjectRecord& object = GetSceneObject(lightObject);
  object.type = ObjectType::Light;
  object.pivot = stored.localPosition;
  SetObjectName(lightObject, NextLightName(stored.kind));
  return lightObject;
}

// Leaves the light's own object in place with its old index, which may now name the next light, so
// the caller has to deal with that object.
bool DeleteLight(ObjectId lightObject) {
  const LightId light = GetSceneObject(lightObject).Light();
  if (!LightRecordAt(light)) return false;
  Lights().records.Erase(light.Index());
  MarkSceneModified();

  // With light 1 deleted, objects that show lights 2 and 3 now show 1 and 2.
  for (const ObjectId other : ObjectsInUse()) {
    ObjectRecord& object = GetSceneObject(other);
    if (object.Light() && object.Light() > light) --object.typeIndex;
  }
  // Sent after the renumbering, so the observer sees indices that match the table.
  Observer().ScriptLightDeleted(lightObject);
  return true;
}

ObjectId FindLightObject(LightId light) {
  // An empty handle would otherwise match an object that has no light.
  if (!light) return {};
  for (const ObjectId object : ObjectsInUse()) {
    if (GetSceneObject(object).Light() == light) return object;
  }
  return {};
}

// Restarts the name numbers before the bulb is named. The ambient object is set up only once the
// bulb exists, so a failure leaves it untouched.
bool CreateDefaultLights() {
  Lights().nextNameNumber = 1;
  LightRecord bulb;
  bulb.localPosition = {48, 48, 48};
  bulb.localTarget = {48, 8, 48};
  bulb.coneAngle = static_cast<float>(ToRadians(15));
  const ObjectId bulbObject = CreateLight(bulb);
  if (!bulbObject) return false;
  GetAppendBuildState().commitFailed = false;

  ObjectRecord& object = GetSceneObject(bulbObject);
  object.colour = {255, 255, 255};
  object.matrix = Matrix4::Translation({54.1295f, 32.93f, 35.7725f});
  // Comes after the colour and matrix are set, so the observer finds them in place.
  Observer().NoteSceneChange(SceneChange::Created, bulbObject);

  MakeAmbientLight();
  return true;
}

void UpdateLightPositions() {
  for (const ObjectId object : ObjectsInUse()) {
    const LightId light = GetSceneObject(object).Light();
    // Testing the handle first avoids a warning for every object that is not a light.
    LightRecord* record = light ? LightRecordAt(light) : nullptr;
    if (!record) continue;
    const Matrix4 toWorld = GetWorldMatrix(object);
    record->worldPosition = toWorld.TransformPoint(record->localPosition);
    record->worldTarget = toWorld.TransformPoint(record->localTarget);
  }
}

// Adds to the present angle, in radians, without limiting the result or checking the light's kind.
void AdjustSpotlightAngle(ObjectId lightObject, double radians) {
  LightRecord* light = LightRecordAt(GetSceneObject(lightObject).Light());
  if (!light) return;
  light->coneAngle = static_cast<float>(light->coneAngle + radians);
  MarkSceneModified();
}

// Holds the records only: `nextNameNumber` is left out, so a restore does not turn the name
// counter back.
LightTableSnapshot SaveLightTable() { return {Lights().records.begin(), Lights().records.end()}; }

void RestoreLightTable(const LightTableSnapshot& snapshot) {
  // The table keeps its capacity until it is reset.
  [[maybe_unused]] const bool restored = Lights().records.Assign(snapshot);
  assert(restored);
}

// Also puts the name counter back to 1.
void ResetLightTable() { Lights() = {}; }

}  // namespace loomcast
