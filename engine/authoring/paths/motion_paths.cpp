#include "engine/authoring/paths/motion_paths.h"

#include <algorithm>
#include <cmath>

#include "engine/core/memory_block.h"
#include "engine/core/numeric.h"
#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "engine/device/render_device.h"
#include "engine/render/view_layout.h"
#include "engine/scene/camera/camera.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/camera/view_switching.h"
#include "engine/scene/hooks.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_bounds.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/selection/selection_set.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "engine/script/motion/motion_store.h"
#include "engine/script/normalise/normalisation.h"
#include "engine/script/playback/evaluation.h"
#include "engine/script/playback/saved_scene.h"
#include "engine/script/playback/timing.h"
#include "engine/script/state/snapshots.h"

namespace loomcast {
namespace {

constexpr std::array kViews = {OrthoView::Front, OrthoView::Top, OrthoView::Side};

/// The world points of a trace, one per frame from its first.
struct TracedPoints {
  std::vector<Vec3> world;
  std::vector<PathPointFlags> flags;
  bool stopped = false;
};

RenderDevice* EnabledDevice() {
  RenderDevice* device = GetHostRenderDevice();
  return device && device->IsEnabled() ? device : nullptr;
}

/// The object and up to four of its ancestors, nearest first.
std::vector<ObjectId> MovingChain(ObjectId object) {
  std::vector<ObjectId> chain{object};
  for (ObjectId ancestor : Ancestors(object)) {
    if (chain.size() == MotionPathDisplay::kMaxChainLength) break;
    chain.push_back(ancestor);
  }
  return chain;
}

void PoseChain(const std::vector<ObjectId>& chain, int frame, PlaybackRange range) {
  for (ObjectId node : chain) {
    if (GetSceneObject(node).type == ObjectType::Group) {
      EvaluateSubtreeAtFrame(node, frame, range);
    } else {
      EvaluateObjectAtFrame(node, frame, range);
    }
  }
}

/// Whether one of the object's intervals ends at the frame. The open record after the last
/// interval is timed like one, but nothing of the script ends with it.
bool EndsInterval(ObjectId object, int frame, PlaybackRange range) {
  if (frame <= 0 || !SeekObjectInterval(object, frame, range)) return false;
  const ObjectRecord& record = GetSceneObject(object);
  if (!record.currentInterval || record.intervalEndFrame != frame) return false;
  const MotionRecord& interval = GetMotionRecord(record.currentInterval);
  return interval.code == MotionCommandCode::ClosedInterval && interval.next;
}

/// A camera's path is the target of the scene's own camera, which the views look through when
/// a camera is scripted; anything else follows the centre of its subtree, taken at the start.
Vec3 ReferencePoint(ObjectId object, Vec3 centre) {
  if (!GetSceneObject(object).IsCamera()) return GetWorldMatrix(object).TransformPoint(centre);
  const ObjectId previous = CurrentCameraObject();
  MakeCameraCurrent(Cameras().mainCamera);
  const Vec3 target = CameraToWorldDirection(GetCameraEyeAndTarget().target);
  MakeCameraCurrent(previous);
  return target;
}

/// Poses the scene at frames `first - 1` to `last - 1`, and puts it back as it was. The abort
/// poll is asked after each frame; while a device captures the points, the trace runs to its end
/// and only then asks.
std::optional<TracedPoints> TraceWorldPoints(ObjectId object, int first, int last,
                                             PlaybackRange range, bool capturing) {
  const ObjectId current = CurrentObject();
  const SavedSelection selection;
  if (!SaveSceneState()) return std::nullopt;
  const ScopeGuard restore([current] {
    RestoreSceneState();
    SetCurrentObject(current);
    UpdateCurrentObjectViewMatrix();
  });
  EngineStopFlag::Clear();

  const std::vector<ObjectId> chain = MovingChain(object);
  PoseChain(chain, first - 1, range);
  SetCurrentObject(object);
  const Vec3 centre = GetCurrentObjectCentre();

  TracedPoints traced;
  for (int frame = first - 1; frame < last; ++frame) {
    PoseChain(chain, frame, range);
    PathPointFlags flags =
        EndsInterval(object, frame, range) ? PathPointFlag::Key : PathPointFlag::Ordinary;
    if (frame == 0) flags.Set(PathPointFlag::PenUp);
    traced.world.push_back(ReferencePoint(object, centre));
    traced.flags.push_back(flags);
    if (!capturing && PollAbortRequest()) {
      traced.stopped = true;
      break;
    }
  }
  if (capturing) traced.stopped = PollAbortRequest();
  return traced;
}

/// The points as each view shows them. The camera is turned to each view and back.
std::array<std::vector<PathPoint>, MotionPathDisplay::kMaxViews> ProjectToViews(
    const TracedPoints& traced, int viewCount) {
  std::array<std::vector<PathPoint>, MotionPathDisplay::kMaxViews> views;
  const CameraId slot = CurrentCameraSlot();
  const CameraRecord camera = CurrentCamera();
  ViewState& state = GetViewState();
  const OrthoView shown = state.orthoView;
  const Viewport viewport = GetViewportRect();
  const ScopeGuard restore([&] {
    WriteCamera(slot, camera);
    state.orthoView = shown;
    SetViewportRect(viewport);
    UpdateCameraMatrices();
  });
  for (int v = 0; v < viewCount; ++v) {
    if (viewCount > 1) {
      WriteCamera(slot, camera);
      SwitchOrthoView(shown, kViews[v]);
      state.orthoView = kViews[v];
      // Each view has its own part of the layout: the front view is view 1, the top view 2 and
      // the side view 3.
      SetQuadrantClip(v + 1);
    }
    UpdateCameraMatrices();
    const Matrix4 toView = GetViewMatrix();
    for (size_t i = 0; i < traced.world.size(); ++i) {
      const Vec3 view = toView.TransformPoint(traced.world[i]);
      views[v].push_back({ProjectViewPointToScreenFloat(view), view.z, traced.flags[i]});
    }
  }
  return views;
}

/// Pixels of the screen, clamped so that far points still draw towards where they lie.
int PenCoordinate(float screen) {
  constexpr int kLimit = 1 << 20;
  return std::clamp(Truncate(screen), -kLimit, kLimit);
}

Colour16 Complement(Colour16 colour) {
  return {uint16_t(~colour.red), uint16_t(~colour.green), uint16_t(~colour.blue), colour.alpha};
}

/// What a path is erased with: the views' background.
Colour16 BackgroundPen() {
  const BackgroundColour& background = RenderSettings().background.colour;
  return {background.red, background.green, background.blue, 0};
}

Colour16 PathColour(ObjectId object) {
  if (GetSceneObject(object).IsCamera()) return Complement(BackgroundPen());
  const SceneColour colour = GetSceneObject(object).colour;
  return Colour16::Widened(colour.red, colour.green, colour.blue, colour.transparency);
}

}  // namespace

void MotionPathDisplay::SetCanvases(std::array<ViewCanvas*, kMaxViews> canvases) {
  canvases_ = canvases;
  paths_.clear();
}

bool MotionPathDisplay::PathsAreShown() const {
  return GetViewSettings().motionPathsShown && Observer().IsScriptActive();
}

int MotionPathDisplay::ViewCount() const {
  return GetViewSettings().threeViewLayout && !singleView ? kMaxViews : 1;
}

std::optional<size_t> MotionPathDisplay::FindPath(ObjectId object) const {
  const auto found = std::ranges::find(paths_, object, &StoredPath::object);
  return found == paths_.end() ? std::nullopt : std::optional(size_t(found - paths_.begin()));
}

const std::vector<PathPoint>* MotionPathDisplay::PathPoints(ObjectId object, int view) const {
  const std::optional<size_t> index = FindPath(object);
  if (!index || view < 0 || view >= paths_[*index].viewCount) return nullptr;
  return &paths_[*index].views[view].points;
}

bool MotionPathDisplay::IsCutShort(ObjectId object) const {
  const std::optional<size_t> index = FindPath(object);
  return index && paths_[*index].cutShort;
}

void MotionPathDisplay::DrawPath(const StoredPath& path, int view, Colour16 colour,
                                 PathStroke stroke) {
  ViewCanvas* canvas = canvases_[view];
  if (!canvas) return;
  const CanvasUpdateScope update(*canvas);
  canvas->SetColour(colour);
  const std::vector<PathPoint>& points = path.views[view].points;
  for (size_t i = 0; i < points.size(); ++i) {
    const int x = PenCoordinate(points[i].screen.x);
    const int y = PenCoordinate(points[i].screen.y);
    if (points[i].flags.Has(PathPointFlag::Key)) {
      for (int dx : {-1, 0, 1}) {
        canvas->MoveTo(x + dx, y + kTickHalfHeight);
        canvas->LineTo(x + dx, y - kTickHalfHeight);
      }
    }
    if (i == 0 || points[i].flags.Has(PathPointFlag::PenUp)) {
      canvas->MoveTo(x, y);
      continue;
    }
    const int previousX = PenCoordinate(points[i - 1].screen.x);
    const int previousY = PenCoordinate(points[i - 1].screen.y);
    canvas->MoveTo(previousX, previousY);
    canvas->LineTo(x, y);
    // Each frame shows as a dot in the complement of the path's colour. The line covers the dot,
    // so erasing needs none.
    if (stroke == PathStroke::Draw) canvas->SetPixel(previousX, previousY, Complement(colour));
  }
}

void MotionPathDisplay::DrawAndStore(StoredPath path, Colour16 colour) {
  for (int v = 0; v < path.viewCount; ++v) DrawPath(path, v, colour, PathStroke::Draw);
  paths_.push_back(std::move(path));
}

void MotionPathDisplay::ErasePath(size_t index) {
  const StoredPath& erased = paths_[index];
  for (int v = 0; v < erased.viewCount; ++v) {
    DrawPath(erased, v, BackgroundPen(), PathStroke::Erase);
  }
}

void MotionPathDisplay::RemovePath(size_t index) {
  ErasePath(index);
  paths_.erase(paths_.begin() + std::ptrdiff_t(index));
}

PathResult MotionPathDisplay::TraceObjectPath(ObjectId object, int first, int last, bool keep) {
  const std::optional<SceneLength> length = SceneLengthInFrames();
  if (!length || !IsObjectInUse(object) || last < first) return PathResult::Done;
  const int viewCount = ViewCount();
  const uint64_t needed = uint64_t(last - first + 1) * viewCount * sizeof(PathPoint);
  if (needed > GetAvailableMemory()) return PathResult::CannotGrow;

  RenderDevice* device = EnabledDevice();
  const std::optional<TracedPoints> traced =
      TraceWorldPoints(object, first, last, length->Range(), device != nullptr);
  if (!traced) return PathResult::CannotGrow;
  const PathResult result = traced->stopped ? PathResult::Stopped : PathResult::Done;
  if (traced->stopped) EngineStopFlag::Raise();

  if (device) {
    if (traced->world.size() > 1) device->StoreObjectPath(object, traced->world);
    return result;
  }
  StoredPath path{.object = object, .viewCount = viewCount, .cutShort = traced->stopped};
  auto projected = ProjectToViews(*traced, viewCount);
  for (int v = 0; v < viewCount; ++v) path.views[v].points = std::move(projected[v]);
  if (keep) {
    for (int v = 0; v < viewCount; ++v) DrawPath(path, v, PathColour(object), PathStroke::Draw);
    return result;
  }
  if (const std::optional<size_t> old = FindPath(object)) RemovePath(*old);
  DrawAndStore(std::move(path), PathColour(object));
  return result;
}

void MotionPathDisplay::UpdatePathDisplay() {
  if (!PathsAreShown() || GetViewSettings().renderType != RenderType::Wireframe) return;
  const std::optional<SceneLength> length = SceneLengthInFrames();
  if (!length) return;
  paths_.clear();
  for (ObjectId object : ObjectsInUse()) {
    const ObjectRecord& record = GetSceneObject(object);
    if (!record.flags.HasAll(ObjectFlag::HasMotionPath, ObjectFlag::Visible)) continue;
    if (object == CurrentCameraObject()) continue;
    const PathResult result = TraceObjectPath(object, 1, length->frameCount);
    if (result == PathResult::Stopped) {
      if (const std::optional<size_t> index = FindPath(object)) RemovePath(*index);
    }
    if (result != PathResult::Done) break;
  }
}

PathResult MotionPathDisplay::BuildObjectPath(ObjectId object) {
  if (!PathsAreShown() || rebuildSuppressed) return PathResult::Done;
  const ObjectRecord& record = GetSceneObject(object);
  const bool shows = record.flags.HasAll(ObjectFlag::HasMotionPath, ObjectFlag::Visible) &&
                     object != CurrentCameraObject();
  if (!shows) {
    if (RenderDevice* device = EnabledDevice()) device->StoreObjectPath(object, {});
    return PathResult::Done;
  }
  // The trace replays the script as playback would, which needs it normalised.
  NormalizeObjectScript(object);
  const std::optional<SceneLength> length = SceneLengthInFrames();
  if (!length) return PathResult::Done;
  const PathResult result = TraceObjectPath(object, 1, length->frameCount);
  if (result == PathResult::Stopped) {
    if (const std::optional<size_t> index = FindPath(object)) RemovePath(*index);
  }
  // The edited object is the one to go on editing.
  SetCurrentObject(object);
  UpdateCurrentObjectViewMatrix();
  return result;
}

void MotionPathDisplay::BuildSubtreePaths(ObjectId object, bool up) {
  for (ObjectId member : Subtree(object)) {
    const ObjectRecord& record = GetSceneObject(member);
    const bool shows = record.flags.HasAll(ObjectFlag::HasMotionPath, ObjectFlag::Visible);
    if (member == object || shows) BuildObjectPath(member);
  }
  if (!up) return;
  for (ObjectId ancestor : Ancestors(object)) BuildObjectPath(ancestor);
}

void MotionPathDisplay::HideObjectPath(ObjectId object) {
  ObjectRecord& record = GetSceneObject(object);
  if (record.flags.Has(ObjectFlag::HasMotionPath) && PathsAreShown()) {
    if (const std::optional<size_t> index = FindPath(object)) RemovePath(*index);
  }
  record.flags.Clear(ObjectFlag::HasMotionPath);
  if (RenderDevice* device = GetHostRenderDevice()) device->StoreObjectPath(object, {});
}

void MotionPathDisplay::ClearMotionPaths() {
  // A path stays on the screen where its object has been hidden since it was drawn: the next
  // full redraw takes it away.
  if (PathsAreShown()) {
    for (size_t index = paths_.size(); index-- > 0;) {
      if (GetSceneObject(paths_[index].object).flags.Has(ObjectFlag::Visible)) ErasePath(index);
    }
  }
  paths_.clear();
  // Objects whose path was never traced, or is not stored, lose their flag as well, here and in
  // the script's snapshots.
  for (ObjectId object : ObjectsInUse()) {
    GetSceneObject(object).flags.Clear(ObjectFlag::HasMotionPath);
    SetObjectAttributeInSnapshots(object, ObjectAttribute::HasMotionPath, int32_t{0});
  }
}

}  // namespace loomcast
