// From an object's space to the screen: the matrices of the object being drawn, the outcodes of the
// viewing volume, and the projection of one vertex.
//
// Scaled clip space is view space scaled so that the view pyramid (perspective) or box
// (orthographic) has slopes of 1: x' = 2x / window width, y' = 2y / window height, z' = z / d for a
// camera whose window lies at the projection distance d. View space mirrors z: the eye looks along
// +z. Screen y grows with view y.
#pragma once

#include <cstdint>

#include "engine/core/flags.h"
#include "engine/core/matrix.h"
#include "engine/core/numeric.h"
#include "engine/core/vector.h"
#include "engine/render/pipeline/clipper.h"
#include "engine/scene/camera/view_state.h"

namespace loomcast {

struct RenderMatrices {
  Matrix4 objectView;         ///< Object space to view space.
  Matrix4 projectionScaling;  ///< View space to scaled clip space.
  Matrix4 objectClip;         ///< Object space to scaled clip space.
  Matrix4 clipView;           ///< Scaled clip space back to view space.
  float nearLimit = 0;        ///< Scaled depth: view z below 1.5 is too near.
  float farLimit = 0;         ///< View z beyond 1e10.
};

/// The matrix set for an object whose view matrix is `objectView`, seen through `window` at the
/// projection `distance`.
RenderMatrices MakeRenderMatrices(const Matrix4& objectView, const ProjectionWindow& window,
                                  double distance);

enum class Outcode : uint8_t {
  Left = 0x01,
  Right = 0x02,
  Bottom = 0x04,  ///< Beyond the lowest lines.
  Top = 0x08,     ///< Beyond the highest lines.
  Near = 0x10,
  Far = 0x20,
  Overflow = 0x40,  ///< A screen coordinate does not fit in 16 bits.
  Behind = 0x80,    ///< Perspective only: not in front of the eye.
};
using Outcodes = Flags<Outcode>;

enum class DepthTest : uint8_t {
  Near = 1u << 0,
  Far = 1u << 1,
};
using DepthTests = Flags<DepthTest>;

/// What `ProjectVertex` needs of the frame.
struct ProjectionSettings {
  bool perspective = true;
  bool regionRender = false;
  /// The plain and A-buffer paths round to pixel centres.
  bool roundToCentre = true;
  DepthTests depthTests{DepthTest::Near};
  ClipWindowSlopes window;
  ScreenMapping screen;
};

/// One model vertex of the object being drawn.
struct ProjectedVertex {
  /// Before projection the position in object space; after it, with `Project`, the screen x and y
  /// and the scaled depth.
  Vec3 position;
  /// `kOffScreen` in x marks a vertex without a screen position; y then holds the outcodes.
  int16_t screenX = 0, screenY = 0;
  Vec3 view;  ///< View space.

  bool HasScreenPosition() const { return screenX != kOffScreen; }
  /// With the scaled depth, in which the frame's depth codes are measured.
  ProjectedScreenPoint ScreenPoint() const {
    return {position.x, position.y, position.z, screenX, screenY};
  }
};

enum class ProjectMode : uint8_t {
  Test = 1u << 0,     ///< Compute the side, near and far bits.
  Project = 1u << 1,  ///< Write the screen position.
};
using ProjectModes = Flags<ProjectMode>;

/// Transforms `vertex.position` by the object's clip matrix in place and classifies it. The behind
/// bit is computed in perspective whatever the mode.
Outcodes ProjectVertex(ProjectedVertex& vertex, ProjectModes mode, const RenderMatrices& matrices,
                       const ProjectionSettings& settings);
/// `ProjectVertex` of a vertex whose position the clip matrix has already taken to `clipPosition`.
Outcodes ProjectClipPosition(ProjectedVertex& vertex, Vec3 clipPosition, ProjectModes mode,
                             const RenderMatrices& matrices, const ProjectionSettings& settings);

}  // namespace loomcast
