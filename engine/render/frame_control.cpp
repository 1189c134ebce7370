/*
 * Drives one frame of the current view, from the camera settings to pixels on the target.
 * `RenderFrame` builds a `View` and hands it to `RenderShadedFrame`, or in wireframe mode clears
 * the view and calls the installed wireframe renderer. The shaded path has a fixed order: allocate
 * the tables, set the render rectangle (which empties the depth range and may double the size),
 * fill the line ranges and buckets (which widens the depth range), then run the line loop. The
 * clip window, the block caches and the last report live in one `State()` object that outlasts the
 * frames.
 */
#include "engine/render/frame_control.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/numeric.h"
#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "engine/raster/depth_range.h"
#include "engine/render/frame/raster_scan_converter.h"
#include "engine/render/frame/scanline_frame.h"
#include "engine/render/pipeline/clipper.h"
#include "engine/render/pipeline/projection.h"
#include "engine/render/pipeline/view_normal_cache.h"
#include "engine/render/view_layout.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/camera/view_switching.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/geometry/mesh_measures.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/light/light.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/selection/selection_set.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "engine/shading/frame_output.h"
#include "engine/shading/frame_settings.h"
#include "engine/shading/frame_tables.h"
#include "engine/shading/render_passes.h"
#include "platform/clock.h"

namespace loomcast {
namespace {

/// A hierarchy waits in its first line's bucket with this bit set.
constexpr uint32_t kHierarchyBit = 0x80000000u;
/// A supersampled frame may not grow past what a line holds.
constexpr int kMaxOutputSize = kMaxLineWidth;

// What outlives a single frame. `RenderShadedFrame` lends the two caches to each frame by pointer,
// so they must not move or go away while one runs.
struct FrameControlState {
  // Guards against re-entry: a call to `RenderFrame` while this is set returns 0 at once and
  // leaves `lastFrame` as it was.
  bool frameInProgress = false;
  // Not owned. Whoever installs it must keep it alive until it is replaced; with null, a wireframe
  // frame only clears the view.
  WireframeRenderer* wireframe = nullptr;
  // The rectangle, with inclusive edges, and the slopes made from it. They must be changed
  // together, since one bounds the lines and the other rejects objects.
  ClipWindow clipWindow;
  FrameReport lastFrame;
  /// Arena blocks of the last frames, reused by the next so that it need not fault in new pages.
  FrameBlockCache frameBlocks;
  SoftEdgeCache softEdges;
};

FrameControlState& State() {
  static FrameControlState state;
  return state;
}

// Multiplying before dividing keeps the milliseconds: 15,000 ticks at 10,000,000 per second give
// 1, where dividing first would give 0. Without a usable counter each reading is 0, and so is the
// elapsed time.
int64_t Milliseconds() {
  const std::optional<int64_t> frequency = GetCounterFrequency();
  return frequency && *frequency > 0 ? ReadCounter() * 1000 / *frequency : 0;
}

// The neutral start for merging: any real first line is below 0x7FFF and any real last line above
// -1, so the first merge takes over the part's range. A last line of -1 is the test for "no
// lines".
constexpr ObjectLineRange kNoLines{0x7FFF, -1, 0x7FFF, -1};

// Grows only the subtree half of the range; the object's own lines stay. Merging 50 to 90 into 40
// to 60 gives 40 to 90.
void MergeInto(ObjectLineRange& subtree, const ObjectLineRange& part, bool partOwn) {
  const int16_t first = partOwn ? part.ownFirst : part.subtreeFirst;
  const int16_t last = partOwn ? part.ownLast : part.subtreeLast;
  if (last == -1) return;
  subtree.subtreeFirst = std::min(subtree.subtreeFirst, first);
  subtree.subtreeLast = std::max(subtree.subtreeLast, last);
}

// Takes `a` and `b` in either order. The range must have been emptied by `SetupRenderRectangle`
// first, or depths of an earlier state would stay in it.
void WidenDepthRange(ScanlineFrame& frame, double a, double b) {
  frame.depth.nearDepth = std::min({frame.depth.nearDepth, a, b});
  frame.depth.farDepth = std::max({frame.depth.farDepth, a, b});
}

/// The bounding box of a model in scaled clip space, by the rows of the object's clip matrix.
Box3 ClipSpaceBox(const Matrix4& objectClip, const ModelRecord& model) {
  Box3 box;
  // Each row starts from its translation and adds, for each axis, the smaller product to the low
  // end and the larger to the high end. A negative coefficient swaps the ends: -2 over 1 to 3 adds
  // -6 and -2. This bounds all eight corners without transforming them.
  for (int row = 0; row < 3; ++row) {
    double low = objectClip(row, 3);
    double high = low;
    for (int axis = 0; axis < 3; ++axis) {
      const double a = objectClip(row, axis) * model.minimum[axis];
      const double b = objectClip(row, axis) * model.maximum[axis];
      low += std::min(a, b);
      high += std::max(a, b);
    }
    box.minimum[row] = static_cast<float>(low);
    box.maximum[row] = static_cast<float>(high);
  }
  return box;
}

/// Whether a box in scaled clip space lies wholly beyond one side of the view.
bool OutsideOneSide(const Box3& box, bool perspective, const ClipWindowSlopes* window) {
  // Default slopes stand for the whole view when the caller has no clip window.
  const ClipWindowSlopes whole;
  const ClipWindowSlopes& s = window ? *window : whole;
  if (!perspective) {
    return box.minimum.x > s.right || box.minimum.y > s.top || box.maximum.x < -s.left ||
           box.maximum.y < -s.bottom;
  }
  // Beyond a plane at both the nearest and the farthest depth.
  const auto beyond = [&](double z) {
    // In perspective the sides open with depth. With a right slope of 1 and depths 2 to 4, a box
    // starting at x = 3 is beyond the side at depth 2 but not at 4, so it must be kept.
    return box.minimum.x > s.right * z || box.minimum.y > s.top * z ||
           box.maximum.x < -s.left * z || box.maximum.y < -s.bottom * z;
  };
  return beyond(box.minimum.z) && beyond(box.maximum.z);
}

/// The depths of the polygons near the eye, clipped to the view, into the frame's depth range, in
/// scaled clip space as the edges carry them.
void MeasureNearDepths(ScanlineFrame& frame, ModelId model, const RenderMatrices& matrices) {
  // Used for models whose box reaches the eye. The box alone would put their nearest depth at or
  // behind the eye, where the reciprocal is useless as a bound.
  DepthRangeFinder finder(frame.view.perspective, matrices.nearLimit);
  const std::optional<ModelRecord> record = ReadModel(model);
  if (!record) return;
  int corner = 0;
  for (int p = 0; p < record->polygonCount; ++p) {
    const PolygonRecord& polygon = GetPolygon(model, p);
    // A further contour adds no depths here; only the polygon's first contour is measured.
    if (!polygon.flags.Has(PolygonFlag::FurtherContour)) {
      finder.Reset();
      for (int c = 0; c < polygon.cornerCount; ++c) {
        const VertexRecord& vertex = GetVertex(model, GetCorner(model, corner + c).vertex);
        finder.AddVertex(matrices.objectClip.TransformPoint(vertex));
      }
      finder.Flush();
    }
    // Corners lie in one run across the model's polygons, so the position must advance for skipped
    // contours too, or every later polygon would read the wrong vertices.
    corner += polygon.cornerCount;
  }
  const SceneDepthExtent& extent = finder.Extent();
  // An inverted extent means that no depth was found; the frame's range is then left alone.
  if (extent.nearest <= extent.farthest) WidenDepthRange(frame, extent.nearest, extent.farthest);
}

/// First and last line of a screen y interval, within the render rectangle; last -1 when the
/// interval misses it.
ObjectLineRange LinesOf(const ScanlineFrame& frame, double yTop, double yBottom) {
  const LineRect& rect = frame.renderRect;
  const int32_t first = std::max(rect.firstLine, Truncate<int32_t>(yTop - 1));
  const int32_t last = std::min(rect.lastLine, Truncate<int32_t>(yBottom - 1));
  if (last < first || last < rect.firstLine || first > rect.lastLine) return kNoLines;
  const auto f = static_cast<int16_t>(first);
  const auto l = static_cast<int16_t>(last);
  return {f, l, f, l};
}

/// A panorama sees all round, and its curved edges may reach any line: the object takes the whole
/// render rectangle, and the depth range takes in its distances from the eye, widened by half
/// their spread on each side.
ObjectLineRange PanoramaLines(ScanlineFrame& frame, ModelId model, const Matrix4& objectView) {
  double nearest = 1e33, farthest = 0;
  for (const VertexRecord& vertex : ModelVertices(model)) {
    const Vec3d p = objectView.TransformPoint(Vec3(vertex)).As<double>();
    // The floor of 0.1 keeps the division by `nearest` below finite for a vertex at the eye.
    const double distance = std::max(std::sqrt(Dot(p, p)), 0.1);
    nearest = std::min(nearest, distance);
    farthest = std::max(farthest, distance);
  }
  // Every measured distance is at least 0.1, so 0 here means a model without vertices.
  if (farthest == 0) return kNoLines;
  // Distances 4 to 10 have a half spread of 3 and become 1 to 13; the near end is held at 0.1 or
  // more.
  const double spread = (farthest - nearest) / 2;
  nearest = std::max(nearest - spread, 0.1);
  farthest += spread;
  // Depth codes measure the scaled depth through -1/z.
  const double distance = frame.view.projectionDistance;
  // With a projection distance of 2, distances 1 and 13 give -2 and about -0.15: the nearer depth
  // is the smaller number, as in the ordinary perspective case.
  WidenDepthRange(frame, -distance / nearest, -distance / farthest);
  // The added 1 cancels the one that `LinesOf` takes off, so the result is exactly the render
  // rectangle.
  return LinesOf(frame, frame.renderRect.firstLine + 1, frame.renderRect.lastLine + 1);
}

/// The objects of one top-level hierarchy, each with its view matrix, before its children.
struct HierarchyEntry {
  ObjectId object;
  size_t parent;  ///< Index into the same list; `kNoParent` for the top.
  Matrix4 toView;
  // Whether the object may claim lines of its own. An object that does not count stays in the
  // list, because its children may count and need its matrix.
  bool counts;
};
constexpr size_t kNoParent = static_cast<size_t>(-1);

/// Pre-order, without recursion. A sibling chain stops at its first object that is not in use.
bool CollectHierarchy(ObjectId top, const Matrix4& toView, bool counts,
                      std::vector<HierarchyEntry>& entries) {
  entries.clear();
  entries.push_back({top, kNoParent, toView, counts});
  // The list is its own queue: children are appended while the loop walks it, so a parent always
  // has a lower index than its children. A top A with children B and C, and D under B, gives A, B,
  // C, D. Access is by index because appending may move the entries.
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::optional<ObjectRecord> record = ReadSceneObject(entries[i].object);
    if (!record) return false;
    for (ObjectId child : Siblings(record->firstChild)) {
      const std::optional<ObjectRecord> childRecord = ReadSceneObject(child);
      if (!childRecord) return false;
      if (!childRecord->IsInUse()) break;
      // Counting passes down from parent to child. The current object also starts it, so in a
      // selected-only render it and its descendants appear under an unselected top.
      const bool childCounts = entries[i].counts || child == CurrentObject();
      entries.push_back({child, i,
                         MultiplyFlushingTinyTerms(entries[i].toView, childRecord->matrix),
                         childCounts});
    }
  }
  return true;
}

/// The rows that the frame covered, softened on every output of the current target.
void BlurTargetOutputs(const View& view) {
  const ViewRenderTarget& target = CurrentRenderTarget();
  const LineRect& rect = view.renderRect;
  // The outputs' rows run top-down.
  const PixelRect rows{rect.left, target.height - 1 - rect.lastLine, rect.right + 1,
                       target.height - rect.firstLine};
  // Ends at the first missing output, or at the first one that cannot be blurred; outputs already
  // done stay blurred.
  for (int i = 0; Surface* output = target.GetOutput(i); ++i) {
    if (!BlurFrame(*output, rows)) return;
  }
}

}  // namespace

void SetWireframeRenderer(WireframeRenderer* renderer) { State().wireframe = renderer; }
WireframeRenderer* InstalledWireframeRenderer() { return State().wireframe; }

FrameReport LastFrameReport() { return State().lastFrame; }

// `width` and `height` are the size of the area that the coordinates refer to; the slopes are
// relative to it, so a change of size calls for setting the window again.
void SetClipWindow(int left, int firstLine, int right, int lastLine, int width, int height) {
  State().clipWindow = {
      .rect = {left, firstLine, right, lastLine},
      .slopes = MakeClipWindowSlopes(left, firstLine, right, lastLine, width, height)};
}

void SetClipWindowFromOutput(int left, int firstLine, int right, int lastLine) {
  const ViewRenderTarget& target = CurrentRenderTarget();
  SetClipWindow(left, firstLine, right, lastLine, target.width, target.height);
}

const ClipWindow& GetClipWindow() { return State().clipWindow; }
// Takes rectangle and slopes as they are, so a window read with `GetClipWindow` and copied can be
// put back without the target size it was made for.
void SetClipWindow(const ClipWindow& window) { State().clipWindow = window; }

namespace {

// On entry `renderRect` holds the region in target pixels; on return it holds the view's share.
// The slopes are measured from the viewport's own corner, hence the subtracted origin.
void MapRegionIntoView(View& view, int32_t targetWidth, int32_t targetHeight) {
  const LineRect& viewport = view.viewport;
  const LineRect mapped = ShareOfViewport(viewport, view.renderRect, targetWidth, targetHeight);
  view.renderRect = mapped;
  view.clipWindow =
      MakeClipWindowSlopes(mapped.left - viewport.left, mapped.firstLine - viewport.firstLine,
                           mapped.right - viewport.left, mapped.lastLine - viewport.firstLine,
                           viewport.Width(), viewport.Height());
}

}  // namespace

// The region is scaled from the whole target into the viewport, rounding outwards so that partly
// covered pixels stay in. For a target 800 wide, a viewport of columns 400 to 799 and a region of
// 200 to 399, the edges fall at 500 and 600, giving columns 500 to 599. Right and last line are
// inclusive, so their outer edge is taken at + 1 and stepped back after rounding.
LineRect ShareOfViewport(const LineRect& viewport, const LineRect& region, int32_t targetWidth,
                         int32_t targetHeight) {
  // Where the target's pixel edges fall in the view.
  const auto columnEdge = [&](int32_t x) {
    return viewport.left + static_cast<double>(x) * viewport.Width() / targetWidth;
  };
  const auto lineEdge = [&](int32_t y) {
    return viewport.firstLine + static_cast<double>(y) * viewport.Height() / targetHeight;
  };
  return {
      std::max(Truncate<int32_t>(std::floor(columnEdge(region.left))), viewport.left),
      std::max(Truncate<int32_t>(std::floor(lineEdge(region.firstLine))), viewport.firstLine),
      std::min(Truncate<int32_t>(std::ceil(columnEdge(region.right + 1))) - 1, viewport.right),
      std::min(Truncate<int32_t>(std::ceil(lineEdge(region.lastLine + 1))) - 1, viewport.lastLine)};
}

// `aBuffer` affects only the screen mapping, which is then in quarter pixels. The result is a
// snapshot: later changes to the camera or clip window do not reach it.
View ViewOfCurrentCamera(bool aBuffer) {
  View view;
  view.worldToView = GetViewMatrix();
  view.perspective = GetViewState().perspective;
  view.lens = GetCameraLens();
  const ProjectionWindow window = GetProjectionWindow();
  view.windowXMin = window.xMin;
  view.windowXMax = window.xMax;
  view.windowYMin = window.yMin;
  view.windowYMax = window.yMax;
  view.projectionDistance = CameraTargetDistance();
  const Viewport viewport = GetViewportRect();
  view.viewport = {viewport.x0, viewport.y0, viewport.x1, viewport.y1};
  view.regionClip = IsRegionRender();
  view.clipWindow = GetClipWindow().slopes;
  view.renderRect = view.regionClip ? GetClipWindow().rect : view.viewport;
  // Each of the three views shows the region's share of it; a mirror's region is its own.
  const ViewRenderTarget& target = CurrentRenderTarget();
  // The size checks also keep the divisions in `ShareOfViewport` away from zero.
  if (view.regionClip && GetViewSettings().threeViewLayout &&
      !GetRenderPasses().mirrorRenderActive && target.width > 0 && target.height > 0) {
    MapRegionIntoView(view, target.width, target.height);
  }
  view.frameSize = GetFrameSize();
  view.screen = FrameScreenMapping(view.viewport, view.lens, aBuffer);
  return view;
}

bool SetupRenderRectangle(ScanlineFrame& frame, bool doubleResolution) {
  // An empty range, near above far, so that the first object measured sets both ends. This has to
  // happen before `SetupFrameBuckets`.
  frame.depth.nearDepth = 1e33;
  frame.depth.farDepth = -1e33;
  View& view = frame.view;
  const LineRect& viewport = view.viewport;
  if (!view.regionClip) view.renderRect = viewport;
  frame.renderRect = view.renderRect;
  if (!frame.switches.aBuffer || !doubleResolution || GetRenderPasses().environmentPass) {
    return true;
  }
  const ViewRenderTarget& target = CurrentRenderTarget();
  // A doubled target over the limit fails the frame, and the stop flag is raised with it; a
  // viewport over the line limits below only gives up the doubling.
  if (2 * target.width > kMaxOutputSize || 2 * target.height > kMaxOutputSize) {
    EngineStopFlag::Raise();
    GetRenderPasses().renderFailed = true;
    return false;
  }
  if (2 * viewport.right + 2 >= kMaxLineWidth || 2 * viewport.lastLine + 2 >= kMaxLines) {
    return true;  // too large to double: the frame renders at its own size
  }
  frame.supersample.active = true;
  // `viewport` refers to `view.viewport`, so the copy must be taken before that is doubled below.
  frame.supersample.savedViewport = viewport;
  // Pixel n becomes 2n and 2n + 1. As the right edge is inclusive it needs the extra 1: columns 10
  // to 19 become 20 to 39, twice as many.
  const auto doubled = [](const LineRect& r) {
    return LineRect{2 * r.left, 2 * r.firstLine, 2 * r.right + 1, 2 * r.lastLine + 1};
  };
  view.viewport = doubled(viewport);
  view.renderRect = doubled(view.renderRect);
  frame.renderRect = view.renderRect;
  return true;
}

// Makes the same rejection tests as `ComputeObjectLineRange` without touching a frame's depth
// range. True means only that the box may meet the view; the model inside it may still miss.
bool BoxMeetsView(const View& view, const ModelRecord& model, const Matrix4& objectView) {
  const RenderMatrices matrices =
      MakeRenderMatrices(objectView, ViewWindow(view), view.projectionDistance);
  const Box3 box = ClipSpaceBox(matrices.objectClip, model);
  return box.maximum.z >= 0 &&
         !OutsideOneSide(box, view.perspective, view.regionClip ? &view.clipWindow : nullptr);
}

// No value means that a record could not be read, which fails the set-up; an object out of view is
// a normal result, `kNoLines`. As a side effect the object's depths widen the frame's range, but
// only once it has passed the view tests.
std::optional<ObjectLineRange> ComputeObjectLineRange(ScanlineFrame& frame, ObjectId object,
                                                      const Matrix4& objectView) {
  const std::optional<ObjectRecord> record = ReadSceneObject(object);
  if (!record) return std::nullopt;
  const ModelId model = record->Model();
  std::optional<ModelRecord> modelRecord = ReadModel(model);
  if (!modelRecord) return std::nullopt;
  // Bounds are computed on demand, and the record is read again to pick them up.
  if (!modelRecord->flags.Has(ModelFlag::BoundsValid)) {
    ComputeModelBounds(model);
    modelRecord = ReadModel(model);
    if (!modelRecord) return std::nullopt;
  }
  const View& view = frame.view;
  // Must come before the box tests, since a panorama also shows what lies behind the eye or beyond
  // the sides.
  if (view.panorama) return PanoramaLines(frame, model, objectView);
  const RenderMatrices matrices =
      MakeRenderMatrices(objectView, ViewWindow(view), view.projectionDistance);
  const Box3 box = ClipSpaceBox(matrices.objectClip, *modelRecord);
  if (box.maximum.z < 0) return kNoLines;
  if (OutsideOneSide(box, view.perspective, view.regionClip ? &view.clipWindow : nullptr)) {
    return kNoLines;
  }

  const ScreenMapping& screen = view.screen;
  double yTop;
  double yBottom;
  if (view.perspective) {
    // A box this close would stretch the depth range towards -10000 and leave little resolution
    // for the rest, so its polygons are clipped and measured instead.
    const bool nearEye = box.minimum.z <= 0.1 || box.maximum.z <= 0.1;
    if (nearEye) MeasureNearDepths(frame, model, matrices);
    const bool nearUsable = box.minimum.z > 0.0001;
    const double inverseNear = nearUsable ? 1.0 / box.minimum.z : 10000;
    const double inverseFar = box.maximum.z > 0.0001 ? 1.0 / box.maximum.z : 0.0001;
    // Screen y is y / z, so the extreme depends on the sign. Over depths 2 to 4, a lower bound of
    // -2 is least at the near end (-1, not -0.5), while a lower bound of 2 is least at the far end
    // (0.5, not 1). The upper bound works the other way round.
    const bool topFromNear = box.minimum.y < 0;
    const double topInverse = topFromNear ? inverseNear : inverseFar;
    const double bottomInverse = box.maximum.y >= 0 ? inverseNear : inverseFar;
    // With no usable near depth the quotient has no bound, so the object starts at the top of the
    // render rectangle, to which `LinesOf` cuts the 0.
    yTop = (topFromNear && !nearUsable)
               ? 0
               : topInverse * box.minimum.y * screen.scaleY + screen.centreY + 0.5;
    yBottom = bottomInverse * box.maximum.y * screen.scaleY + screen.centreY + 0.5;
    // Depth codes measure the scaled depth (view z / projection distance), as edges carry it.
    if (!nearEye) WidenDepthRange(frame, -inverseNear, -inverseFar);
  } else {
    yTop = box.minimum.y * screen.scaleY + screen.centreY + 0.5;
    yBottom = box.maximum.y * screen.scaleY + screen.centreY + 0.5;
    WidenDepthRange(frame, box.minimum.z, box.maximum.z);
  }
  // Quarter pixels to lines.
  if (frame.switches.aBuffer) {
    yTop *= 0.25;
    yBottom *= 0.25;
  }
  return LinesOf(frame, yTop, yBottom);
}

// Maps -1 to 1 onto the viewport. A viewport of columns 0 to 639 has centre and scale 320; for the
// A-buffer both are 1280, and the shift of 2 brings quarter pixels back to whole ones.
ScreenMapping FrameScreenMapping(const LineRect& viewport, double lens, bool aBuffer) {
  const double w = viewport.Width();
  const double h = viewport.Height();
  const double units = aBuffer ? 4 : 1;
  return {.centreX = (viewport.left + w / 2) * units,
          .centreY = (viewport.firstLine + h / 2) * units,
          .centreZ = 1,
          .scaleX = w / 2 * units,
          .scaleY = h / 2 * units,
          .scaleZ = lens,
          .subpixelShift = aBuffer ? 2 : 0};
}

// Fills `objectLines` for each object of the hierarchies in use and puts each visible hierarchy in
// one bucket. False means a failed read or an exhausted arena; the tables may then be partly
// filled.
bool SetupFrameBuckets(ScanlineFrame& frame) {
  View& view = frame.view;
  // Made anew because `SetupRenderRectangle` may have doubled the viewport since the view was
  // built.
  view.screen = FrameScreenMapping(view.viewport, view.lens, frame.switches.aBuffer);

  const bool selectedOnly = IsSelectedOnlyRender();
  std::vector<HierarchyEntry> entries;
  std::vector<ObjectLineRange> ranges;
  for (ObjectId top : TopLevelObjects()) {
    const std::optional<ObjectRecord> record = ReadSceneObject(top);
    if (!record) return false;
    if (!record->IsInUse()) continue;
    const bool counts = !selectedOnly || IsSelected(*record);
    if (!CollectHierarchy(top, MultiplyFlushingTinyTerms(view.worldToView, record->matrix), counts,
                          entries)) {
      return false;
    }
    // Each object's own lines, then every subtree's, children before parents.
    ranges.assign(entries.size(), kNoLines);
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::optional<ObjectRecord> object = ReadSceneObject(entries[i].object);
      if (!object) return false;
      // Objects that fail this test keep `kNoLines` for themselves but still receive their
      // children's lines in the merge below.
      if (entries[i].counts && object->IsVisible() && object->type == ObjectType::Mesh) {
        const std::optional<ObjectLineRange> lines =
            ComputeObjectLineRange(frame, entries[i].object, entries[i].toView);
        if (!lines) return false;
        ranges[i] = *lines;
      }
    }
    // Runs from the last index down to 1; the top has no parent. Since children stand after their
    // parents, a subtree is complete before it is merged upwards.
    for (size_t i = entries.size(); i-- > 1;) {
      ObjectLineRange& parent = ranges[entries[i].parent];
      MergeInto(parent, ranges[i], /*partOwn=*/false);
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      const size_t index = entries[i].object.Index();
      if (index < frame.objectLines.size()) frame.objectLines[index] = ranges[i];
    }
    // The hierarchy waits for the first line of the whole of it.
    const ObjectLineRange& whole = ranges[0];
    // The ranges were stored above even so, which marks these objects as having no lines; the
    // hierarchy just enters no bucket.
    if (whole.subtreeLast == -1) continue;
    const int32_t line = std::clamp<int32_t>(whole.subtreeFirst, 0, kMaxLines - 1);
    if (static_cast<size_t>(line) >= frame.objectBuckets.size() ||
        !frame.objectBuckets[line].Push(frame.arena, top.Index() | kHierarchyBit)) {
      return false;
    }
  }
  return !frame.OutOfMemory();
}

namespace {

/// Nothing for a picture background.
std::optional<Pixel> ClearColour() {
  const Background& background = RenderSettings().background;
  if (background.kind == BackgroundKind::Picture) return std::nullopt;
  if (background.kind == BackgroundKind::Black) return Pixel();
  const SceneColour c = background.colour.ToSceneColour();
  return Pixel::FromRgb(c.red, c.green, c.blue);
}

}  // namespace

// With a picture background there is no colour to clear with, and the outputs keep what they hold.
void ClearTargetToBackground() {
  if (const std::optional<Pixel> colour = ClearColour())
    CurrentRenderTarget().ClearOutputs(*colour);
}

namespace {

/// The view's part of the background picture that the redraw composed (the target's input), on
/// the target's outputs: a picture background shows in the view as a shaded frame shows it, also
/// after the three views were cleared around it.
void ShowComposedBackground(const LineRect& lines) {
  ViewRenderTarget& target = CurrentRenderTarget();
  Surface* composed = target.GetInput(0);
  if (!composed) return;
  std::vector<Pixel> row(static_cast<size_t>(lines.Width()));
  const RowBuffer buffer(reinterpret_cast<uint8_t*>(row.data()), row.size() * sizeof(Pixel));
  for (int32_t line = lines.firstLine; line <= lines.lastLine; ++line) {
    const int32_t y = target.RowOf(line);
    const PixelRect rect{lines.left, y, lines.right + 1, y + 1};
    // The pixels may come back in the given buffer or in other storage, so they are copied when
    // the pointers differ. A row that is not read in full is skipped and stays as it was.
    const RowView pixels = composed->ReadRect(buffer, rect, PixelCode::Argb32);
    if (pixels.size() != buffer.size()) continue;
    // The composed picture is one of the outputs: it takes its own row back from the buffer.
    if (pixels.data() != buffer.data()) std::memcpy(buffer.data(), pixels.data(), buffer.size());
    target.WriteRectToOutputs(rect, buffer, PixelCode::Argb32);
  }
}

}  // namespace

// Only the rectangles of the view are used, so the plain pixel mapping will do. The clip region is
// cut to the viewport, and if they do not meet, nothing is cleared.
void ClearViewToBackground() {
  const View view = ViewOfCurrentCamera(false);
  LineRect lines = view.viewport;
  if (view.regionClip) {
    const LineRect& region = view.renderRect;
    lines = {std::max(lines.left, region.left), std::max(lines.firstLine, region.firstLine),
             std::min(lines.right, region.right), std::min(lines.lastLine, region.lastLine)};
  }
  if (lines.Width() <= 0 || lines.Height() <= 0) return;
  const std::optional<Pixel> colour = ClearColour();
  if (!colour) {
    ShowComposedBackground(lines);
    return;
  }
  // Up from the last row: the upper edge is the greater, and exclusive.
  CurrentRenderTarget().FillRectOnOutputs(
      {lines.left, lines.lastLine + 1, lines.right + 1, lines.firstLine}, *colour);
}

RenderResult RenderShadedFrame(const View& view, bool aBuffer, PicturePass* picture) {
  // Declared before the frame and the release guard, so it is destroyed after both and the tables
  // are released while their memory still exists.
  FrameArena arena(&State().frameBlocks);
  ScanlineFrame frame{.arena = arena, .view = view};
  frame.softEdgeCache = &State().softEdges;
  ViewRenderTarget& target = CurrentRenderTarget();
  frame.output = {.target = &target,
                  .targetWidth = target.width,
                  .targetHeight = target.height,
                  .picturePass = picture};
  const RenderPasses& passes = GetRenderPasses();
  ApplyFrameSettings(frame, RenderSettings(),
                     {.aBuffer = aBuffer,
                      .intoPicture = picture != nullptr,
                      .mirrorRender = passes.mirrorRenderActive,
                      .environmentPass = passes.environmentPass});
  const FrameTableSizes sizes{.objects = static_cast<size_t>(ObjectCount()),
                              .materials = static_cast<size_t>(MaterialCount()),
                              .lights = static_cast<size_t>(LightCount())};
  // The guard below is set only once this has succeeded; from then on every return releases the
  // tables.
  if (!AllocFrameTables(frame, sizes)) return RenderResult::OutOfMemory;
  const ScopeGuard release([&] { ReleaseFrameTables(frame); });
  if (!SetupRenderRectangle(frame, frame.switches.doubleResolution)) {
    return RenderResult::SetupFailed;
  }
  if (!SetupFrameBuckets(frame)) {
    // The arena's flag separates lack of memory from a scene that could not be read.
    return frame.OutOfMemory() ? RenderResult::OutOfMemory : RenderResult::SetupFailed;
  }
  RasterScanConverter converter;
  const PipelineSettings settings;
  RenderResult result = RenderScanlineFrame(frame, converter, settings);
  // The line loop reports `Done` even if it stopped for lack of memory, so the flag is asked
  // again.
  if (result == RenderResult::Done && frame.OutOfMemory()) result = RenderResult::OutOfMemory;
  return result;
}

void ReleaseFrameMemory() {
  State().frameBlocks.Clear();
  GetViewNormalCache().Clear();
}

// Returns the elapsed milliseconds, not success; the outcome is in `LastFrameReport`. A failed
// shaded frame also leaves `renderFailed` set and the stop flag raised, until the next accepted
// call clears the flag.
int RenderFrame(PicturePass* picture) {
  FrameControlState& state = State();
  if (state.frameInProgress) return 0;
  const int64_t start = Milliseconds();
  EngineStopFlag::Clear();
  // Resets the flag on leaving the function by any path.
  const ScopedValue inProgress(state.frameInProgress, true);
  const RenderType renderType = GetViewSettings().renderType;
  RenderResult result = RenderResult::Done;

  // An empty scene draws nothing, not even its background.
  const bool nothingToDraw = ModelCount() == 0 &&
                             (!GetViewSettings().authoringView || LightCount() == 0) &&
                             !GetRenderPasses().mirrorPass;
  if (!nothingToDraw) {
    if (renderType != RenderType::Wireframe) {
      // Comes before the view is built, because `ViewOfCurrentCamera` copies the camera state as
      // it finds it.
      ViewThroughSpotlightIfNeeded();
      const bool aBuffer = renderType == RenderType::FullQuality;
      const View view = ViewOfCurrentCamera(aBuffer);
      result = RenderShadedFrame(view, aBuffer, picture);
      // Only a completed frame is softened; a failed one goes straight to the flags below.
      if (aBuffer && result == RenderResult::Done && Options().render.blurFullQualityFrames) {
        BlurTargetOutputs(view);
      }
      // A frame that did not finish must not be passed on as if it had.
      if (result != RenderResult::Done) {
        GetRenderPasses().renderFailed = true;
        EngineStopFlag::Raise();
      }
    } else {
      // The wireframe path clears the view itself first, and its result stays `Done`.
      ClearViewToBackground();
      if (state.wireframe) state.wireframe->DrawScene();
    }
  }
  // Held at 0 in case the second reading is lower, for example when the counter became
  // unavailable.
  const int elapsed = static_cast<int>(std::max<int64_t>(Milliseconds() - start, 0));
  state.lastFrame = {result, elapsed};
  return elapsed;
}

}  // namespace loomcast
