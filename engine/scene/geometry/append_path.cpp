/*
 * Collects a stream of points and polygon ends in the scratch model and turns it into a stored
 * model with an object. The store's `appended` state steers it: the first point moves it from None
 * to Good, any failure to Spoiled, and a commit or reset back to None. Spoiled input is still
 * dropped only there, so later points cannot start a fresh build halfway through a shape.
 */
#include "engine/scene/geometry/append_path.h"

#include "engine/scene/camera/view.h"
#include "engine/scene/geometry/mesh_measures.h"
#include "engine/scene/geometry/runs.h"
#include "engine/scene/hooks.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/object_redraw.h"

// The scratch model's counts are the pending geometry. The open polygon is the one after the last.

namespace loomcast {
namespace {

// Good is set before the build is begun. If that fails, the lock is not held as AppendPath, so
// IsAppending is false and the caller turns the state to Spoiled.
void OpenAppendBuild() {
  GeometryStore& store = GetGeometryStore();
  store.appended = AppendedInput::Good;
  if (!BeginModelBuild()) return;
  store.lockHolder = BuilderUser::AppendPath;
  store.scratchModel = {};
}

/// False once something has gone wrong, or someone else has the scratch model.
bool IsAppending() {
  const GeometryStore& store = GetGeometryStore();
  return store.appended == AppendedInput::Good && store.lockHolder == BuilderUser::AppendPath;
}

void DropPendingGeometry() {
  GeometryStore& store = GetGeometryStore();
  store.appended = AppendedInput::None;
  // Another user's build must not be ended from here, so the holder is checked first.
  if (store.lockHolder == BuilderUser::AppendPath) EndModelBuild();
}

// Three points and an end give vertices and corners 0 to 2 and a polygon 0 with three corners; the
// next point then counts towards polygon 1.
bool AddCorner(const Vec3& point) {
  ModelRecord& pending = GetModel(kScratchModel);
  if (pending.vertexCount >= kBuildCapacity.vertices - 1) return false;
  CornerRecord corner;
  corner.vertex = pending.vertexCount;
  PolygonRecord* polygon = FindRecord<PolygonRecord>(kScratchModel, pending.polygonCount);
  if (!polygon) return false;
  ++polygon->cornerCount;
  return WriteVertex(kScratchModel, pending.vertexCount++, point) &&
         WriteCorner(kScratchModel, pending.cornerCount++, corner);
}

bool ClosePolygon() {
  ModelRecord& pending = GetModel(kScratchModel);
  if (pending.polygonCount >= kBuildCapacity.polygons - 1) return false;
  PolygonRecord* polygon = FindRecord<PolygonRecord>(kScratchModel, pending.polygonCount++);
  if (polygon) polygon->flags.Set(PolygonFlag::Flat);
  return polygon != nullptr;
}

}  // namespace

AppendBuildState& GetAppendBuildState() { return GetGeometryStore().appendState; }

void BuilderAddVertex(const Vec3& point) {
  AppendedInput& appended = GetGeometryStore().appended;
  if (appended == AppendedInput::None) OpenAppendBuild();
  if (!IsAppending() || !AddCorner(point)) appended = AppendedInput::Spoiled;
}

void BuilderEndPolygon() {
  AppendedInput& appended = GetGeometryStore().appended;
  if (appended == AppendedInput::None) return;
  if (!IsAppending() || !ClosePolygon()) appended = AppendedInput::Spoiled;
}

bool CommitBuiltModel(Flags<CreationFlag> objectFlags, bool redraw) {
  GeometryStore& store = GetGeometryStore();
  // While commits are disabled this is also a success, and the pending points stay for a later
  // commit.
  if (store.appended == AppendedInput::None || !store.appendState.enabled) return true;

  // Without KeepDrawColour or Quiet, every flag but Unnamed is taken out.
  if (!objectFlags.HasAny(CreationFlag::KeepDrawColour, CreationFlag::Quiet)) {
    objectFlags = objectFlags & CreationFlag::Unnamed;
  }
  const std::optional<MeshView> mesh = IsAppending() ? ScratchMesh() : std::nullopt;
  const auto built = mesh ? AddModelWithObject({}, *mesh, {}, objectFlags) : std::nullopt;
  // The mesh is a view and not a copy, so the build may end only after the object is made. It ends
  // on failure too.
  DropPendingGeometry();
  if (!built) {
    store.appendState.commitFailed = true;
    return false;
  }

  ComputeModelBounds(built->model);
  SetCurrentObject(built->object);
  FinishBuildAndRedraw(redraw);
  return true;
}

bool BuilderFinish(Flags<CreationFlag> objectFlags, bool redraw) {
  const ViewUpdateScope update;
  UpdateCameraMatrices();
  UpdateCurrentObjectViewMatrix();
  return CommitBuiltModel(objectFlags, redraw);
}

void BuilderReset() {
  DropPendingGeometry();
  GetAppendBuildState() = {};
  UpdateCameraMatrices();
}

}  // namespace loomcast
