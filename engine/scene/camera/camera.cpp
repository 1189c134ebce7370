/*
 * Hands out the eight camera slots to scene objects and gives checked access to the records in
 * them. One shared table, returned by `Cameras()`, holds records and owners side by side; a slot
 * is taken when `owners` names an object for it, whatever its record still holds. Creation makes
 * the object, enters it as owner and only then initialises it, because `InitCameraObject` finds
 * its slot by searching the owners. `RebindCameraSlots` rebuilds the owners from the type indexes
 * that the objects carry.
 */
#include "engine/scene/camera/camera.h"

#include <algorithm>

#include "engine/scene/camera/view.h"
#include "engine/scene/hooks.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/record_table.h"

namespace loomcast {
namespace {

using Code = CameraAttribute;

// The object and the kind travel as `int32_t`, the other fields as their own types, so a lens
// given as an integer is refused. Storing `Object` changes the record alone, not the slot's owner.
constexpr AttributeRow<Code, CameraRecord> kAttributes[] = {
    {Code::Object, FieldAccess<&CameraRecord::object>()},
    {Code::Placement, FieldAccess<&CameraRecord::placement>()},
    {Code::Orientation, FieldAccess<&CameraRecord::orientation>()},
    {Code::Eye, FieldAccess<&CameraRecord::eye>()},
    {Code::TargetDistance, FieldAccess<&CameraRecord::targetDistance>()},
    {Code::Lens, FieldAccess<&CameraRecord::lens>()},
    {Code::IconScale, FieldAccess<&CameraRecord::iconScale>()},
    {Code::Kind, FieldAccess<&CameraRecord::kind>()},
};

CameraRecord* FindCamera(CameraId slot) {
  // The range test has to come first, as it guards the index into `owners`. A freed slot gives
  // null although its old record is still in the table.
  const bool owned = slot.Index() < kCameraSlots && Cameras().owners[slot.Index()];
  return owned ? &Cameras().records[slot.Index()] : nullptr;
}

struct CameraTableTraits {
  using Id = CameraId;
  using Record = CameraRecord;
  using Code = CameraAttribute;
  static CameraRecord* Find(CameraId slot) { return FindCamera(slot); }
  static constexpr const auto& attributes = kAttributes;
};
using CameraRecords = RecordTable<CameraTableTraits>;

/// The first slot of that owner, so the first free one for none; `kCameraSlots` without any.
int FindSlotOf(ObjectId owner) {
  const auto& owners = Cameras().owners;
  return static_cast<int>(std::ranges::find(owners, owner) - owners.begin());
}

/// The observer is not told: it would take the object for a mesh, which it is until initialised.
ObjectId CreateCameraInSlot(int slot) {
  const ObjectId object = CreateSceneObject(static_cast<uint16_t>(slot), CreationFlag::Quiet);
  if (!object) return {};

  // The handle may have been that of a camera that was deleted.
  CameraTable& cameras = Cameras();
  // This must precede the new entry below, which it would otherwise wipe. A stale entry in a lower
  // slot would make `FindSlotOf` return that slot, and a stale special handle would make the new
  // camera a special one.
  std::ranges::replace(cameras.owners, object, ObjectId());
  if (cameras.lightCamera == object) cameras.lightCamera = {};
  if (cameras.secondCamera == object) cameras.secondCamera = {};

  cameras.owners[slot] = object;
  InitCameraObject(object);
  return object;
}

}  // namespace

CameraTable& Cameras() {
  static CameraTable table;
  return table;
}

CameraRecord& CameraRecordAt(CameraId slot) { return CameraRecords::Get(slot); }

std::optional<CameraRecord> ReadCamera(CameraId slot) { return CameraRecords::Read(slot); }

bool WriteCamera(CameraId slot, const CameraRecord& record) {
  return CameraRecords::Write(slot, record);
}

std::optional<AttributeValue> GetCameraAttribute(CameraId slot, CameraAttribute code) {
  return CameraRecords::GetAttribute(slot, code);
}

bool SetCameraAttribute(CameraId slot, CameraAttribute code, const AttributeValue& value) {
  return CameraRecords::SetAttribute(slot, code, value);
}

Matrix4 BuildWorldToViewMatrix(const CameraRecord& camera) {
  // The rightmost factor applies first, so z is mirrored before the placement. With both matrices
  // at identity and the eye at (0, 0, 200), the translation is (0, 0, 200): the world's origin
  // lands at view z 200, and the world point (0, 0, 50), which is nearer the eye, at 150.
  Matrix4 toEye = MultiplyFlushingTinyTerms(camera.placement, Matrix4::Scaling({1, 1, -1}));
  toEye.Translate(-MirrorZ(camera.eye));
  return MultiplyFlushingTinyTerms(camera.orientation, toEye);
}

ObjectId AllocateCameraSlot(CameraName name) {
  const int slot = FindSlotOf({});
  const ObjectId object = slot < kCameraSlots ? CreateCameraInSlot(slot) : ObjectId();
  if (!object) return {};
  Observer().NoteSceneChange(SceneChange::Created, object);

  // The name can be set only now, since initialising an ordinary camera clears it.
  if (name == CameraName::LightCam || name == CameraName::DcCamera) {
    SetObjectName(object, name == CameraName::LightCam ? "LightCam" : "DCCamera");
    Observer().NoteSceneChange(SceneChange::Renamed, object);
  }
  return object;
}

void InitCameraObject(ObjectId object) {
  std::optional<ObjectRecord> record = ReadSceneObject(object);
  if (!record) return;
  CameraTable& cameras = Cameras();
  const bool special = object == cameras.lightCamera || object == cameras.secondCamera;
  const int slot = FindSlotOf(object);

  record->type = special ? ObjectType::SpecialCamera : ObjectType::Camera;
  // An object that owns no slot gets 8 here, a number that `RebindCameraSlots` passes over as out
  // of range.
  record->typeIndex = static_cast<uint16_t>(slot);
  record->flags.Set({ObjectFlag::InUse, ObjectFlag::Visible});
  record->colour = {175, 175, 175};
  record->storedPosition = record->storedDirection = {};
  if (!special) record->name = {};
  WriteSceneObject(object, *record);
  if (slot == kCameraSlots) return;

  cameras.records[slot] = {.object = object,
                           .placement = {},
                           .orientation = {},
                           .eye = {0, 0, kDefaultTargetDistance},
                           .targetDistance = kDefaultTargetDistance,
                           .lens = kDefaultLens,
                           .iconScale = 1,
                           .kind = special ? CameraKind::Special : CameraKind::Ordinary};
  // The projection does not follow a write to the record, so the current camera has to be made
  // current again.
  if (object == cameras.currentCamera) MakeCameraCurrent(object);
}

bool CreateDefaultCamera() {
  CameraTable& cameras = Cameras();
  // Emptying the owners first makes slot 0 free for the new camera. They stay empty if no object
  // can be made, while the current and main cameras keep their old handles.
  cameras.owners = {};
  cameras.ForgetSpecialCameras();
  const ObjectId object = CreateCameraInSlot(0);
  if (!object) return false;
  MakeCameraCurrent(object);
  cameras.mainCamera = object;
  Observer().NoteSceneChange(SceneChange::Created, object);
  return true;
}

void RebindCameraSlots() {
  auto& owners = Cameras().owners;
  const auto isLiveCamera = [](ObjectId object) {
    return IsObjectInUse(object) && GetSceneObject(object).IsCamera();
  };

  // A slot that has an owner passes to the first object that names it.
  std::array<ObjectId, kCameraSlots> claimants;
  for (const ObjectId object : ObjectSlots() | std::views::filter(isLiveCamera)) {
    const int slot = GetSceneObject(object).typeIndex;
    // The old owner serves only as a mark that the slot was taken; it need not be alive or get the
    // slot back.
    if (slot < kCameraSlots && owners[slot] && !claimants[slot]) claimants[slot] = object;
  }
  owners = claimants;

  // Every other camera takes the slot that it names, or a free one if it names none.
  for (const ObjectId object : ObjectSlots() | std::views::filter(isLiveCamera)) {
    if (FindSlotOf(object) < kCameraSlots) continue;
    uint16_t& named = GetSceneObject(object).typeIndex;
    // Slots claimed above are not free, so a camera without a number cannot push out their owners.
    // A named slot is taken even from an owner: if objects 3 and 5 both name slot 2, object 5 ends
    // up with it and object 3 has none.
    const int slot = named == ObjectRecord::kNoTypeIndex ? FindSlotOf({}) : named;
    if (slot >= kCameraSlots) continue;
    owners[slot] = object;
    named = static_cast<uint16_t>(slot);
  }
}

}  // namespace loomcast
