// How a `Device3D` paints.
#include "engine/core/scope_guard.h"
#include "engine/device/device_3d.h"
#include "engine/device/host_device_services.h"
#include "engine/device/object_look.h"
#include "engine/image/bitmap.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/selection/selection_set.h"
#include "engine/scene/settings/background.h"
#include "engine/scene/settings/view_settings.h"

namespace loomcast {
namespace {

/// Repainted rectangles reach this far beyond a screen box, for the pixels that rounding lost.
constexpr int kRedrawMargin = 1;

std::optional<PixelRect> ToRect(const std::optional<WindowArea>& area) {
  if (!area) return std::nullopt;
  return PixelRect{area->left, area->top, area->right, area->bottom};
}

}  // namespace

DeviceStatus Device3D::PaintRect(const PixelRect& rect) { return PaintWindow(rect); }

DeviceStatus Device3D::PaintClientArea() { return PaintWindow(std::nullopt); }

DeviceStatus Device3D::PaintToTarget(DeviceContextHandle context) {
  // Without a clip area the update is empty, and the whole client area is painted.
  return PaintWindow(ToRect(GetClipArea(context)));
}

// The first half of a pair: call it before the selection changes and `RedrawChanged` afterwards.
// With no selection on screen it stores an empty rectangle, which later leads to a full repaint.
void Device3D::FetchRedrawRect() {
  changedRect_ = Authoring().SelectionScreenRect(kRedrawMargin).value_or(PixelRect());
}

DeviceStatus Device3D::RedrawChanged() {
  const std::optional<PixelRect> now = Authoring().SelectionScreenRect(kRedrawMargin);
  // A changed light can alter objects far outside its own box, so a selected light needs the whole
  // window, as do script paths that are shown. The same goes when either the old or the new box is
  // missing.
  if (!now || changedRect_.IsEmpty() || Selection().FilteredCount(IsLight) > 0 ||
      AreScriptPathsShown()) {
    return PaintClientArea();
  }
  // The old place has to be cleaned and the new one drawn. A box that moved from x 10 to 50 to x
  // 40 to 90 repaints x 10 to 90.
  return PaintRect(now->Union(changedRect_));
}

DeviceStatus Device3D::PaintWindow(const std::optional<PixelRect>& update) {
  const std::optional<PixelRect> client = window_ ? ToRect(GetClientArea(window_)) : std::nullopt;
  if (!client) return DeviceStatus::NoTarget;
  painted_ = true;

  FrameArea area{*client};
  // `partial` stays unset for a device that cannot paint a part, and for an update equal to the
  // client area, so both take the path of a full frame.
  if (HasFeature(DeviceFeature::PartialPaint) && update && update != client) {
    area.partial = update->Intersection(*client);
  }
  // A paused device or an area without pixels is no error: it returns `Done` before `BeginPaint`
  // is reached.
  if (!enabled_ || area.partial.value_or(*client).IsEmpty()) return DeviceStatus::Done;
  return Paint(area);
}

DeviceStatus Device3D::RenderRect(const PixelRect& rect) {
  // The rectangle becomes the frame's whole client area, not a part of a larger one.
  return bitmap_ && !rect.IsEmpty() ? Paint({rect}) : DeviceStatus::NoTarget;
}

DeviceStatus Device3D::RenderToBitmap() {
  const bool rendered = RenderRect(bitmapSurfaceSize_.ToRect()) == DeviceStatus::Done;
  // `bitmap_` is not null here, because `RenderRect` returns `Done` only with a bitmap attached.
  // The pixels are copied only after a complete frame.
  return rendered && bitmap_->LoadFromDibBits(BitmapSurfacePixels(), bitmapSurfaceSize_,
                                              DepthPixelFormat(32))
             ? DeviceStatus::Done
             : DeviceStatus::Failed;
}

DeviceStatus Device3D::Paint(const FrameArea& area) {
  if (!BeginPaint()) return DeviceStatus::Failed;
  const ScopeGuard present([&] { Present(); });
  // Set before anything is drawn, since the visibility tests and the guides read it.
  area_ = area;

  // The view takes the window's size for the length of the frame.
  const Viewport view = GetViewportRect();
  const Viewport window = Viewport::OfSize(area.client.Width(), area.client.Height());
  const bool resizesView =
      window_ && (view.Width() != window.Width() || view.Height() != window.Height());
  if (resizesView) SetViewportRect(window);
  // Registered before `SetupViewport`, so the scene's own view size comes back when that step
  // fails too.
  const ScopeGuard restoreView([&] {
    if (resizesView) SetViewportRect(view);
  });

  SetupRenderState();
  if (!SetupViewport(area)) return DeviceStatus::Failed;
  RenderFrame();
  if (HasGuides()) DrawGuides();
  return DeviceStatus::Done;
}

void Device3D::RenderFrame() {
  // Covers both returns below. The guides are drawn by `Paint` after this function, hence after
  // `EndFrame`.
  const ScopeGuard endFrame([&] { EndFrame(); });
  SetBlending(false);
  ClearBackground();
  SetupLights();

  // Opaque objects first, so that there is something for the others to blend with.
  bool anyWaits = false;
  for (const ObjectId object : ObjectsInUse()) {
    const ObjectRecord& record = GetSceneObject(object);
    if (IsDrawnMesh(object)) {
      if (WaitsForBlending(record)) {
        anyWaits = true;
        continue;
      }
      DrawMesh(object);
    }
    if (record.type == ObjectType::Mesh || record.type == ObjectType::Group) DrawObjectPath(object);
  }
  // The second pass exists only if some object waits. With two-pass transparency off nothing does,
  // and each visible mesh is drawn once.
  if (!anyWaits) return;

  // Then everything that is at all transparent, even if it was drawn already.
  SetBlending(true);
  for (const ObjectId object : ObjectsInUse()) {
    if (GetSceneObject(object).colour.transparency != 0 && IsDrawnMesh(object)) DrawMesh(object);
  }
  SetBlending(false);
}

bool Device3D::IsDrawnMesh(ObjectId object) const {
  const ObjectRecord& record = GetSceneObject(object);
  if (record.type != ObjectType::Mesh || !record.IsVisible()) return false;
  // Only a partial frame asks for the object's box on the screen. An object for which there is no
  // box is drawn, so a missing answer costs time and not a hole in the picture.
  const auto rect = area_.partial ? Authoring().ObjectScreenRect(object, 0) : std::nullopt;
  return !rect || IsPaintedOver(*rect);
}

bool Device3D::IsPaintedOver(const PixelRect& rect) const {
  return !rect.Intersection(area_.partial.value_or(area_.client)).IsEmpty();
}

// A textured object up to `kMostTransparentTexture` does not wait: it is drawn in the first pass,
// and once more with blending if another object waits. Above that limit the materials need not be
// looked at, as the first half of the last test decides.
bool Device3D::WaitsForBlending(const ObjectRecord& object) const {
  const int transparency = object.colour.transparency;
  return options_.twoPassTransparency && transparency != 0 &&
         !object.flags.Has(ObjectFlag::Unlit) &&
         (transparency > kMostTransparentTexture || !SummariseMaterials(object, options_).textured);
}

void Device3D::DrawMesh(ObjectId object) {
  const DeviceMesh* mesh = meshes_.At(object.Index());
  // Painting does not build a mesh that is absent; it only renews one whose model has changed
  // since.
  if (!mesh) return;
  if (mesh->geometryVersion != GetModel(GetSceneObject(object).Model()).geometryVersion) {
    if (BuildMeshObject(object) != DeviceStatus::Done) return;
    // The rebuild put a new mesh in the slot, so the earlier pointer must not be used any more.
    mesh = meshes_.At(object.Index());
  }
  if (!mesh->parts.empty()) DrawObject(object, *mesh);
}

void Device3D::DrawObjectPath(ObjectId object) {
  const ObjectRecord& record = GetSceneObject(object);
  const ObjectPathRecord* path = StoredPath(object);
  if (!path || !record.flags.Has(ObjectFlag::HasMotionPath) || !GetViewSettings().motionPathsShown)
    return;
  DrawPolyline3D(*path, Pixel::FromRgb(record.colour.red, record.colour.green, record.colour.blue),
                 false);
}

void Device3D::DrawGuides() {
  if (HasFeature(DeviceFeature::FrameGuides)) {
    const auto fill = [&](std::span<const PixelRect> rects, Pixel colour) {
      for (const PixelRect& rect : rects) {
        if (IsPaintedOver(rect)) DrawRectangles(rect, colour);
      }
    };
    // Laid out for the whole client area even in a partial frame, so that the repainted pieces
    // meet the old ones. The mask is filled before the outline, because later rectangles cover
    // earlier ones.
    const FrameGuides guides = LayOutFrameGuides(area_.client);
    fill(guides.mask, guideOptions_.maskColour);
    fill(guides.outline, guideOptions_.outlineColour);
  }
  if (HasFeature(DeviceFeature::Grid) && guideOptions_.gridOn) {
    const SceneColour colour = GetContrastColourForBackground();
    DrawPoints(LayOutGrid(area_.client, guideOptions_.gridStep),
               Pixel::FromRgb(colour.red, colour.green, colour.blue));
  }
}

}  // namespace loomcast
