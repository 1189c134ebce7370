/*
 * Turns the viewport, the frame settings and the current camera's lens into a window on the plane
 * at the target distance, plus the pixels per unit on each axis. UpdateProjection stores these in
 * the shared ViewState, where the mapping functions read them, so it has to run after its inputs
 * change. Points go from view space through the perspective to the window and then to pixels;
 * UnprojectScreenPoint goes the other way.
 */
#include "engine/scene/camera/projection.h"

#include <cmath>

#include "engine/image/fit.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/hooks.h"

namespace loomcast {
namespace {

/// Half the window's width and height, for a frame that is `halfFrame` wide each way at the target.
Vec2d WindowHalfSize(const ViewState& view, double halfFrame) {
  const double referenceWidth = kReferenceViewport.Width();
  const double referenceHeight = kReferenceViewport.Height();
  const double width = view.viewport.Width();
  const double height = view.viewport.Height();
  const double viewShape = width * view.pixelAspect / height;
  const auto ofWidth = [&](double x) { return Vec2d{x, x / viewShape}; };
  const auto ofHeight = [&](double y) { return Vec2d{y * viewShape, y}; };

  if (view.referenceFrameMode) {
    const double limit = halfFrame * referenceHeight / (view.outputPixelAspect * referenceWidth);
    // Takes the full width unless the height would pass the limit. In a square viewport with both
    // pixel aspects 1, a half width of 100 would need a half height of 100 against a limit of 75,
    // so the window becomes 75 each way.
    return ofWidth(halfFrame).y <= limit ? ofWidth(halfFrame) : ofHeight(limit);
  }

  const double unitsPerPixel = halfFrame / referenceWidth;
  switch (view.frameSizeMode) {
    case FrameSizeMode::Fit:
      // Cross-multiplied test of whether the frame is narrower in shape than the viewport. A 4 by
      // 3 frame in 1000 by 500 pixels gives 3000 > 2000, so the height decides and the sides show
      // more than the frame.
      return view.frameHeight * width > view.frameWidth * height
                 ? ofHeight(halfFrame * view.frameHeight / view.frameWidth)
                 : ofWidth(halfFrame);
    case FrameSizeMode::Zoomed:
      return Vec2d{width - 1, height - 1} * (unitsPerPixel / view.zoom);
    case FrameSizeMode::Whole:
      return Vec2d{1.0 * view.frameWidth, 1.0 * view.frameHeight} * unitsPerPixel;
  }
  // Reached only with a mode outside the enum. The zero height then makes PixelsPerUnit return
  // 1e10 for yScale.
  return {view.window.xMax, 0};
}

double PixelsPerUnit(int pixels, double extent) { return extent == 0 ? 1e10 : pixels / extent; }

/// The largest rectangle of the frame's shape in the middle of the viewport.
PixelRect FitFrame(const ViewState& view) {
  // FitRectangle gets its rectangles with top as the larger y; swapping the two afterwards makes
  // top the lower y.
  const PixelRect upwards =
      FitRectangle({0, view.frameHeight, view.frameWidth, 0}, 1,
                   {0, view.viewport.Height(), view.viewport.Width(), 0}, 1, FitMode::Letterbox)
          .destination;
  return {upwards.left, upwards.bottom, upwards.right, upwards.top};
}

Vec2d WindowToScreen(double x, double y) {
  const ViewState& view = GetViewState();
  return {(x - view.window.xMin) * view.xScale + view.viewport.x0,
          (y - view.window.yMin) * view.yScale + view.viewport.y0};
}

}  // namespace

Viewport GetViewportRect() { return GetViewState().viewport; }

void SetViewportRect(const Viewport& viewport) {
  if (viewport.x0 >= viewport.x1 || viewport.y0 >= viewport.y1) return;
  const bool changed = GetViewState().viewport != viewport;
  GetViewState().viewport = viewport;
  // Runs even for an unchanged viewport, so setting the same one again applies frame settings
  // assigned since.
  UpdateProjection();
  if (changed) Authoring().SetViewportSize(viewport.Width(), viewport.Height());
}

void UpdateProjection() {
  const double lens = GetCameraLens();
  if (lens == 0) return;
  ViewState& view = GetViewState();
  // 1 / (6 * lens) is the tangent of half the frame's angle of view: lens 0.5 at distance 300
  // gives a half width of 100.
  const Vec2d half = WindowHalfSize(view, view.targetDistance / (6 * lens));
  view.window = {-half.x, half.x, -half.y, half.y};
  view.xScale = PixelsPerUnit(view.viewport.Width(), view.window.Width());
  view.yScale = PixelsPerUnit(view.viewport.Height(), view.window.Height());
}

ProjectionWindow GetProjectionWindow() { return GetViewState().window; }

double CameraTargetDistance() { return GetViewState().targetDistance; }

double GetViewZoom() { return GetViewState().zoom; }

void SetViewZoom(double zoom) {
  if (zoom < 0) return;
  GetViewState().zoom = zoom;
  UpdateProjection();
}

void SetOneThirdZoom(bool on) {
  // Without this test a repeated call would scale the zoom by three again.
  if (on == GetViewState().oneThirdZoom) return;
  GetViewState().oneThirdZoom = on;
  SetViewZoom(on ? GetViewZoom() / 3 : GetViewZoom() * 3);
}

void SetOneThirdZoomAndRedraw(bool on) {
  SetOneThirdZoom(on);
  if (GetViewState().autoRedraw) Views().RenderAllViews();
}

PixelSize GetFrameSize() {
  const ViewState& view = GetViewState();
  switch (view.frameSizeMode) {
    case FrameSizeMode::Zoomed:
      return {RoundToIntOr8000(view.frameWidth * view.zoom),
              RoundToIntOr8000(view.frameHeight * view.zoom)};
    case FrameSizeMode::Whole:
      return {view.viewport.Width(), view.viewport.Height()};
    case FrameSizeMode::Fit:
      break;
  }
  const PixelRect frame = FitFrame(view);
  return {frame.Width(), frame.Height()};
}

PixelRect GetFrameRect() {
  const ViewState& view = GetViewState();
  if (view.frameSizeMode == FrameSizeMode::Fit) {
    const PixelRect frame = FitFrame(view);
    // WindowHalfSize ignores the zoom in this mode, so the frame is cut down here: 0 to 640
    // becomes 213 to 427.
    const int dx = view.oneThirdZoom ? frame.Width() / 3 : 0;
    const int dy = view.oneThirdZoom ? frame.Height() / 3 : 0;
    return {frame.left + dx, frame.top + dy, frame.right - dx, frame.bottom - dy};
  }
  const PixelSize frame = GetFrameSize();
  const int width = view.viewport.Width();
  const int height = view.viewport.Height();
  return {(width - frame.width) / 2, (height - frame.height) / 2, (width + frame.width) / 2,
          (height + frame.height) / 2};
}

FrameCorners MapViewCornersToWorld() {
  const PixelRect frame = GetFrameRect();
  return {ViewToWorld(UnprojectScreenPoint(frame.left, frame.top, 0)),
          ViewToWorld(UnprojectScreenPoint(frame.right, frame.bottom, 0))};
}

Vec3 ProjectPerspective(Vec3 view) {
  if (!GetViewState().perspective) return view;
  // A point at twice the target distance is halved towards the axis. Testing z first avoids a
  // division by zero and the mirrored image that a negative z would give.
  const double factor = view.z > 0 ? CameraTargetDistance() / view.z : 1e6;
  return MakeVec3(view.x * factor, view.y * factor, view.z);
}

ScreenPixel MapProjectedToScreen(double x, double y) {
  const Vec2d screen = WindowToScreen(x, y);
  const int16_t row = ToShortOr8000(screen.y + 0.5);
  // A row out of range also marks x, so IsValid can look at x alone.
  return {row == kOffScreen ? kOffScreen : ToShortOr8000(screen.x + 0.5), row};
}

Vec2 MapProjectedToScreenFloat(double x, double y) { return WindowToScreen(x, y).As<float>(); }

ScreenPixel ProjectViewPointToScreen(Vec3 view) {
  const Vec3 projected = ProjectPerspective(view);
  return MapProjectedToScreen(projected.x, projected.y);
}

Vec2 ProjectViewPointToScreenFloat(Vec3 view) {
  const Vec3 projected = ProjectPerspective(view);
  return MapProjectedToScreenFloat(projected.x, projected.y);
}

ScreenPixel ProjectWorldPointToScreen(Vec3 point) {
  return ProjectViewPointToScreen(CurrentDrawingMatrix().TransformPoint(point));
}

Vec2 ProjectWorldPointToScreenFloat(Vec3 point) {
  return ProjectViewPointToScreenFloat(CurrentDrawingMatrix().TransformPoint(point));
}

Vec3 UnprojectScreenPoint(double x, double y, double depth) {
  const ViewState& view = GetViewState();
  const double z = depth / view.yScale + view.targetDistance;
  const double distance = std::abs(view.targetDistance) < 1e-6 ? 1e-6 : view.targetDistance;
  // Undoes the factor of ProjectPerspective: at distance 300, a depth of 10 pixels with a yScale
  // of 2 gives z 305 and a factor of 305/300.
  const double factor = view.perspective ? z / distance : 1;
  return MakeVec3(((x - view.viewport.x0) / view.xScale + view.window.xMin) * factor,
                  ((y - view.viewport.y0) / view.yScale + view.window.yMin) * factor, z);
}

}  // namespace loomcast
