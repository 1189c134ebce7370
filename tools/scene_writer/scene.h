// A scene as plain values, ready to be encoded as a scene file:
//
//   Scene scene;
//   const PictureNumber outgoing = scene.AddHostPicture("Out");
//   const PictureNumber incoming = scene.AddHostPicture("In");
//   scene.AddMesh("Slide", Quad()).Texture(outgoing).Unlit();
//
//   Node& cube = scene.AddGroup("Cube").At({0, 0, -100});
//   cube.AddMesh("Body", Box(200, 150, 200)).Paint({40, 80, 200}).TextureFace(kRight, incoming);
//   scene.AddBulb("Key", {-100, 150, 300});
//
//   const Bytes file = Encode(scene);
//
// References to nodes stay valid while more are added. Names hold at most 9 bytes. Nothing else is
// checked, so a test can describe a scene that the loader must refuse.

#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/matrix.h"
#include "engine/core/vector.h"
#include "tools/scene_writer/mesh.h"
#include "tools/scene_writer/settings.h"

namespace loomcast::scene_writer {

struct Picture {
  enum class Source {
    File,  ///< Read from `path`, unless a picture of that file name is registered already.
    Host,  ///< A blank for the host to fill; needs `usePlaceholderPictures`, as in the add-in.
    Placeholder,  ///< A small blank picture, whatever the options.
  };

  std::string path;  ///< A Windows path. The old layout keeps only the name and the type.
  Source source = Source::File;
  bool background = false;
  bool foreground = false;
};

struct Light {
  enum class Kind : uint8_t { Bulb, Distant, Spot };

  Kind kind = Kind::Bulb;
  Vec3 position{};
  Vec3 target{};
  float coneAngle = 0.2617994f;  ///< Half-angle, in radians.
  float hotSpotFalloff = 0.7f;
  float hotSpotSize = 0.5f;
  float highlightSize = 1.0f;
  float attenuationDistance = 240.0f;
  bool castsShadows = false;
  bool attenuates = false;
  bool diffuse = true;
  bool specular = true;
};

/// The engine keeps its own camera: it deletes a file's ordinary cameras unless they are in a
/// group.
struct Camera {
  Vec3 eye{0, 0, kEyeDistance};
  float targetDistance = kEyeDistance;
  float lens = 0.377977f;
  Matrix4 placement;
  Matrix4 orientation;
  bool special = false;
};

enum class Shading : uint8_t { Faceted, PerVertex, PerPixel, Metallic };

struct Node;

/// What can hold nodes: the scene, or another node.
struct Parent {
  Node& AddGroup(std::string name);
  Node& AddMesh(std::string name, Mesh mesh);
  /// A mesh made by `MeshOf(spline)` that carries the spline.
  Node& AddSpline(std::string name, Spline spline);
  Node& AddLight(std::string name, const Light& light);
  Node& AddBulb(std::string name, Vec3 position);
  Node& AddDistantLight(std::string name, Vec3 position, Vec3 target = {});
  Node& AddSpotlight(std::string name, Vec3 position, Vec3 target, float coneAngle);
  Node& AddCamera(std::string name, const Camera& camera = {});

  std::list<Node> children;
};

/// A mesh, a light or a camera, by which of them it holds; with none, a group.
struct Node : Parent {
  // Each transform acts after those before it.
  Node& At(Vec3 offset);
  Node& TurnX(double degrees);
  Node& TurnY(double degrees);
  Node& TurnZ(double degrees);
  Node& Scale(Vec3 factors);

  Node& Paint(Colour newColour);
  Node& PaintFace(size_t face, Colour faceColour);
  /// Devices draw a textured mesh without its texture above 128.
  Node& Transparency(uint8_t transparency);
  /// Covers the whole mesh; on a group, every mesh below it.
  Node& Texture(PictureNumber picture);
  Node& TextureFace(size_t face, PictureNumber picture);
  Node& Layer(const Material& material);
  /// Shows the colour or texture as it is, whatever the lights.
  Node& Unlit();
  Node& Shade(Shading newShading);
  Node& Highlight(float strength, float size);

  std::string name;
  Matrix4 matrix;  ///< Relative to the parent.
  Vec3 pivot{};
  Colour colour{255, 255, 255};
  Shading shading = Shading::PerPixel;
  float highlightStrength = 0.0f;
  float highlightSize = 5.9986f;
  bool unlit = false;
  bool cullsBackFaces = false;
  bool flipsFaces = false;
  bool smoothsByEdge = false;  ///< Normals are averaged only across `Corner::smoothEdge`.
  std::vector<Material> materials;
  /// Replaces the summary of its materials' features that the object stores, as a file written
  /// before its materials last changed may hold it.
  std::optional<uint16_t> materialSummary;

  std::optional<Mesh> mesh;
  std::optional<Spline> spline;
  std::optional<Light> light;
  std::optional<Camera> camera;
};

/// Pictures are numbered from 0 in the order they are added. The add-in fills the pictures of a
/// script's `IMAGE n / REMOTE / ENDIMAGE` blocks in the order of the blocks: the outgoing slide,
/// the incoming slide, then up to three images of the user's.
struct Scene : Parent {
  PictureNumber AddPicture(Picture picture);
  PictureNumber AddPictureFile(std::string path);
  PictureNumber AddHostPicture(std::string name);
  PictureNumber AddPlaceholderPicture();

  std::vector<Picture> pictures;
  Settings settings;
};

}  // namespace loomcast::scene_writer
