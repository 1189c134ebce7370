// A flat mirror's picture: the scene reflected in the mirror's plane, rendered from the real camera
// into the part of the view where the mirror's faces appear, so that those faces can later show
// that part of the picture pixel for pixel.
//
// The reflected frame is a nested frame of its own `View`: the camera's world-to-view matrix
// applied after the reflection of world space in the plane (the eye, its aim and its up reflected,
// the picture mirrored back), with the plane as the clipper's user plane, so that only what stands
// in front of the mirror is seen in it. The global camera and viewport are never changed; the
// objects hidden for the pass and the render passes' switches are put back on every exit.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/matrix.h"
#include "engine/core/vector.h"
#include "engine/scene/ids.h"
#include "engine/shading/frame_state.h"

namespace loomcast {

/// A plane of world space through `point`, with a unit `normal`.
struct MirrorPlane {
  Vec3d point;
  Vec3d normal;
};

/// The reflection of world space in the plane: p - 2 (n . (p - point)) n.
Matrix4 ReflectionInPlane(const MirrorPlane& plane);

/// `real` as the mirror shows it: the same camera, screen and viewport, world space reflected
/// first, and the mirror's plane (in view space) as the clip plane.
View ReflectedView(const View& real, const MirrorPlane& plane);

/// The faces of one object that are the mirror, by polygon index (further contours excluded).
struct MirrorObject {
  ObjectId object;
  std::vector<int> faces;
  bool wholeModel = false;  ///< Every face of the model is the mirror.
};

/// The visible mesh objects that show the material as a mirror, and their mirror faces: the faces
/// whose layers hold it, or every face of a model whose slots hold it when it covers whole models.
std::vector<MirrorObject> FindMirrorObjects(MaterialId mirror);

enum class MirrorViewResult {
  Rendered,
  /// Nothing of the mirror is on screen, the mirror has no plane, or its picture cannot be had;
  /// the material still gets its rectangle.
  NotShown,
  /// The reflected frame failed or was aborted, or nothing renders nested frames; the material is
  /// not written.
  Failed,
};

/// Renders the reflection of the mirror material `mirror` into its picture, sized to the mirror's
/// screen rectangle widened by 10 pixels and clipped to the viewport, and writes the material's
/// whole-picture tile window and that rectangle (left, first line, right, last line: screen pixels,
/// y up, inclusive) as its texture range, over which the mirror's faces take their coordinates.
[[nodiscard]] MirrorViewResult RenderMirrorView(MaterialId mirror);

/// What the status line shows while the mirrors render.
inline constexpr std::string_view kMirrorPassStatus = "Environment Maps...";

/// The mirrors' part of a full-quality redraw's preparation: the pictures of the flat mirrors on
/// screen that take part are readied first (`PrepareEnvironmentPictures`), then each mirror that
/// takes part renders its reflection, with `kMirrorPassStatus` on the status line. True when every
/// mirror was done or had nothing to show; false when one failed or an abort was requested, and the
/// mirrors after it keep their pictures. Afterwards the options may ask for the views in wireframe,
/// as after the environment maps (`WireframeAfterPreparation`).
[[nodiscard]] bool PrepareMirrorMaps();

}  // namespace loomcast
