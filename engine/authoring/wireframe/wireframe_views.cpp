#include "engine/authoring/wireframe/wireframe_views.h"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/authoring/icons/icon_drawing.h"
#include "engine/authoring/wireframe/target_canvas.h"
#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "engine/image/segment_clip.h"
#include "engine/render/pipeline/object_renderer.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/geometry/mesh_measures.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/selection/selection_set.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "engine/scene/spline/spline_shape.h"
#include "platform/clock.h"

namespace loomcast {
namespace {

/// A control net is drawn in mid grey, whatever the object's colour.
constexpr Colour16 kControlNetColour{0x8000, 0x8000, 0x8000, 0};
/// The edge drawing asks whether to stop at every tenth polygon, and at most once a second.
constexpr int kPolygonsPerStopCheck = 10;

Colour16 ObjectColour(SceneColour colour) {
  return Colour16::Widened(colour.red, colour.green, colour.blue, colour.transparency);
}

/// What erasing draws in: black on a black background and in the authoring view.
Colour16 ErasingColour(bool blackInAuthoringView) {
  const Background& background = RenderSettings().background;
  const bool black = background.kind == BackgroundKind::Black ||
                     (blackInAuthoringView && GetViewSettings().authoringView);
  if (black) return {0, 0, 0, 0xFFFF};
  const BackgroundColour& c = background.colour;
  return {c.red, c.green, c.blue, c.transparency};
}

/// The view being drawn, narrowed to the region of a region render.
PixelRect DrawingArea() {
  PixelRect area = AreaOfViewport(GetViewportRect());
  if (IsRegionRender()) {
    const LineRect region = ViewOfCurrentCamera(false).renderRect;
    area.IntersectWith({region.left, region.firstLine, region.right + 1, region.lastLine + 1});
  }
  return area;
}

/// Screen coordinates of a cut edge stay inside this square, whose side the canvas's integer line
/// clip handles exactly, however far off the view an end falls.
constexpr double kScreenLimit = 1 << 20;

WireVertex ProjectWire(const WireframeProjection& projection, Vec3 position) {
  WireVertex vertex{.clip = projection.matrices.objectClip.TransformPoint(position)};
  (void)ProjectClipPosition(vertex.projected, vertex.clip, ProjectMode::Project,
                            projection.matrices, projection.settings);
  return vertex;
}

/// Where a point of scaled clip space in front of the eye falls on the screen, in pixels, before
/// rounding.
Vec2d ScreenOf(const WireframeProjection& projection, Vec3d p) {
  const ScreenMapping& screen = projection.settings.screen;
  const double z = projection.settings.perspective ? p.z : 1.0;
  return {p.x * screen.scaleX / z + screen.centreX, p.y * screen.scaleY / z + screen.centreY};
}

/// Cuts the segment from `from` to `to` to the square of `kScreenLimit` (Liang and Barsky's
/// parameter clip); false when it misses the square.
bool CutToScreenLimit(Vec2d& from, Vec2d& to) {
  double enter = 0, leave = 1;
  const Vec2d d = to - from;
  for (const auto& [delta, start] : {std::pair{d.x, from.x}, std::pair{d.y, from.y}}) {
    for (const double side : {-1.0, 1.0}) {
      // Inside means side * (start + t delta) <= limit.
      const double p = side * delta, q = kScreenLimit - side * start;
      if (p == 0) {
        if (q < 0) return false;
        continue;
      }
      const double t = q / p;
      if (p < 0) enter = std::max(enter, t);
      if (p > 0) leave = std::min(leave, t);
    }
  }
  if (enter > leave) return false;
  const Vec2d start = from;
  from = start + d * enter;
  to = start + d * leave;
  return true;
}

PixelPoint RoundToPixel(const WireframeProjection& projection, Vec2d p) {
  const double centre = projection.settings.roundToCentre ? 0.5 : 0.0;
  return {static_cast<int>(std::floor(p.x + centre)), static_cast<int>(std::floor(p.y + centre))};
}

/// A pen that draws the edges between points. An edge that passes behind the near plane is cut
/// there, and one whose screen coordinates would not fit in 16 bits is cut in the plane of the
/// screen, so that every edge shows whatever part of it lies in front of the eye.
class OutlinePen {
 public:
  OutlinePen(ViewCanvas& canvas, const WireframeProjection& projection)
      : canvas_(canvas), projection_(projection) {}

  void MoveTo(const WireVertex& point) {
    last_ = point;
    down_ = false;
  }
  void LineTo(const WireVertex& point) {
    if (Whole(last_) && Whole(point)) {
      if (!down_) canvas_.MoveTo(last_.projected.screenX, last_.projected.screenY);
      canvas_.LineTo(point.projected.screenX, point.projected.screenY);
      down_ = true;
    } else {
      DrawCutEdge(last_.clip, point.clip);
      down_ = false;
    }
    last_ = point;
  }

 private:
  /// Drawn at its own screen position: in front of the near plane, and with 16-bit coordinates.
  bool Whole(const WireVertex& point) const {
    const bool inFront =
        !projection_.settings.perspective || point.clip.z >= projection_.matrices.nearLimit;
    return inFront && point.projected.HasScreenPosition();
  }

  void DrawCutEdge(Vec3 a, Vec3 b) {
    Vec3d from = a.As<double>(), to = b.As<double>();
    if (projection_.settings.perspective) {
      // The near plane lies in front of the eye even for a camera whose limit is zero.
      const double nearPlane = std::max<double>(projection_.matrices.nearLimit, 1e-6);
      if (from.z < nearPlane && to.z < nearPlane) return;
      const auto cut = [&](Vec3d& behind, const Vec3d& ahead) {
        behind = behind + (ahead - behind) * ((nearPlane - behind.z) / (ahead.z - behind.z));
        behind.z = nearPlane;
      };
      if (from.z < nearPlane) cut(from, to);
      if (to.z < nearPlane) cut(to, from);
    }
    Vec2d start = ScreenOf(projection_, from), end = ScreenOf(projection_, to);
    if (!CutToScreenLimit(start, end)) return;
    const PixelPoint s = RoundToPixel(projection_, start), e = RoundToPixel(projection_, end);
    canvas_.MoveTo(s.x, s.y);
    canvas_.LineTo(e.x, e.y);
  }

  ViewCanvas& canvas_;
  const WireframeProjection& projection_;
  WireVertex last_;
  bool down_ = false;
};

/// The eight corners of a box: 0-3 around the low z face, 4-7 around the high one.
std::array<Vec3, 8> BoxCorners(Vec3 low, Vec3 high) {
  std::array<Vec3, 8> corners;
  for (int i = 0; i < 8; ++i) {
    const bool highX = i % 4 == 1 || i % 4 == 2;
    const bool highY = i % 4 >= 2;
    corners[i] = MakeVec3(highX ? high.x : low.x, highY ? high.y : low.y, i >= 4 ? high.z : low.z);
  }
  return corners;
}

struct BoxCodes {
  Outcodes all;  ///< Every corner is beyond each of these.
  Outcodes any;
};

/// Classifies the box's corners without projecting them.
BoxCodes ClassifyBox(const WireframeProjection& projection, Vec3 low, Vec3 high) {
  BoxCodes codes{.all = Outcodes::FromBits(0xFF), .any = {}};
  for (Vec3 position : BoxCorners(low, high)) {
    ProjectedVertex corner{.position = position};
    const Outcodes code = projection.Project(corner, ProjectMode::Test);
    codes.all = codes.all & code;
    codes.any |= code;
  }
  return codes;
}

/// The twelve edges of the box, in sixteen steps.
void DrawBoxEdges(ViewCanvas& canvas, const WireframeProjection& projection, Vec3 low, Vec3 high) {
  std::array<WireVertex, 8> corners;
  std::ranges::transform(BoxCorners(low, high), corners.begin(),
                         [&](Vec3 corner) { return ProjectWire(projection, corner); });
  OutlinePen pen(canvas, projection);
  pen.MoveTo(corners[0]);
  for (int i : {1, 2, 3, 0, 4, 5, 6, 7, 4}) pen.LineTo(corners[i]);
  for (int i : {1, 2, 3}) {
    pen.MoveTo(corners[i]);
    pen.LineTo(corners[i + 4]);
  }
}

/// Every vertex of the model, with its screen position where it has one.
std::vector<WireVertex> ProjectModelVertices(const WireframeProjection& projection, ModelId model) {
  const std::span<const VertexRecord> vertices = ModelVertices(model);
  std::vector<WireVertex> projected(vertices.size());
  std::ranges::transform(vertices, projected.begin(), [&](const VertexRecord& vertex) {
    return ProjectWire(projection, vertex);
  });
  return projected;
}

bool HasSelectedAncestor(ObjectId object) {
  return std::ranges::any_of(
      Ancestors(object), [](ObjectId ancestor) { return IsSelected(GetSceneObject(ancestor)); });
}

}  // namespace

WireframeProjection SetupWireframeProjection(const Matrix4& objectToView) {
  const View view = ViewOfCurrentCamera(/*aBuffer=*/false);
  WireframeProjection projection{
      .matrices = MakeRenderMatrices(objectToView, ViewWindow(view), view.projectionDistance)};
  ProjectionSettings& settings = projection.settings;
  settings.perspective = view.perspective;
  settings.regionRender = view.regionClip;
  settings.window = view.clipWindow;
  settings.screen = view.screen;
  // Outlines fall on the nearest pixel.
  settings.roundToCentre = true;
  return projection;
}

void WireframeViews::DrawScene() {
  const auto first = TopLevelObjects().begin();
  if (first == TopLevelObjects().end()) return;
  (void)DrawHierarchy(*first, GetViewMatrix(), IsSelectedOnlyRender(), false);
}

WireResult WireframeViews::DrawHierarchy(ObjectId first, const Matrix4& parentToView,
                                         bool selectedOnly, bool inheritedSelected) {
  TargetCanvas canvas(CurrentRenderTarget(), DrawingArea());
  // One entry per level of the walk: the object of its sibling chain that is being visited.
  struct Level {
    ObjectId object;
    Matrix4 parentToView;
    bool inheritedSelected = false;
    bool underSelected = false;  ///< An ancestor is in the selection.
    bool childrenWalked = false;
    ObjectRecord record;
    bool selected = false;
  };
  std::vector<Level> levels{{.object = first,
                             .parentToView = parentToView,
                             .inheritedSelected = inheritedSelected,
                             .underSelected = HasSelectedAncestor(first)}};
  while (!levels.empty()) {
    const size_t top = levels.size() - 1;
    if (!levels[top].object) {
      levels.pop_back();
      continue;
    }
    if (!levels[top].childrenWalked) {
      Level& level = levels[top];
      if (PollAbortRequest()) return WireResult::Stopped;
      const std::optional<ObjectRecord> record = ReadSceneObject(level.object);
      if (!record) return WireResult::Stopped;
      level.record = *record;
      level.record.matrix = MultiplyFlushingTinyTerms(level.parentToView, record->matrix);
      // An object is in the selection when it, or one of its ancestors, is selected. A selected
      // object's matrix becomes the drawing matrix, which picking reads; a camera's does not.
      const bool listed = level.underSelected || IsSelected(*record);
      const bool selectedHere = listed && !record->IsCamera();
      level.selected = selectedHere || level.inheritedSelected;
      if (selectedHere) SetDrawingMatrix(level.record.matrix);
      level.childrenWalked = true;
      if (record->firstChild) {
        levels.push_back({.object = record->firstChild,
                          .parentToView = level.record.matrix,
                          .inheritedSelected = level.selected,
                          .underSelected = listed});
        continue;
      }
    }
    // The children are drawn; now the object itself, whether or not they were.
    Level& level = levels[top];
    const ObjectRecord& record = level.record;
    if ((!selectedOnly || level.selected) && record.IsVisible()) {
      switch (record.type) {
        case ObjectType::Mesh:
          if (DrawMesh(canvas, record) != WireResult::Done) return WireResult::Stopped;
          DrawShapeControlNet(canvas, record, record.matrix);
          break;
        case ObjectType::Light:
          if (GetViewSettings().authoringView) {
            loomcast::DrawLightIcon(canvas, level.object, record.matrix);
          }
          break;
        case ObjectType::Camera:
          loomcast::DrawCameraIcon(canvas, level.object, record.matrix);
          break;
        default:
          break;
      }
    }
    level.object = record.nextSibling;
    level.childrenWalked = false;
  }
  return WireResult::Done;
}

WireResult WireframeViews::DrawObject(ObjectId object, const Matrix4& objectToView) {
  std::optional<ObjectRecord> record = ReadSceneObject(object);
  if (!record) return WireResult::Stopped;
  record->matrix = objectToView;
  TargetCanvas canvas(CurrentRenderTarget(), DrawingArea());
  return DrawMesh(canvas, *record);
}

WireResult WireframeViews::DrawMesh(ViewCanvas& canvas, const ObjectRecord& record) {
  const WireframeProjection projection = SetupWireframeProjection(record.matrix);
  const ModelId model = record.Model();
  std::optional<ModelRecord> modelRecord = ReadModel(model);
  if (!modelRecord) return WireResult::Stopped;
  if (modelRecord->polygonCount == 0 || modelRecord->vertexCount == 0) return WireResult::Done;
  const bool boxDisplay = record.flags.Has(ObjectFlag::BoxDisplay) &&
                          modelRecord->polygonCount >= 7 && !GetViewSettings().IsShadedFrame();

  const CanvasUpdateScope update(canvas);
  canvas.SetColour(ObjectColour(record.colour));
  if (!modelRecord->flags.Has(ModelFlag::BoundsValid)) {
    ComputeModelBounds(model);
    modelRecord = ReadModel(model);
    if (!modelRecord) return WireResult::Stopped;
  }
  // Nothing when the whole box lies beyond one side, the near plane or the far plane.
  if (!ClassifyBox(projection, modelRecord->minimum, modelRecord->maximum).all.IsEmpty()) {
    return WireResult::Done;
  }
  if (boxDisplay) {
    // While erasing, the box takes the object's colour too: it is what was drawn.
    DrawBoxEdges(canvas, projection, modelRecord->minimum, modelRecord->maximum);
    return WireResult::Done;
  }
  return DrawModelEdges(canvas, projection, model, ProjectModelVertices(projection, model));
}

WireResult WireframeViews::DrawModelEdges(ViewCanvas& canvas, const WireframeProjection& projection,
                                          ModelId model, std::span<const WireVertex> vertices) {
  // Polygons of their own colour are followed by the object's, the colour that is set now.
  const Colour16 objectColour = canvas.Colour();
  const bool erasing = GetViewSettings().eraseDrawing;
  if (erasing) canvas.SetColour(ErasingColour(/*blackInAuthoringView=*/true));

  const std::span<const PolygonRecord> polygons = ModelPolygons(model);
  const std::span<const CornerRecord> corners = ModelCorners(model);
  const auto vertexOf = [&](size_t corner) -> std::optional<WireVertex> {
    if (corner >= corners.size() || corners[corner].vertex >= vertices.size()) return std::nullopt;
    return vertices[corners[corner].vertex];
  };
  OutlinePen pen(canvas, projection);
  bool ownColourActive = false;
  size_t corner = 0;
  for (size_t p = 0; p < polygons.size(); ++p) {
    const PolygonRecord& polygon = polygons[p];
    if (polygon.cornerCount > 0) {
      const std::optional<WireVertex> start = vertexOf(corner);
      if (!start) return WireResult::Stopped;
      pen.MoveTo(*start);
      if (!erasing) {
        const bool own = polygon.flags.Has(PolygonFlag::OwnColour) ||
                         (polygon.flags.Has(PolygonFlag::FurtherContour) && ownColourActive);
        if (own) {
          canvas.SetColour(ObjectColour(polygon.colour));
          ownColourActive = true;
        } else if (ownColourActive) {
          canvas.SetColour(objectColour);
          ownColourActive = false;
        }
      }
      for (int c = 1; c < polygon.cornerCount; ++c) {
        const std::optional<WireVertex> next = vertexOf(corner + c);
        if (!next) return WireResult::Stopped;
        pen.LineTo(*next);
      }
      if (!polygon.flags.Has(PolygonFlag::OpenOutline)) pen.LineTo(*start);
      corner += polygon.cornerCount;
    }
    if (p % kPolygonsPerStopCheck == 0 && StopRequested()) return WireResult::Stopped;
  }
  return WireResult::Done;
}

bool WireframeViews::StopRequested() {
  const int64_t now = ReadCounter();
  const int64_t second = GetCounterFrequency().value_or(1000);
  if (now - lastAbortCheck_ < second) return false;
  lastAbortCheck_ = now;
  return PollAbortRequest();
}

void WireframeViews::DrawShapeControlNet(ViewCanvas& canvas, const ObjectRecord& record,
                                         const Matrix4& objectToView) {
  if (!record.splineShape) return;
  const std::optional<SplineShapeRecord> shape = ReadSplineShape(record.splineShape);
  if (!shape || !shape->flags.HasAll(ShapeFlag::ShowControlNet, ShapeFlag::DrivesModel)) return;
  const WireframeProjection projection = SetupWireframeProjection(objectToView);
  if (!ClassifyBox(projection, shape->minimum, shape->maximum).all.IsEmpty()) return;

  const std::span<const ControlPointRecord> points = ControlPoints(record.splineShape);
  if (points.size() != shape->controlPointCount) return;
  std::vector<WireVertex> projected(points.size());
  std::ranges::transform(points, projected.begin(), [&](const ControlPointRecord& point) {
    return ProjectWire(projection, point.position);
  });

  const CanvasUpdateScope update(canvas);
  canvas.SetColour(GetViewSettings().eraseDrawing ? ErasingColour(false) : kControlNetColour);
  const size_t n = shape->pointsPerRow;
  if (n == 0) return;
  const size_t rows = points.size() / n;
  OutlinePen pen(canvas, projection);
  // One line through the points first, first + step, ... count of them, closed back to the first.
  const auto drawLine = [&](size_t first, size_t step, size_t count, bool closed) {
    if (count == 0) return;
    pen.MoveTo(projected[closed ? first + (count - 1) * step : first]);
    for (size_t k = closed ? 0 : 1; k < count; ++k) pen.LineTo(projected[first + k * step]);
  };
  for (size_t r = 0; r < rows; ++r) drawLine(r * n, 1, n, shape->flags.Has(ShapeFlag::ClosedRows));
  if (rows == 0) return;
  for (size_t k = 0; k < n; ++k) drawLine(k, n, rows, shape->flags.Has(ShapeFlag::ClosedColumns));
}

PixelSize WireframeViews::TargetSize() const {
  const ViewRenderTarget& target = CurrentRenderTarget();
  return {target.width, target.height};
}

void WireframeViews::RenderAllViews() {
  if (redrawing_) return;
  const ScopedValue redrawing(redrawing_, true);
  const RenderType renderType = GetViewSettings().renderType;
  (void)CurrentRenderTarget().Render();
  SetRenderType(renderType);
}

void WireframeViews::BeginUpdate() { CurrentRenderTarget().BeginUpdateOnOutputs(); }
void WireframeViews::EndUpdate() { CurrentRenderTarget().EndUpdateOnOutputs(); }

void WireframeViews::SetDrawColour(SceneColour colour) {
  SetTargetDrawColour(Colour16::Widened(colour.red, colour.green, colour.blue));
}

void WireframeViews::TargetMoveTo(int x, int y) { loomcast::TargetMoveTo(x, y); }
void WireframeViews::TargetLineTo(int x, int y) { loomcast::TargetLineTo(x, y); }

}  // namespace loomcast
