// Render type 0: the scene as outlines. Every visible mesh is drawn as the edges of its polygons
// (or, when it is marked for box display, as the twelve edges of its bounding box), a spline
// shape's control net where the shape asks for it, and lights and cameras as their icons.
//
// A wireframe frame draws the whole scene into the current render target, inside the viewport of
// the view being drawn; the scene's edits redraw one object, or one object's subtree, the same way.
// Lines are clipped to the view (and to the region of a region render), and an edge that leads to
// a vertex without a screen position is left out. Screen space is the target's pixels, y up.
//
// Nothing is kept between calls but the time of the last stop check and the drawing colour last
// set on the target; a selected object's matrix becomes the drawing matrix, as picking expects.
#pragma once

#include <cstdint>
#include <span>

#include "engine/authoring/paths/motion_paths.h"
#include "engine/authoring/view_canvas.h"
#include "engine/core/matrix.h"
#include "engine/render/frame_control.h"
#include "engine/render/pipeline/projection.h"
#include "engine/scene/hooks.h"
#include "engine/scene/object/object_record.h"

namespace loomcast {

/// How a drawing ended.
enum class WireResult {
  Done,
  /// An object, model or shape could not be read, or the user asked to stop.
  Stopped,
};

/// The projection of one object's outline: its matrices and the current view's screen mapping.
struct WireframeProjection {
  RenderMatrices matrices;
  ProjectionSettings settings;

  /// Transforms the point to scaled clip space and, as `mode` says, classifies it and projects it.
  Outcodes Project(ProjectedVertex& point, ProjectModes mode) const {
    return ProjectVertex(point, mode, matrices, settings);
  }
};

/// A point as the wireframe draws it: where the clip matrix takes it, and its screen position.
struct WireVertex {
  Vec3 clip;  ///< Scaled clip space.
  ProjectedVertex projected;
};

/// For the current camera and viewport; `objectToView` takes the object's space to view space.
WireframeProjection SetupWireframeProjection(const Matrix4& objectToView);

class WireframeViews final : public WireframeRenderer, public ViewRedraw {
 public:
  explicit WireframeViews(MotionPathDisplay& paths) : paths_(paths) {}

  /// The whole scene, from the first top-level object, with the current camera; only the
  /// selected objects and their subtrees while a redraw asks for those.
  void DrawScene() override;
  /// The motion paths, over all the views.
  void ViewsDrawn() override { paths_.UpdatePathDisplay(); }

  /// `first`, the siblings after it and, depth first, all their descendants, each child before
  /// its parent. `parentToView` takes their parent's space to view space.
  WireResult DrawHierarchy(ObjectId first, const Matrix4& parentToView, bool selectedOnly,
                           bool inheritedSelected);
  /// One mesh with the given matrix; the stored record keeps its own.
  WireResult DrawObject(ObjectId object, const Matrix4& objectToView);

  // The scene's redraws after an edit, into the current target.

  PixelSize TargetSize() const override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void SetDrawColour(SceneColour colour) override;
  void TargetMoveTo(int x, int y) override;
  void TargetLineTo(int x, int y) override;
  void DrawObjectWithMatrix(ObjectId object, const Matrix4& objectToView) override {
    (void)DrawObject(object, objectToView);
  }
  void DrawHierarchyWireframe(ObjectId first, const Matrix4& parentToView) override {
    (void)DrawHierarchy(first, parentToView, false, false);
  }
  /// A whole redraw of the current target, as playback asks for after posing the scene. The
  /// render type stays what it was: playback redraws what the views show, in the way they show it.
  /// Nothing while that target is being drawn already.
  void RenderAllViews() override;

 private:
  /// A mesh whose record holds its object-to-view matrix.
  WireResult DrawMesh(ViewCanvas& canvas, const ObjectRecord& record);
  void DrawShapeControlNet(ViewCanvas& canvas, const ObjectRecord& record,
                           const Matrix4& objectToView);
  /// The outlines of the model's polygons, in the canvas's colour but where a polygon has its own;
  /// `Stopped` when the user asks to stop.
  WireResult DrawModelEdges(ViewCanvas& canvas, const WireframeProjection& projection,
                            ModelId model, std::span<const WireVertex> vertices);
  /// Whether the user asks to stop, asked at most once a second.
  bool StopRequested();

  MotionPathDisplay& paths_;
  /// Counter time of the last stop check.
  int64_t lastAbortCheck_ = 0;
  bool redrawing_ = false;
};

}  // namespace loomcast
