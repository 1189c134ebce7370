#include "engine/authoring/wireframe/wireframe_views.h"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/authoring/icons/icon_drawing.h"
#include "engine/authoring/wireframe/target_canvas.h"
#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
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
    const LineRect& region = GetClipWindow().rect;
    area.IntersectWith({region.left, region.firstLine, region.right + 1, region.lastLine + 1});
  }
  return area;
}

/// A pen that draws between screen points and lifts at a point without a screen position, so that
/// no line leads to or from one.
class OutlinePen {
 public:
  explicit OutlinePen(ViewCanvas& canvas) : canvas_(canvas) {}

  void MoveTo(const ProjectedVertex& point) {
    down_ = point.HasScreenPosition();
    if (down_) canvas_.MoveTo(point.screenX, point.screenY);
  }
  void LineTo(const ProjectedVertex& point) {
    if (!point.HasScreenPosition()) {
      down_ = false;
    } else if (down_) {
      canvas_.LineTo(point.screenX, point.screenY);
    } else {
      MoveTo(point);
    }
  }

 private:
  ViewCanvas& canvas_;
  bool down_ = false;
};

/// The eight corners of a box: 0-3 around the low z face, 4-7 around the high one.
std::array<ProjectedVertex, 8> BoxCorners(Vec3 low, Vec3 high) {
  std::array<ProjectedVertex, 8> corners;
  for (int i = 0; i < 8; ++i) {
    const bool highX = i % 4 == 1 || i % 4 == 2;
    const bool highY = i % 4 >= 2;
    corners[i].position =
        MakeVec3(highX ? high.x : low.x, highY ? high.y : low.y, i >= 4 ? high.z : low.z);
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
  for (ProjectedVertex corner : BoxCorners(low, high)) {
    const Outcodes code = projection.Project(corner, ProjectMode::Test);
    codes.all = codes.all & code;
    codes.any |= code;
  }
  return codes;
}

/// The twelve edges of the box, in sixteen steps.
void DrawBoxEdges(ViewCanvas& canvas, const WireframeProjection& projection, Vec3 low, Vec3 high) {
  std::array<ProjectedVertex, 8> corners = BoxCorners(low, high);
  for (ProjectedVertex& corner : corners) (void)projection.Project(corner, ProjectMode::Project);
  OutlinePen pen(canvas);
  pen.MoveTo(corners[0]);
  for (int i : {1, 2, 3, 0, 4, 5, 6, 7, 4}) pen.LineTo(corners[i]);
  for (int i : {1, 2, 3}) {
    pen.MoveTo(corners[i]);
    pen.LineTo(corners[i + 4]);
  }
}

/// Every vertex of the model on the screen, or marked as having no screen position.
std::vector<ProjectedVertex> ProjectModelVertices(const WireframeProjection& projection,
                                                  ModelId model) {
  const std::span<const VertexRecord> vertices = ModelVertices(model);
  std::vector<ProjectedVertex> projected(vertices.size());
  for (size_t i = 0; i < vertices.size(); ++i) {
    projected[i].position = vertices[i];
    (void)projection.Project(projected[i], ProjectMode::Project);
  }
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
  return DrawModelEdges(canvas, model, ProjectModelVertices(projection, model));
}

WireResult WireframeViews::DrawModelEdges(ViewCanvas& canvas, ModelId model,
                                          std::span<const ProjectedVertex> vertices) {
  // Polygons of their own colour are followed by the object's, the colour that is set now.
  const Colour16 objectColour = canvas.Colour();
  const bool erasing = GetViewSettings().eraseDrawing;
  if (erasing) canvas.SetColour(ErasingColour(/*blackInAuthoringView=*/true));

  const std::span<const PolygonRecord> polygons = ModelPolygons(model);
  const std::span<const CornerRecord> corners = ModelCorners(model);
  const auto vertexOf = [&](size_t corner) -> std::optional<ProjectedVertex> {
    if (corner >= corners.size() || corners[corner].vertex >= vertices.size()) return std::nullopt;
    return vertices[corners[corner].vertex];
  };
  OutlinePen pen(canvas);
  bool ownColourActive = false;
  size_t corner = 0;
  for (size_t p = 0; p < polygons.size(); ++p) {
    const PolygonRecord& polygon = polygons[p];
    if (polygon.cornerCount > 0) {
      const std::optional<ProjectedVertex> start = vertexOf(corner);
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
        const std::optional<ProjectedVertex> next = vertexOf(corner + c);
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
  std::vector<ProjectedVertex> projected(points.size());
  for (size_t j = 0; j < points.size(); ++j) {
    projected[j].position = points[j].position;
    (void)projection.Project(projected[j], ProjectMode::Project);
  }

  const CanvasUpdateScope update(canvas);
  canvas.SetColour(GetViewSettings().eraseDrawing ? ErasingColour(false) : kControlNetColour);
  const size_t n = shape->pointsPerRow;
  if (n == 0) return;
  const size_t rows = points.size() / n;
  OutlinePen pen(canvas);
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
