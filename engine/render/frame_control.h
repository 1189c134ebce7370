// One software frame: the guard against re-entry, the choice between the wireframe drawing and the
// shaded scan-line frame, and the set-up that the line loop needs (the render rectangle, the screen
// mapping, the lines of every visible hierarchy and the per-line buckets in which hierarchies wait
// for the scan to reach them).
//
// A shaded frame renders from a `View`: `RenderFrame` takes it from the current camera once, at the
// top; nested frames (mirrors, environment faces) pass their own. Nothing of the scene, the camera
// or the viewport is changed by a frame.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/core/matrix.h"
#include "engine/scene/geometry/geometry_records.h"
#include "engine/scene/ids.h"
#include "engine/shading/frame_state.h"

namespace loomcast {

/// Draws the scene in wireframe for render type 0. The authoring views install one; without it a
/// wireframe frame only clears to the background.
class WireframeRenderer {
 public:
  virtual ~WireframeRenderer() = default;
  /// Into the current target, inside the current viewport.
  virtual void DrawScene() = 0;
  /// After every view of a redraw, unless the stop flag is raised: what is drawn over the views.
  virtual void ViewsDrawn() {}
};
WireframeRenderer* InstalledWireframeRenderer();
void SetWireframeRenderer(WireframeRenderer* renderer);

/// The frame of the current camera in the current render type, into the current target or into a
/// picture pass. Milliseconds that it took; 0 while another frame is in progress. A frame that did
/// not finish raises the stop flag.
int RenderFrame(PicturePass* picture = nullptr);

/// What the last frame of `RenderFrame` gave: the scan-line frame's result (`Done` for wireframe)
/// and its time.
struct FrameReport {
  RenderResult result = RenderResult::Done;
  int milliseconds = 0;
};
FrameReport LastFrameReport();

/// Frees the memory that frames keep for the next frame. The engine's reset calls it.
void ReleaseFrameMemory();

/// The view of the current camera, viewport and projection, with the screen mapping of a frame of
/// the given kind.
View ViewOfCurrentCamera(bool aBuffer);

/// In the three-view layout a region of the target stands for the same share of the view that
/// renders it: every pixel of `viewport` that the region's fractions of the target touch, so that
/// the clipper, cutting at the edges of those pixels, renders each as in the whole view. Lines y
/// up.
LineRect ShareOfViewport(const LineRect& viewport, const LineRect& region, int32_t targetWidth,
                         int32_t targetHeight);

/// The mapping from scaled clip space to the screen of a viewport: its centre and half its size,
/// in quarter pixels on the A-buffer path.
ScreenMapping FrameScreenMapping(const LineRect& viewport, double lens, bool aBuffer);

/// A shaded frame from `view`: the plain path, or the A-buffer path. The result of the line loop,
/// or `SetupFailed` when the tables or buckets could not be made.
RenderResult RenderShadedFrame(const View& view, bool aBuffer, PicturePass* picture = nullptr);

/// Clears the current target's outputs to the background colour (black for the black kind);
/// nothing for a picture background, which is composed instead.
void ClearTargetToBackground();
/// The same within the viewport (and the region of a region render) only, so that the other views
/// of the target, and what lies outside the region, stay. A picture background shows there as the
/// redraw composed it.
void ClearViewToBackground();

/// The clip window: a window of an output of the given size, y up, which becomes the render
/// rectangle and narrows the side planes while only a region renders.
void SetClipWindow(int left, int firstLine, int right, int lastLine, int width, int height);
/// The same within the current target.
void SetClipWindowFromOutput(int left, int firstLine, int right, int lastLine);
struct ClipWindow {
  LineRect rect;
  ClipWindowSlopes slopes;
};
const ClipWindow& GetClipWindow();
/// Puts back a window kept from `GetClipWindow`.
void SetClipWindow(const ClipWindow& window);

/// Whether the model's box, placed in view space by `objectView`, lies at least partly in front of
/// the eye and meets the view's volume: the region's part of it while only a region renders.
[[nodiscard]] bool BoxMeetsView(const View& view, const ModelRecord& model,
                                const Matrix4& objectView);

// The set-up, exposed for its tests.

/// The render rectangle of the frame, doubled when supersampling; false when the doubled frame
/// would be wider or taller than a line can be (the stop flag is then raised).
[[nodiscard]] bool SetupRenderRectangle(ScanlineFrame& frame, bool doubleResolution);

/// The screen lines of one mesh object whose space maps to view space by `objectView`; nothing on
/// screen gives last lines of -1. The frame's depth range takes in the object's depths.
[[nodiscard]] std::optional<ObjectLineRange> ComputeObjectLineRange(ScanlineFrame& frame,
                                                                    ObjectId object,
                                                                    const Matrix4& objectView);

/// Fills the object line table and the per-line buckets. False when an object cannot be read or
/// a bucket cannot grow.
[[nodiscard]] bool SetupFrameBuckets(ScanlineFrame& frame);

}  // namespace loomcast
