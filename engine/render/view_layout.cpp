/*
 * Works out where the single view or the three views lie in the target and draws a redraw through
 * them. RenderAllViews turns one shared camera from view to view, limits drawing with
 * SetQuadrantClip, calls RenderFrame, and stores each view's matrices in ViewLayoutState, where
 * PickingWorldToView finds them later. The view number ties these together: it selects the
 * viewport, the stored matrices and the view that a region render draws. The order 3, 2, 1
 * matters, because each camera switch starts from the orientation that the one before it left.
 */
#include "engine/render/view_layout.h"

#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "engine/render/frame_control.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/camera/view_switching.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "engine/shading/render_passes.h"

namespace loomcast {
namespace {

/// The grey of the one-third zoom's frame.
constexpr Colour16 kZoomFrameColour{0xB332, 0xB332, 0xB332, 0};

Colour16 LineColourOnBackground() {
  const SceneColour c = GetContrastColourForBackground();
  return Colour16::Widened(c.red, c.green, c.blue);
}

// Uses the colour set last on the target, so callers set theirs first.
void DrawRectangle(int x0, int y0, int x1, int y1) {
  TargetMoveTo(x0, y0);
  TargetLineTo(x0, y1);
  TargetLineTo(x1, y1);
  TargetLineTo(x1, y0);
  TargetLineTo(x0, y0);
}

void DrawLine(int x0, int y0, int x1, int y1) {
  TargetMoveTo(x0, y0);
  TargetLineTo(x1, y1);
}

/// The frame around the three views and the lines between them.
void DrawLayoutFrame(const ViewLayout& layout) {
  SetTargetDrawColour(LineColourOnBackground());
  DrawRectangle(layout.left, layout.top, layout.right, layout.bottom);
  DrawRectangle(layout.left + 1, layout.top + 1, layout.right - 1, layout.bottom - 1);
  DrawLine(layout.midColumn - 1, layout.top, layout.midColumn - 1, layout.bottom);
  DrawLine(layout.midColumn, layout.top, layout.midColumn, layout.bottom);
  // With the three-view numbers the divider takes columns 414 and 415 and rows 239 to 241. The
  // viewports of QuadrantViewport stop short of these lines, so a change of thickness here needs a
  // matching change there.
  for (int y = layout.midRow - 1; y <= layout.midRow + 1; ++y) {
    DrawLine(layout.midColumn, y, layout.right - 1, y);
  }
}

/// An inset rectangle marking the middle third that the one-third zoom leaves.
void DrawZoomFrame(int x0, int y0, int x1, int y1) {
  SetTargetDrawColour(kZoomFrameColour);
  // Each side moves in by an eighth of the span. Integer division truncates towards zero, so both
  // sides move equally: 415 to 606 spans 191, an eighth is 23, and the frame runs from 438 to 583.
  const int left = x0 + (x1 - x0) / 8;
  const int right = x1 + (x0 - x1) / 8;
  const int top = y0 + (y1 - y0) / 8;
  const int bottom = y1 + (y0 - y1) / 8;
  DrawRectangle(left, top, right, bottom);
}

Viewport TargetViewport(int widthExtra) {
  const ViewRenderTarget& target = CurrentRenderTarget();
  return {0, 0, target.width - 1 + widthExtra, target.height - 1};
}

/// Keeps the camera of a view for picking in it. Taken from the camera itself: after a frame the
/// drawing matrix may be a selected object's.
void KeepViewMatrices(int number) {
  const Matrix4 worldToView = GetViewMatrix();
  // The number is not checked here, so it must be 1 to 3.
  GetViewLayoutState().viewMatrices[number - 1] = {worldToView, worldToView.GetInverse()};
}

/// Turns the camera from one editing view to the next and draws it, unless a region render is
/// for another view.
void RenderOneOfThree(OrthoView from, OrthoView to, int number) {
  ViewLayoutState& state = GetViewLayoutState();
  SetQuadrantClip(number);
  (void)SwitchOrthoView(from, to);
  KeepViewMatrices(number);
  // The camera has been turned and its matrices kept by now, even for a view that is not drawn. A
  // region render for view 2 thus still leaves the camera where the next switch expects it, and
  // fresh matrices for picking.
  if (state.regionViewNumber == number || !IsRegionRender()) {
    UpdateCameraMatrices();
    state.currentViewNumber = number;
    (void)RenderFrame();
  }
}

}  // namespace

ViewLayoutState& GetViewLayoutState() {
  static ViewLayoutState state;
  return state;
}

Matrix4 PickingWorldToView() {
  const ViewLayoutState& state = GetViewLayoutState();
  const int index = state.currentViewNumber - 1;
  // The range test comes before the array access, as the view number can be set from outside. In
  // the single view the stored matrices are passed over, since they date from an earlier
  // three-view redraw.
  if (GetViewSettings().threeViewLayout && index >= 0 && index < 3 && state.viewMatrices[index]) {
    return state.viewMatrices[index]->worldToView;
  }
  return GetViewMatrix();
}

ViewLayout ComputeViewLayout() {
  ViewLayout layout = GetViewSettings().threeViewLayout ? ViewLayout{31, 96, 607, 384, 0, 0}
                                                        : ViewLayout{0, 80, 639, 400, 0, 0};
  layout.midRow = (layout.bottom - layout.top) / 2 + layout.top;
  // Two thirds of the width, counted from the left edge: (607 - 31) * 2 / 3 + 31 = 415. The middle
  // row is (384 - 96) / 2 + 96 = 240.
  layout.midColumn = static_cast<int>(static_cast<unsigned>(layout.right - layout.left) * 2u / 3u +
                                      static_cast<unsigned>(layout.left));
  return layout;
}

std::optional<Viewport> QuadrantViewport(int viewNumber) {
  const ViewLayout l = ComputeViewLayout();
  // The margins keep each view off the frame and divider lines. View 1 becomes 33, 98 to 413, 382,
  // view 2 starts at 416, 242, and view 3 ends at 605, 238.
  switch (viewNumber) {
    case 1:
      return Viewport{l.left + 2, l.top + 2, l.midColumn - 2, l.bottom - 2};
    case 2:
      return Viewport{l.midColumn + 1, l.midRow + 2, l.right - 2, l.bottom - 2};
    case 3:
      return Viewport{l.midColumn + 1, l.top + 2, l.right - 2, l.midRow - 2};
    default:
      return std::nullopt;
  }
}

void SetQuadrantClip(int viewNumber) {
  if (const std::optional<Viewport> viewport = QuadrantViewport(viewNumber)) {
    SetViewportRect(*viewport);
  }
}

PixelRect RegionRenderedPart(const PixelRect& region, PixelSize size) {
  if (!GetViewSettings().threeViewLayout) return region;
  const std::optional<Viewport> view = QuadrantViewport(GetViewLayoutState().regionViewNumber);
  if (!view || size.IsEmpty()) return {};
  // In lines, y up, as the views lie in the target.
  const int h = size.height;
  const LineRect share =
      ShareOfViewport({view->x0, view->y0, view->x1, view->y1},
                      {region.left, h - region.bottom, region.right - 1, h - region.top - 1},
                      size.width, size.height);
  return {share.left, h - 1 - share.lastLine, share.right + 1, h - share.firstLine};
}

void RenderAllViews() {
  ViewLayoutState& state = GetViewLayoutState();
  const int rememberedView = state.currentViewNumber;
  const Viewport rememberedViewport = GetViewportRect();
  SetViewportRect(TargetViewport(0));
  ViewLayout layout = ComputeViewLayout();
  state.currentViewNumber = 1;
  const bool threeViews = GetViewSettings().threeViewLayout;

  if (!threeViews) {
    (void)RenderFrame();
  } else {
    ViewThroughSpotlightIfNeeded();
    Background& background = RenderSettings().background;
    const BackgroundKind rememberedKind = background.kind;
    const bool region = IsRegionRender();
    // A picture background shows in view 1 only, in a region too.
    if (background.kind == BackgroundKind::Picture) background.kind = BackgroundKind::Colour;
    if (!region) {
      SetViewportRect(TargetViewport(1));
      ClearTargetToBackground();
      GetRenderPasses().viewMode = ViewMode::AuthoringViews;
      layout = ComputeViewLayout();
      DrawLayoutFrame(layout);
    }
    const Matrix4 rememberedMatrix = CurrentDrawingMatrix();

    RenderOneOfThree(OrthoView::Front, OrthoView::Side, 3);
    RenderOneOfThree(OrthoView::Side, OrthoView::Top, 2);
    background.kind = rememberedKind;
    SetQuadrantClip(1);
    (void)SwitchOrthoView(OrthoView::Top, OrthoView::Front);
    if (region) {
      // View 1's viewport was set just above for the camera switch, so a region render goes back
      // to that of its own view.
      SetQuadrantClip(
          state.regionViewNumber == 1 || state.regionViewNumber == 3 ? state.regionViewNumber : 2);
    }
    UpdateCameraMatrices();
    KeepViewMatrices(1);
    state.currentViewNumber = 1;
    if (state.regionViewNumber == 1 || !region) (void)RenderFrame();

    if (GetViewState().oneThirdZoom) {
      if (region) {
        const ViewRenderTarget& target = CurrentRenderTarget();
        DrawZoomFrame(0, 0, target.width, target.height - 1);
      } else {
        // The zoom frame goes over view 2, the small view with the greater y.
        DrawZoomFrame(layout.midColumn, layout.midRow + 1, layout.right - 1, layout.bottom);
      }
    }
    SetDrawingMatrix(rememberedMatrix);
    background.kind = rememberedKind;
  }

  // Tested before the render type is reset below, or the cone would be drawn after shaded redraws
  // too.
  if (GetViewSettings().renderType == RenderType::Wireframe) DrawSpotlightCone();
  WireframeRenderer* wireframe = InstalledWireframeRenderer();
  if (wireframe && !EngineStopFlag::IsRaised()) wireframe->ViewsDrawn();
  // Every redraw ends in wireframe.
  SetRenderType(RenderType::Wireframe);

  if (threeViews) {
    state.currentViewNumber = rememberedView;
    // Put back a viewport that lies within one side of the divider.
    if (rememberedViewport.x0 >= layout.midColumn - 5 ||
        rememberedViewport.x1 <= layout.midColumn + 5) {
      SetViewportRect(rememberedViewport);
    }
    // Comes last, so for a remembered view of 1 to 3 its own viewport replaces the one just put
    // back.
    SetQuadrantClip(rememberedView);
  }
}

}  // namespace loomcast
