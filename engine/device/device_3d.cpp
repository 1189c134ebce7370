// The target and the device data. The painting is in device_3d_frame.cpp.
#include "engine/device/device_3d.h"

#include <new>

#include "engine/core/host.h"
#include "engine/core/memory_block.h"
#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "engine/device/texture_cache.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"

namespace loomcast {
namespace {

// In bytes, and checked before each mesh: with less than 1,048,576 left, a build is refused before
// it allocates anything.
constexpr uint32_t kLeastMemoryForBuild = 1 << 20;

uint64_t CountPolygons(auto&& objects) {
  uint64_t count = 0;
  for (const ObjectId object : objects)
    count += GetModel(GetSceneObject(object).Model()).polygonCount;
  return count;
}

/// Tells the host how far a build of the whole scene has come, each time the percentage changes.
class BuildProgress {
 public:
  // Runs on each way out of the build, so the host gets its closing message after a failure or a
  // stop as well.
  ~BuildProgress() { ShowHostProgress(HostProgressCode::Finished); }

  // Must be called once per polygon, since `total_` counts polygons. With 200 of them the first
  // call gives 1 * 100 / 200 = 0, which is no change, and the second gives 1, which is shown.
  // Scenes of up to 75 polygons return early, which also keeps a total of 0 away from the
  // division.
  void Advance() {
    if (total_ <= kLargestQuietScene) return;
    const auto percent = static_cast<intptr_t>(++done_ * 100 / total_);
    if (std::exchange(percent_, percent) != percent) {
      ShowHostProgress(HostProgressCode::BuildingDeviceData, {percent});
    }
  }

 private:
  static constexpr uint64_t kLargestQuietScene = 75;
  const uint64_t total_ = CountPolygons(ObjectsInUse());
  uint64_t done_ = 0;
  intptr_t percent_ = 0;
};

}  // namespace

bool Device3D::SetOptions(const DeviceOptions& options) {
  RenderDevice::SetOptions(options);
  UpdateTextureUse();
  return false;
}

// Holds one reference to the shared texture cache while textures are on and a target is attached.
// Swapping the stored flag first makes repeated calls harmless and keeps `AddRef` and `Release` in
// pairs. Call it after any change to the options, `window_` or `bitmap_`.
void Device3D::UpdateTextureUse() {
  const bool uses = options_.textures && (window_ || bitmap_);
  if (uses == std::exchange(usesTextureCache_, uses)) return;
  uses ? DeviceTextures().AddRef() : DeviceTextures().Release();
}

DeviceStatus Device3D::UpdateTextures() {
  return options_.textures ? DeviceTextures().Synchronise(*this) : DeviceStatus::Done;
}

DeviceStatus Device3D::AttachWindow(WindowHandle window, Guides guides) {
  if (!window) return DeviceStatus::NoTarget;
  window_ = window;
  guides_ = guides;
  bitmap_ = nullptr;
  return FinishAttaching();
}

DeviceStatus Device3D::AttachBitmap(Bitmap* bitmap) {
  if (!bitmap) return DeviceStatus::NoTarget;
  // After a window, `bitmap_` is null, so the surface is opened anew even if the size still fits.
  // Opening comes before the members are set, so a failure leaves the earlier target recorded.
  const bool keepsSurface = bitmap_ && bitmap->GetSize() == bitmapSurfaceSize_;
  if (!keepsSurface && !OpenBitmapSurface(bitmap->GetSize())) return DeviceStatus::Failed;
  window_ = nullptr;
  guides_ = Guides::Off;
  bitmap_ = bitmap;
  bitmapSurfaceSize_ = bitmap->GetSize();
  options_.drawsToWindow = false;
  return FinishAttaching();
}

DeviceStatus Device3D::FinishAttaching() {
  UpdateTextureUse();
  if (!tessellator_) tessellator_ = Tessellator::Create();
  return tessellator_ ? DeviceStatus::Done : DeviceStatus::OutOfMemory;
}

void Device3D::Detach() {
  // Comes first, while `usesTextureCache_` still tells that this device holds a reference. That
  // reference goes back in the last step, which needs both targets to be null already.
  ResetDeviceData();
  window_ = nullptr;
  bitmap_ = nullptr;
  tessellator_.reset();
  UpdateTextureUse();
}

void Device3D::ResetDeviceData() {
  meshes_.DeleteAll();
  // The argument is the number of references that are this device's own, so that the cache can
  // tell whether anyone else uses it.
  DeviceTextures().ClearUnlessShared(usesTextureCache_ ? 1 : 0);
  RenderDevice::ResetDeviceData();
}

bool Device3D::ConfirmMemoryForBuild(ObjectId object) {
  if (memoryConfirmed_) return true;
  const uint64_t polygons =
      object ? CountPolygons(GroupMembers(object)) : CountPolygons(ObjectsInUse());
  if (!IsMemoryShort(polygons, GetAvailableMemory())) return true;

  // No answer lets the build go on but is not remembered, so the next short build asks again. An
  // answer of 0 refuses; any other is kept, and later calls return at the top.
  const std::optional<int> answer = AskHost(HostQuestionCode::BuildDespiteShortMemory);
  memoryConfirmed_ = answer.value_or(0) != 0;
  return !answer || memoryConfirmed_;
}

DeviceStatus Device3D::BuildAllObjects() {
  ResetDeviceData();
  DeviceStatus status = UpdateTextures();
  if (status == DeviceStatus::Done) status = BuildEveryMesh();

  // `BuildEveryMesh` returns `Done` when the flag makes it break off, so the stop is turned into a
  // status here, and it outranks a failure. Without the clearing, the next build would end before
  // its first object. Whatever was built is dropped unless everything succeeded.
  if (EngineStopFlag::IsRaised()) status = DeviceStatus::Stopped;
  EngineStopFlag::Clear();
  if (status != DeviceStatus::Done) ResetDeviceData();
  return status;
}

DeviceStatus Device3D::BuildEveryMesh() {
  // A host that shows progress may be asked to paint meanwhile.
  const ScopedValue paused(enabled_, false);
  // Declared after `paused` and so destroyed before it: the closing message also goes out while
  // painting is off.
  BuildProgress progress;
  for (const ObjectId object : ObjectsInUse()) {
    if (EngineStopFlag::IsRaised()) break;
    const DeviceStatus status = BuildMeshObject(object, [&] { progress.Advance(); });
    if (status != DeviceStatus::Done) return status;
  }
  return DeviceStatus::Done;
}

// Works for a window only; with a bitmap attached it returns `NoTarget`. The first member that
// fails ends the loop, and meshes built before it stay.
DeviceStatus Device3D::BuildObject(ObjectId object) {
  if (!window_ || !IsObjectInUse(object)) return DeviceStatus::NoTarget;
  if (GetSceneObject(object).type == ObjectType::Mesh) UpdateTextures();
  for (const ObjectId member : GroupMembers(object)) {
    const DeviceStatus status = BuildMeshObject(member);
    if (status != DeviceStatus::Done) return status;
  }
  return DeviceStatus::Done;
}

DeviceStatus Device3D::BuildMeshObject(ObjectId object, const std::function<void()>& afterPolygon) {
  const ObjectRecord& record = GetSceneObject(object);
  // Other kinds of object count as done, so callers can pass all members of a group without
  // sorting them.
  if (record.type != ObjectType::Mesh) return DeviceStatus::Done;
  if (!record.Model() || !tessellator_) return DeviceStatus::NoTarget;
  if (GetAvailableMemory() < kLeastMemoryForBuild) return DeviceStatus::OutOfMemory;
  try {
    // The mesh is complete before `SetAt` is called. If building it runs out of memory, the slot
    // keeps what it had.
    meshes_.SetAt(object.Index(), std::make_unique<DeviceMesh>(
                                      BuildDeviceMesh(record, *tessellator_, afterPolygon)));
  } catch (const std::bad_alloc&) {
    return DeviceStatus::OutOfMemory;
  }
  return DeviceStatus::Done;
}

DeviceStatus Device3D::DeleteObjectData(ObjectId object) {
  if (!IsObjectInUse(object)) return DeviceStatus::NoTarget;
  ForgetObjectPath(object);
  DeleteObjectTree(object);
  return DeviceStatus::Done;
}

void Device3D::DeleteObjects(std::span<const ObjectId> objects) {
  for (const ObjectId object : objects) {
    if (IsObjectInUse(object)) DeleteObjectTree(object);
  }
}

// Looks the members up in the hierarchy, so it must run while the objects are still in the scene.
// Both callers check the root for that: one reports `NoTarget`, the other passes over it.
void Device3D::DeleteObjectTree(ObjectId root) {
  for (const ObjectId member : GroupMembers(root)) meshes_.DeleteAt(member.Index());
}

}  // namespace loomcast
