/*
 * Renders what flat mirrors show, by drawing the scene from the current camera reflected in the
 * mirror's plane into the mirror's own picture. PrepareMirrorMaps drives a full-quality redraw: it
 * first gives the visible mirrors their starting pictures, then has RenderMirrorView render them
 * one after another. For one mirror, the faces found on its carriers yield both the plane and a
 * screen rectangle; the rectangle sizes the picture, clips the reflected view and ends up in the
 * material as its texture range. The render pass switches and object visibility are shared state,
 * changed just for the length of a render.
 */
#include "engine/render/environment/mirror_view.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/core/scope_guard.h"
#include "engine/image/bitmap.h"
#include "engine/image/image_handle.h"
#include "engine/render/environment/environment_maps.h"
#include "engine/render/environment/hidden_objects.h"
#include "engine/render/environment/picture_lines.h"
#include "engine/render/frame_control.h"
#include "engine/render/pipeline/clipper.h"
#include "engine/render/pipeline/object_renderer.h"
#include "engine/render/pipeline/projection.h"
#include "engine/render/render_to_picture.h"
#include "engine/render/status_line.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/normals/face_normal.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "engine/shading/nested_frame.h"
#include "engine/shading/render_passes.h"

namespace loomcast {
namespace {

/// The mirror's picture is this much larger than its faces on every side, in view pixels.
constexpr int32_t kMirrorMargin = 10;

// True when `mirror` is among the `count` slots from `first`. A range that runs past the end of
// `slots` is cut short there, so a polygon's slot numbers need no check by the caller.
bool LayersHold(std::span<const MaterialSlot> slots, size_t first, size_t count,
                MaterialId material) {
  for (size_t i = first; i < first + count && i < slots.size(); ++i) {
    if (slots[i] == material) return true;
  }
  return false;
}

/// Widens a rectangle of screen pixels (y up) by the edges that the clipper hands over.
class ScreenBounds final : public EdgeSink {
 public:
  void AddEdge(const ScreenCorner& current, const ScreenCorner& previous) override {
    for (const ScreenCorner* corner : {&current, &previous}) {
      // Screen corners are 16.16 fixed point, and the shift rounds down, also below zero: 0x18000
      // (1.5) gives 1 and -0x8000 (-0.5) gives -1.
      const int32_t x = corner->x >> 16;
      const int32_t y = corner->y >> 16;
      // The first corner has to seed the rectangle; widening from a default one would pull in a
      // point that no face touches.
      if (empty_) {
        rect_ = {x, y, x, y};
        empty_ = false;
      }
      rect_ = {std::min(rect_.left, x), std::min(rect_.firstLine, y), std::max(rect_.right, x),
               std::max(rect_.lastLine, y)};
    }
  }
  // Nothing is stored per edge, so no allocation can fail and the clipper never has to stop for
  // this sink.
  bool OutOfMemory() const override { return false; }

  // Null when no edge arrived, which is how a mirror wholly clipped away is told from one that
  // covers a single pixel.
  std::optional<LineRect> Rect() const {
    return empty_ ? std::nullopt : std::optional<LineRect>(rect_);
  }

 private:
  LineRect rect_;
  bool empty_ = true;
};

/// The screen rectangle (plain pixels, y up) of the mirror faces as the real view sees them,
/// clipped to the view.
std::optional<LineRect> MeasureMirror(const View& real, const std::vector<MirrorObject>& mirrors) {
  ScreenBounds bounds;
  for (const MirrorObject& mirror : mirrors) {
    const std::optional<ObjectRecord> record = ReadSceneObject(mirror.object);
    if (!record) continue;
    const ModelId model = record->Model();
    const MeshView mesh = ModelMesh(model);
    // Object to world to real view: measuring uses the unreflected camera, because the picture is
    // later looked up by where the faces stand on the real screen.
    const RenderMatrices matrices =
        MakeRenderMatrices(real.worldToView * GetWorldMatrix(mirror.object), ViewWindow(real),
                           real.projectionDistance);
    // PictureRect intersects the measured rectangle with `real.viewport`, so the corners must come
    // out in that rectangle's pixels; its left and first line are therefore given as the origin.
    const ClipSettings settings{.perspective = real.perspective,
                                .nearLimit = matrices.nearLimit,
                                .window = real.clipWindow,
                                .screen = FrameScreenMapping(real.viewport, real.lens, false),
                                .firstColumn = real.viewport.left,
                                .firstLine = real.viewport.firstLine};
    PolygonClipper clipper(settings, {}, bounds);
    for (const int face : mirror.faces) {
      const std::optional<int> first = GetPolygonFirstCorner(model, face);
      if (!first) continue;
      clipper.BeginPolygon();
      for (const CornerRecord& corner : PolygonCorners(model, face, *first)) {
        if (corner.vertex >= mesh.vertices.size()) continue;
        const Vec3 position =
            matrices.objectClip.TransformPoint(Vec3(mesh.vertices[corner.vertex]));
        clipper.AddCorner({.position = position}, false);
      }
      clipper.ClosePolygon(false);
    }
  }
  return bounds.Rect();
}

/// The plane of the first mirror face with a normal, in world space.
std::optional<MirrorPlane> PlaneOfMirror(const std::vector<MirrorObject>& mirrors) {
  // One plane serves the whole material, so the picture is right just for faces that lie in the
  // plane of the first usable one. Unreadable objects and faces without corners are passed over.
  for (const MirrorObject& mirror : mirrors) {
    const std::optional<ObjectRecord> record = ReadSceneObject(mirror.object);
    if (!record) continue;
    const ModelId model = record->Model();
    const Matrix4 world = GetWorldMatrix(mirror.object);
    const MeshView mesh = ModelMesh(model);
    for (const int face : mirror.faces) {
      const std::optional<int> first = GetPolygonFirstCorner(model, face);
      if (!first) continue;
      const std::span<const CornerRecord> corners = PolygonCorners(model, face, *first);
      if (corners.empty() || corners[0].vertex >= mesh.vertices.size()) continue;
      const Vec3d normal = FaceNormal(model, face, *first, world).As<double>();
      // Compares the squared length, so normals shorter than 1e-6 count as none. This also keeps
      // the division below away from zero.
      if (Dot(normal, normal) < 1e-12) continue;
      const Vec3 point = world.TransformPoint(Vec3(mesh.vertices[corners[0].vertex]));
      return MirrorPlane{point.As<double>(), normal / std::sqrt(Dot(normal, normal))};
    }
  }
  return std::nullopt;
}

/// The objects hidden from their own mirror's reflection: those that are all mirror, or, on the
/// plain path, that carry it at all. The others leave out the mirror's faces themselves.
std::vector<ObjectId> ObjectsToHide(const std::vector<MirrorObject>& mirrors, bool aBuffer) {
  std::vector<ObjectId> hidden;
  for (const MirrorObject& mirror : mirrors) {
    // A plain-path render cannot leave out single faces, so there a carrier with one mirror face
    // among many disappears whole from the reflection.
    if (mirror.wholeModel || !aBuffer) hidden.push_back(mirror.object);
  }
  return hidden;
}

/// `rect` widened by the margin on every side.
LineRect Widened(const LineRect& rect) {
  return {rect.left - kMirrorMargin, rect.firstLine - kMirrorMargin, rect.right + kMirrorMargin,
          rect.lastLine + kMirrorMargin};
}

// Rectangles that do not meet give an inverted result, for example columns 0 to 50 and 80 to 120
// give left 80, right 50. Callers have to test width and height before using it.
LineRect Intersection(const LineRect& a, const LineRect& b) {
  return {std::max(a.left, b.left), std::max(a.firstLine, b.firstLine), std::min(a.right, b.right),
          std::min(a.lastLine, b.lastLine)};
}

/// R widened by the margin and clipped to the viewport; empty when it misses the viewport.
std::optional<LineRect> PictureRect(const LineRect& mirror, const LineRect& viewport) {
  // Widening comes before clipping, so the margin stops at the viewport's edge: faces at columns 5
  // to 60 in a wide viewport starting at 0 become -5 to 70, then 0 to 70.
  const LineRect r = Intersection(Widened(mirror), viewport);
  if (r.Width() <= 0 || r.Height() <= 0) return std::nullopt;
  return r;
}

/// While only a region renders, the picture need not reach further than the region does, with
/// the margin; a part no larger than the two margins has nothing of the region to show.
std::optional<LineRect> RegionPart(const LineRect& rect, const View& real) {
  if (!real.regionClip) return rect;
  const LineRect r = Intersection(rect, Widened(real.renderRect));
  // Both rectangles already carry a margin. With a region from column 100 and a mirror ending at
  // 95, the overlap runs from 90 to 105: it is narrower than 20, and the mirror itself lies
  // outside the region.
  if (r.Width() <= 2 * kMirrorMargin || r.Height() <= 2 * kMirrorMargin) return std::nullopt;
  return r;
}

void WriteMirrorRect(MaterialId mirror, const LineRect& rect) {
  // The record is read afresh, so just the two windows change and whatever else was written to it
  // since the caller's copy is kept.
  std::optional<MaterialRecord> material = ReadMaterialRecord(mirror);
  if (!material) return;
  material->tileWindow = {0, 0, -1, -1};
  // The texture coordinates of the mirror's faces are their screen positions in this rectangle.
  material->textureRange = {rect.left, rect.firstLine, rect.right, rect.lastLine};
  (void)WriteMaterialRecord(mirror, *material);
}

}  // namespace

// Builds x' = x - 2(n·x)n + 2(n·p)n for column vectors; `plane.normal` must have length one. For
// the plane z = 3 with normal (0, 0, 1), the third row is (0, 0, -1, 6), which takes z = 5 to 1
// and leaves z = 3 in place.
Matrix4 ReflectionInPlane(const MirrorPlane& plane) {
  const Vec3d n = plane.normal;
  const double along = 2 * Dot(n, plane.point);
  const double c[3] = {n.x, n.y, n.z};
  Matrix4 reflection;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      reflection(row, column) =
          static_cast<float>((row == column ? 1 : 0) - 2 * c[row] * c[column]);
    }
    reflection(row, 3) = static_cast<float>(along * c[row]);
  }
  return reflection;
}

// The real camera with the world reflected first and then taken into view space; the order of the
// product matters. Projection and viewport stay as they are, so reflected points land on the same
// screen pixels as the mirror that shows them. A reflection also reverses the winding of faces.
View ReflectedView(const View& real, const MirrorPlane& plane) {
  View view = real;
  view.worldToView = real.worldToView * ReflectionInPlane(plane);
  // The plane is its own reflection, so it lies where the real view sees it.
  const Vec3d point = real.worldToView.TransformPoint(plane.point.As<float>()).As<double>();
  // The normal is found as the difference of two transformed points, which cancels the view's
  // translation.
  const Vec3d ahead =
      real.worldToView.TransformPoint((plane.point + plane.normal).As<float>()).As<double>();
  Vec3d normal = ahead - point;
  const double length = std::sqrt(Dot(normal, normal));
  if (length > 0) normal = normal / length;
  // Stored so that Dot(normal, x) + offset is zero on the plane: normal (0, 0, 1) through (0, 0,
  // 5) gives the offset -5.
  view.mirrorPlane = ViewPlane{normal, -Dot(normal, point)};
  return view;
}

// Lists the visible meshes that carry the mirror, with the polygon indices of its faces. Hidden
// objects are left out, so this has to run before a pass hides the carriers.
std::vector<MirrorObject> FindMirrorObjects(MaterialId mirror) {
  std::vector<MirrorObject> found;
  const std::optional<MaterialRecord> material = ReadMaterialRecord(mirror);
  if (!material) return found;
  const bool modelWide = material->flags.Has(MaterialFlag::ModelWide);
  for (const ObjectId object : ObjectsInUse()) {
    const std::optional<ObjectRecord> record = ReadSceneObject(object);
    if (!record || record->type != ObjectType::Mesh || !record->IsVisible()) continue;
    const MeshView mesh = ModelMesh(record->Model());
    // A model-wide material found in a single slot claims the whole model; otherwise each
    // polygon's own slots decide.
    const bool wholeModel = modelWide && LayersHold(mesh.slots, 0, mesh.slots.size(), mirror);
    MirrorObject entry{.object = object, .wholeModel = true};
    for (size_t p = 0; p < mesh.polygons.size(); ++p) {
      const PolygonRecord& polygon = mesh.polygons[p];
      // Skipped before the test, so a further contour is not listed as a face and cannot clear
      // `wholeModel` either.
      if (polygon.flags.Has(PolygonFlag::FurtherContour)) continue;
      if (wholeModel || LayersHold(mesh.slots, polygon.firstSlot, polygon.slotCount, mirror)) {
        entry.faces.push_back(static_cast<int>(p));
      } else {
        entry.wholeModel = false;
      }
    }
    if (!entry.faces.empty()) found.push_back(std::move(entry));
  }
  return found;
}

// Failed ends the caller's whole preparation, while NotShown lets it go on with the next mirror.
// The material's rectangle is written after a successful render, and also when the mirror is on
// screen but gets no new picture.
MirrorViewResult RenderMirrorView(MaterialId mirror) {
  const std::optional<MaterialRecord> material = ReadMaterialRecord(mirror);
  if (!material) return MirrorViewResult::Failed;
  const bool aBuffer = GetViewSettings().IsFullQuality();
  const View real = ViewOfCurrentCamera(aBuffer);
  const std::vector<MirrorObject> mirrors = FindMirrorObjects(mirror);
  const std::optional<MirrorPlane> plane = PlaneOfMirror(mirrors);
  const std::optional<LineRect> faces = MeasureMirror(real, mirrors);
  if (!plane || !faces) return MirrorViewResult::NotShown;
  const std::optional<LineRect> onScreen = PictureRect(*faces, real.viewport);
  if (!onScreen) return MirrorViewResult::NotShown;
  const std::optional<LineRect> rect = RegionPart(*onScreen, real);
  if (!rect) {
    // The faces are on screen though outside the rendered region, so their texture coordinates
    // still need a current rectangle.
    WriteMirrorRect(mirror, *onScreen);
    return MirrorViewResult::NotShown;
  }

  // The picture, the size of the rectangle.
  auto* picture = dynamic_cast<Bitmap*>(ResolveImageHandle(material->picture));
  const PixelSize size{rect->Width(), rect->Height()};
  // A picture handle that resolves to no bitmap, or a bitmap that cannot take the size, costs just
  // this mirror its reflection.
  if (!picture || !SizePictureForPass(*picture, size)) {
    WriteMirrorRect(mirror, *rect);
    return MirrorViewResult::NotShown;
  }

  NestedFrameRenderer* nested = InstalledNestedFrameRenderer();
  if (!nested) return MirrorViewResult::Failed;
  View reflected = ReflectedView(real, *plane);
  reflected.mirrorMaterial = mirror;
  const LineRect& viewport = real.viewport;
  reflected.regionClip = true;
  reflected.renderRect = *rect;
  // The window is given relative to the viewport's corner: with the viewport at column 100 and the
  // rectangle at 150, the left edge is 50.
  reflected.clipWindow = MakeClipWindowSlopes(
      rect->left - viewport.left, rect->firstLine - viewport.firstLine, rect->right - viewport.left,
      rect->lastLine - viewport.firstLine, viewport.Width(), viewport.Height());

  bool done;
  {
    RenderPasses& passes = GetRenderPasses();
    const ScopedValue mirrorActive(passes.mirrorRenderActive, true);
    const ScopedValue mirrorPass(passes.mirrorPass, true);
    const ScopedValue mode(passes.viewMode, ViewMode::PicturePass);
    // Declared last in the block, so the objects are shown again first and then the switches go
    // back, before the result is looked at.
    const HiddenObjects hidden(ObjectsToHide(mirrors, aBuffer));
    if (PassesRenderThroughDescriptor()) {
      done = RenderThroughDescriptor(*material, material->picture, size, reflected, aBuffer) ==
             PictureRenderStatus::Done;
    } else {
      // Paired with an environment sphere, the mirror lies over the sphere's picture; alone, over
      // black.
      Bitmap background;
      const std::optional<const Bitmap*> behind = StretchPictureBehind(*material, size, background);
      PictureLines lines(*picture, *rect, behind.value_or(nullptr));
      // An empty optional means that the background failed and nothing is rendered; an optional
      // holding null means there is no paired sphere, and the render goes ahead.
      done = behind && nested->RenderNestedFrame(reflected, aBuffer, lines) == RenderResult::Done;
    }
  }
  if (!done) return MirrorViewResult::Failed;
  WriteMirrorRect(mirror, *rect);
  return MirrorViewResult::Rendered;
}

// True also when there is nothing to do; false as soon as one mirror fails, leaving the later ones
// unrendered.
bool PrepareMirrorMaps() {
  const Flags<SceneRenderFlag> flags = RenderSettings().flags;
  if (!flags.HasAll(SceneRenderFlag::Materials, SceneRenderFlag::SceneReflections) ||
      !GetViewSettings().IsFullQuality()) {
    return true;
  }
  const ScopedStatusText status(kMirrorPassStatus);
  const ReflectiveMaterialCounts counts = PairAndCountReflectiveMaterials();
  // Leaves before the guards exist, so a scene without reflectors does not reach the wireframe
  // option.
  if (counts.spheres == 0 && counts.rendered == 0) return true;
  const ScopeGuard clearFlips(ClearReflectionFlips);
  // Stays false until the last mirror is done, so an early return reports a failure to the guard
  // below. It is captured by reference and must be declared before that guard.
  bool prepared = false;
  const ScopeGuard wireframeAfter(
      [&counts, &prepared] { WireframeAfterPreparation(counts, prepared); });
  std::vector<MaterialId> mirrors;
  for (int i = 0; i < MaterialCount(); ++i) {
    const MaterialId id(static_cast<uint16_t>(i));
    const std::optional<MaterialRecord> material = ReadMaterialRecord(id);
    if (material && material->mappingKind == MappingKind::FlatMirror &&
        TakesPartInReflections(*material)) {
      mirrors.push_back(id);
    }
  }
  // Each mirror on screen starts from this redraw's picture, which the others then show of it.
  const bool forced = RedoesEveryReflection(counts);
  // A loop of its own: all starting pictures must be ready before the first render, as a mirror
  // may show one that is rendered after it.
  for (const MaterialId id : mirrors) {
    std::vector<ObjectId> carriers;
    for (const MirrorObject& object : FindMirrorObjects(id)) carriers.push_back(object.object);
    const bool seen = IsReflectorVisible(id, carriers, PreparationPass::Coordinates);
    const std::optional<MaterialRecord> material = ReadMaterialRecord(id);
    if (material && seen) {
      (void)PrepareEnvironmentPictures(PreparationPass::Coordinates, forced, *material);
    }
  }
  // Visibility is not asked again here, since RenderMirrorView finds out for itself and answers
  // NotShown. The panorama-pass call has to come right before each render: it clears the flip
  // flags of the previous mirror and sets those of this one.
  for (const MaterialId id : mirrors) {
    const std::optional<MaterialRecord> material = ReadMaterialRecord(id);
    if (!material) continue;
    (void)PrepareEnvironmentPictures(PreparationPass::Panoramas, forced, *material);
    if (RenderMirrorView(id) == MirrorViewResult::Failed) return false;
  }
  prepared = true;
  return true;
}

}  // namespace loomcast
