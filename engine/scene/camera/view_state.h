// Everything that the view remembers besides the cameras themselves.
//
// A plain value: copy it to save the view, and assign it to put it back. Fields that have a setter
// in projection.h, view.h or view_switching.h are changed through it. The frame's settings may be
// assigned, and take effect at the next `UpdateProjection`.

#pragma once

#include "engine/core/matrix.h"
#include "engine/core/vector.h"
#include "engine/scene/ids.h"

namespace loomcast {

/// The part of the output that shows the view, in pixels. The bounds are inclusive, and y grows
/// upwards.
struct Viewport {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;

  static constexpr Viewport OfSize(int width, int height) { return {0, 0, width - 1, height - 1}; }

  constexpr int Width() const { return x1 - x0 + 1; }
  constexpr int Height() const { return y1 - y0 + 1; }

  bool operator==(const Viewport&) const = default;
};

inline constexpr Viewport kReferenceViewport = Viewport::OfSize(640, 480);

/// What the viewport shows of the plane at the target distance, in view space.
struct ProjectionWindow {
  double xMin = 0;
  double xMax = 0;
  double yMin = 0;
  double yMax = 0;

  constexpr double Width() const { return xMax - xMin; }
  constexpr double Height() const { return yMax - yMin; }

  bool operator==(const ProjectionWindow&) const = default;
};

/// How the frame, which is the picture that the camera takes, lies in the viewport.
enum class FrameSizeMode {
  Fit = 0,     ///< As large as fits; the frame's size gives only its shape.
  Zoomed = 1,  ///< At its size in pixels, times the zoom.
  Whole = 2,   ///< Stretched over the whole viewport.
};

/// The three authoring views, which are one camera turned about its target.
enum class OrthoView {
  Front = 1,
  Top = 2,
  Side = 3,
};

enum class LookThroughMode {
  MainCamera = 0,
  OtherCamera = 1,
  SpotLight = 2,
};

struct ViewState {
  // The frame.
  FrameSizeMode frameSizeMode = FrameSizeMode::Fit;
  int frameWidth = 4;
  int frameHeight = 3;
  double pixelAspect = 1;        ///< Of the view.
  double outputPixelAspect = 1;  ///< Of the picture that is being rendered.
  /// Fits the reference frame instead, as environment maps need.
  bool referenceFrameMode = false;
  bool perspective = true;

  Viewport viewport;
  double zoom = 1;
  bool oneThirdZoom = false;
  /// A change of the one-third zoom redraws the views.
  bool autoRedraw = true;

  // The projection that follows from those and the current camera.
  double targetDistance = 0;
  ProjectionWindow window;
  double xScale = 0;  ///< Pixels per unit of the window.
  double yScale = 0;

  Matrix4 drawingMatrix;
  Matrix4 inverseDrawingMatrix;

  /// The view that the current camera is turned to, or that is being drawn.
  OrthoView orthoView = OrthoView::Front;
  LookThroughMode lookThrough = LookThroughMode::MainCamera;
  ObjectId viewedLight{0};

  // See `ToggleViewOffset`.
  bool viewOffsetOn = false;
  Vec3 viewOffset;

  bool operator==(const ViewState&) const = default;
};

ViewState& GetViewState();

}  // namespace loomcast
