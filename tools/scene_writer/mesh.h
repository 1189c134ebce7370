// Geometry and materials as the scene writer takes them, and builders for common shapes.
//
// Space is right-handed: x to the right, y up, z towards the viewer. A face shows its front to
// whoever sees its corners run anticlockwise. Texture position (0, 0) is a picture's bottom-left
// corner and (1, 1) its top-right.

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/vector.h"

namespace loomcast::scene_writer {

/// What the engine's own camera sees of the plane z = 0, and how far from it the eye stands.
inline constexpr float kSlideWidth = 200.0f;
inline constexpr float kSlideHeight = 150.0f;
inline constexpr float kEyeDistance = 226.786f;

struct Colour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t transparency = 0;  ///< 0 opaque, 255 invisible.

  bool operator==(const Colour&) const = default;
};

/// A picture's place in the scene's picture table: the n of a script's `IMAGE n`.
using PictureNumber = uint16_t;

/// How a layer finds its texels when it does not use the corners' texture positions.
enum class Reflection : uint8_t {
  None = 0,
  /// A reflection map looked up by the reflected ray. It adds to the highlight: it shines as much
  /// as the object's `Highlight` strength lets it.
  SphereMap = 1,
  /// A flat mirror; the renderer draws the reflection, which shines as a `SphereMap` does. A black
  /// mirror that is unlit, or whose highlight strength is 1, shows the reflection as it is.
  Mirror = 2,
  /// A panorama of the scene; the renderer draws the picture, which shines as a `SphereMap` does.
  Environment = 3,
};

/// One layer of a surface. `Material{picture}` is a plain texture.
struct Material {
  PictureNumber picture = 0;
  bool repeats = false;
  Reflection reflection = Reflection::None;
  /// Laid over the surface as the camera sees it: the picture fitted to the view.
  bool projected = false;
  /// With a reflection of kind SphereMap or Environment: rays are traced, and bent by this index.
  float refractionIndex = 1.0f;
  /// Position, among the same node's materials, of the layer that masks this one.
  std::optional<uint16_t> mask = std::nullopt;
  /// Bump height, or share of the view that a rendered reflection takes; 0x4000 is 1.0.
  uint16_t strength = 0x4000;
  /// Replaces the flag word that the fields above would give, for bump, alpha and other layers.
  std::optional<uint32_t> flagWord = std::nullopt;

  bool operator==(const Material&) const = default;
};

struct Corner {
  uint16_t vertex = 0;
  float u = 0.0f;
  float v = 0.0f;
  bool smoothEdge = false;  ///< The edge to the next corner is no crease.
};

struct Face {
  std::vector<Corner> corners;
  bool hole = false;  ///< A further contour of the face before it.
  bool flat = true;   ///< Lit with the face's normal, not with its vertices' normals.
  std::optional<Colour> colour = std::nullopt;      ///< Devices take pure black for "none".
  std::optional<Material> material = std::nullopt;  ///< Laid over the node's materials.
};

struct Mesh {
  std::vector<Vec3> vertices;
  std::vector<Face> faces;
  bool closed = false;  ///< A solid, whose back faces a device may cull.
  /// Renders black, and as a hole in the frame's alpha, while the scene's `Settings::blackout`
  /// is on: a matte for laying the frame over other pictures.
  bool blackoutCandidate = false;
};

struct ControlPoint {
  Vec3 position;
  float weight = 1.0f;
  float tension = 0.0f;
  float bias = 1.0f;
};

/// A cubic curve or grid of patches from which the engine recomputes a mesh's vertices.
struct Spline {
  std::vector<ControlPoint> points;  ///< Row by row.
  int pointsPerRow = 0;              ///< 0 for a curve.
  int steps = 4;                     ///< Vertices per segment.
  bool closedRows = false;           ///< For a curve: it is a loop.
  bool closedColumns = false;
  bool drivesMesh = true;
};

/// The order of a `Box`'s faces.
enum BoxSide { kFront, kRight, kBack, kLeft, kTop, kBottom };

// Every builder centres its shape on the origin and gives it texture positions.

/// A rectangle in the plane z = 0 that faces the viewer. By default it fills the frame.
Mesh Quad(float width = kSlideWidth, float height = kSlideHeight);

/// The part of a frame-filling picture between two corners, in place: a tile or a slat.
Mesh SlidePiece(Vec2 bottomLeft, Vec2 topRight);

/// A `Quad` cut into cells that share their vertices, for morphing and per-face colours.
Mesh Grid(int columns, int rows, float width = kSlideWidth, float height = kSlideHeight);

/// Six faces in `BoxSide` order, each showing a whole picture upright.
Mesh Box(float width, float height, float depth);

/// A picture frame: a solid `depth` deep behind the plane z = 0, whose front is a border `border`
/// wide around a hole where a `Quad(width, height)` fits flush. The border's corners are mitred, so
/// that each edge of the hole is a whole edge of one face: the picture meets its frame without a
/// crack, a step or a T-junction.
Mesh PictureFrame(float width, float height, float border, float depth);

/// A smooth globe with its poles on the y axis.
Mesh Sphere(float radius, int slices = 16, int stacks = 8);

/// One face in the plane z = 0: an anticlockwise outline, then the holes in it. A picture covers
/// the outline's bounding box. Not centred.
Mesh Outline(const std::vector<std::vector<Vec2>>& contours);

/// A flat sheet of patches whose surface covers `Quad(width, height)`.
Spline SplineSheet(int columns, int rows, float width = kSlideWidth, float height = kSlideHeight);

/// The mesh whose vertices the spline drives, taking every bias as 1 and every tension as 0.
Mesh MeshOf(const Spline& spline);

}  // namespace loomcast::scene_writer
