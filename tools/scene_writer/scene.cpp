/*
 * Builds the scene's tree in place. Every Add method for nodes ends in AddGroup, which appends an
 * empty node, and the caller then fills the one member that makes it a mesh, light or camera. The
 * methods of Node change it and return it, so calls can be chained, and they take effect in the
 * order written.
 */
#include "tools/scene_writer/scene.h"

#include <utility>

namespace loomcast::scene_writer {

Node& Parent::AddGroup(std::string name) {
  Node& node = children.emplace_back();
  node.name = std::move(name);
  return node;
}

Node& Parent::AddMesh(std::string name, Mesh mesh) {
  Node& node = AddGroup(std::move(name));
  node.mesh = std::move(mesh);
  return node;
}

Node& Parent::AddSpline(std::string name, Spline spline) {
  // The mesh is made from the spline before the next line moves the spline away; the order
  // matters.
  Node& node = AddMesh(std::move(name), MeshOf(spline));
  node.spline = std::move(spline);
  return node;
}

Node& Parent::AddLight(std::string name, const Light& light) {
  Node& node = AddGroup(std::move(name));
  node.light = light;
  node.pivot = light.position;
  return node;
}

Node& Parent::AddBulb(std::string name, Vec3 position) {
  return AddLight(std::move(name), {.position = position});
}

Node& Parent::AddDistantLight(std::string name, Vec3 position, Vec3 target) {
  // The values follow the order of Light's members; the cone angle keeps its default.
  return AddLight(std::move(name), {Light::Kind::Distant, position, target});
}

Node& Parent::AddSpotlight(std::string name, Vec3 position, Vec3 target, float coneAngle) {
  return AddLight(std::move(name), {Light::Kind::Spot, position, target, coneAngle});
}

Node& Parent::AddCamera(std::string name, const Camera& camera) {
  Node& node = AddGroup(std::move(name));
  node.camera = camera;
  return node;
}

Node& Node::At(Vec3 offset) {
  matrix.Translate(offset);
  return *this;
}

Node& Node::TurnX(double degrees) {
  matrix.RotateX(degrees);
  return *this;
}

Node& Node::TurnY(double degrees) {
  matrix.RotateY(degrees);
  return *this;
}

Node& Node::TurnZ(double degrees) {
  matrix.RotateZ(degrees);
  return *this;
}

Node& Node::Scale(Vec3 factors) {
  matrix.Scale(factors.x, factors.y, factors.z);
  return *this;
}

// Replaces the transparency too: Paint({40, 80, 200}) after Transparency(128) makes the node
// opaque again, so set the transparency last.
Node& Node::Paint(Colour newColour) {
  colour = newColour;
  return *this;
}

// Throws if the node has no mesh or the face does not exist. The face takes its transparency from
// this colour, not from the node.
Node& Node::PaintFace(size_t face, Colour faceColour) {
  mesh.value().faces.at(face).colour = faceColour;
  return *this;
}

Node& Node::Transparency(uint8_t transparency) {
  colour.transparency = transparency;
  return *this;
}

// Adds a layer and replaces nothing, so a second call leaves two textures on the node.
Node& Node::Texture(PictureNumber picture) { return Layer({picture}); }

// A face holds one material, so this replaces an earlier one, unlike Texture. It throws as
// PaintFace does.
Node& Node::TextureFace(size_t face, PictureNumber picture) {
  mesh.value().faces.at(face).material = Material{picture};
  return *this;
}

Node& Node::Layer(const Material& material) {
  materials.push_back(material);
  return *this;
}

Node& Node::Unlit() {
  unlit = true;
  return *this;
}

Node& Node::Shade(Shading newShading) {
  shading = newShading;
  return *this;
}

Node& Node::Highlight(float strength, float size) {
  highlightStrength = strength;
  highlightSize = size;
  return *this;
}

// The number is the picture's index; its 16 bits keep numbers distinct for up to 65536 pictures.
PictureNumber Scene::AddPicture(Picture picture) {
  pictures.push_back(std::move(picture));
  return static_cast<PictureNumber>(pictures.size() - 1);
}

PictureNumber Scene::AddPictureFile(std::string path) { return AddPicture({std::move(path)}); }

PictureNumber Scene::AddHostPicture(std::string name) {
  return AddPicture({std::move(name), Picture::Source::Host});
}

PictureNumber Scene::AddPlaceholderPicture() {
  return AddPicture({"", Picture::Source::Placeholder});
}

}  // namespace loomcast::scene_writer
