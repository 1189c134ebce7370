#include "engine/scene/settings/shadow_planes.h"

#include <array>
#include <ranges>

#include "engine/core/scope_guard.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/geometry/mesh_measures.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/scene.h"
#include "engine/scene/selection/selection_set.h"
#include "engine/scene/settings/render_settings.h"

namespace loomcast {
namespace {

/// Planes are meshes: a group, light or camera that bears a plane's name is the user's, and goes
/// with no pass.
bool IsPlane(ObjectId object) {
  const ObjectRecord* record = ObjectRecordAt(object);
  return record && record->type == ObjectType::Mesh;
}

/// Deletes a plane with its model, so that a full-quality pass leaves the model table as it found
/// it. A model that another object also shows, as a file may have it, stays. The scene's geometry
/// is as it was before the plane, so its changed flag is too.
void DeletePlane(ObjectId plane) {
  if (!plane) return;
  const SavedSelection selection;
  const ScopedValue geometryChanged(GetSceneStatus().geometryChanged);
  const ModelId model = GetSceneObject(plane).Model();
  DeleteSceneObject(plane);
  if (model && !FindObjectOfModel(model)) (void)DeleteModel(model, ScriptNotice::Skip);
}

/// The floor reaches this many window widths to each side, and this many eye distances back.
constexpr double kFloorReach = 20;

/// A plane of four corners in world space: coloured like the background, without a highlight, and
/// marked as a shadow catcher, which the renderer draws as nothing but the shadows on it.
ObjectId BuildPlane(const std::array<Vec3, 4>& corners, std::string_view name) {
  const PolygonRecord polygon{.cornerCount = 4};
  const std::array<CornerRecord, 4> cornerRecords{
      CornerRecord{.vertex = 0}, {.vertex = 1}, {.vertex = 2}, {.vertex = 3}};
  const ModelId model =
      AppendModel({}, {.polygons = {&polygon, 1}, .corners = cornerRecords, .vertices = corners});
  if (!model) return {};
  ComputeModelBounds(model);
  GetModel(model).flags.Set(ModelFlag::ShadowCatcher);
  const ObjectId object = CreateSceneObject(model.Index());
  if (!object) return {};
  ObjectRecord& record = GetSceneObject(object);
  const SceneColour background = RenderSettings().background.colour.ToSceneColour();
  record.colour = {background.red, background.green, background.blue, 0};
  record.highlightStrength = 0;
  SetObjectName(object, name);
  return object;
}

/// The projection window, widened in each direction in which the view is larger than the frame.
ProjectionWindow PlaneWindow() {
  ProjectionWindow window = GetProjectionWindow();
  const Viewport view = GetViewportRect();
  const PixelSize frame = GetFrameSize();
  if (view.Width() > frame.width && view.x1 != view.x0) {
    window.xMin = window.xMin * (frame.width + 1) / (view.x1 - view.x0);
    window.xMax = -window.xMin;
  }
  if (view.Height() > frame.height && view.y1 != view.y0) {
    window.yMin = window.yMin * (frame.height + 1) / (view.y1 - view.y0);
    window.yMax = -window.yMin;
  }
  return window;
}

}  // namespace

ObjectId BuildShadowWall(const ShadowPlaneSettings& settings) {
  const ProjectionWindow window = PlaneWindow();
  // The window lies at the eye's distance in front of the eye; the wall's edges are carried back
  // along the view's rays to their depths.
  const double eye = CameraTargetDistance();
  const double a = (eye - settings.wallLeftDepth) / eye;
  const double b = (eye - settings.wallRightDepth) / eye;
  return BuildPlane({MakeVec3(window.xMin * a, window.yMin * a, settings.wallLeftDepth),
                     MakeVec3(window.xMax * b, window.yMin * b, settings.wallRightDepth),
                     MakeVec3(window.xMax * b, window.yMax * b, settings.wallRightDepth),
                     MakeVec3(window.xMin * a, window.yMax * a, settings.wallLeftDepth)},
                    kShadowWallName);
}

ObjectId BuildShadowFloor(const ShadowPlaneSettings& settings) {
  const ProjectionWindow window = PlaneWindow();
  const double eye = CameraTargetDistance();
  const double h = settings.floorHeight;
  return BuildPlane({MakeVec3(kFloorReach * window.xMin, h, eye),
                     MakeVec3(kFloorReach * window.xMin, h, -kFloorReach * eye),
                     MakeVec3(kFloorReach * window.xMax, h, -kFloorReach * eye),
                     MakeVec3(kFloorReach * window.xMax, h, eye)},
                    kShadowFloorName);
}

void ShadowPlaneSettings::Update(bool create) const {
  // Any object of a plane's name stands in for the plane: none is built beside it.
  const bool build = create && !GetViewState().oneThirdZoom;
  const ObjectId wall = FindObjectByName(kShadowWallName);
  if (!create && IsPlane(wall)) DeletePlane(wall);
  if (build && wallOn && !wall) (void)BuildShadowWall(*this);
  const ObjectId floor = FindObjectByName(kShadowFloorName);
  if (!create && IsPlane(floor)) DeletePlane(floor);
  if (build && floorOn && !floor) (void)BuildShadowFloor(*this);
}

void ShadowPlaneSettings::ReadFromScene() {
  for (const ObjectId object : ObjectsInUse()) {
    const ObjectRecord& record = GetSceneObject(object);
    const ModelId model = record.Model();
    if (!model) continue;

    if (record.name == kShadowWallName) {
      for (const CornerRecord& corner : ModelCorners(model) | std::views::take(4)) {
        const Vec3 vertex = GetVertex(model, corner.vertex);
        (vertex.x < 0 ? wallLeftDepth : wallRightDepth) = vertex.z;
      }
      wallOn = true;
      DeletePlane(object);
    } else if (record.name == kShadowFloorName) {
      floorHeight = GetVertex(model, GetCorner(model, 0).vertex).y;
      floorOn = true;
      DeletePlane(object);
    }
  }
}

void RemoveShadowPlanes() {
  for (const std::string_view name : {kShadowWallName, kShadowFloorName}) {
    if (const ObjectId plane = FindObjectByName(name); IsPlane(plane)) DeletePlane(plane);
  }
}

}  // namespace loomcast
