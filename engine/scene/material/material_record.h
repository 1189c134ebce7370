// A material: one picture and what it does to a surface. A polygon stacks several as layers.

#pragma once

#include <array>
#include <cstdint>

#include "engine/core/flags.h"
#include "engine/core/matrix.h"
#include "engine/core/vector.h"
#include "engine/image/image_handle.h"
#include "engine/scene/ids.h"

namespace loomcast {

/// Whether the picture colours the surface.
enum class ColourMap : uint8_t {
  None = 0,
  Grey = 1,
  Colour = 2,
  ColourAndAlpha = 3,  ///< The layers beneath show through the picture's alpha.
};

/// Which part of the picture gives a map its one value per texel. A grey picture gives its grey.
enum class MapSource : uint8_t {
  None = 0,
  Alpha = 1,
  Luminance = 2,
  AlphaOfColour = 3,  ///< Sampled like `Alpha`.
};

/// How the picture shows the surface's surroundings.
enum class MappingKind : uint8_t {
  None = 0,
  EnvironmentSphere = 1,    ///< A given picture, wrapped around the object.
  FlatMirror = 2,           ///< The scene as the surface's plane reflects it.
  RenderedEnvironment = 3,  ///< A sphere whose picture is rendered from the scene.
};

/// Where the texture coordinates come from. Files may hold any value to 15; the ones not listed
/// were laid out by an editor, and are used as stored.
enum class TextureKind : uint8_t {
  Planar = 0,  ///< Were projected from a camera; see `MaterialRecord::projection`.
  Solid = 4,   ///< Three coordinates a corner.
  RenderedReflection = 5,
  SphereReflection = 6,
  ScreenProjected = 7,  ///< Follow the view: laid over the object as the camera sees it.
  Explicit = 15,        ///< Came with the mesh.
};

/// The gaps are where the stored word keeps the maps and kinds.
enum class MaterialFlag : uint32_t {
  Tiled = 1u << 14,
  OwnedByGroup = 1u << 15,  ///< Applied to a group, and so to each mesh in it.
  Filtered = 1u << 16,      ///< Carried through files; the samplers go by `samplingDepth`.
  InUse = 1u << 17,         ///< Holds a use of its picture, and takes part in rendering.
  ModelWide = 1u << 18,     ///< Covers whole models, not chosen polygons.
  MarkedForDeletion = 1u << 25,
  TextureTransform = 1u << 26,
  SharedByObjects = 1u << 27,   ///< Applied to several objects at once.
  EnvironmentLayer = 1u << 30,  ///< The reflection is looked up per pixel in the picture.
  RayTraced = 1u << 31,
};

struct MaterialRecord {
  /// `amount` at 100 %.
  static constexpr uint16_t kFullAmount = 0x4000;

  Flags<MaterialFlag> flags;
  /// The undo journal holds the material's state, so the record must not be reused.
  bool journalled = false;
  /// How many material slots name it.
  uint16_t useCount = 0;
  ObjectId owner;

  // The picture.
  ImageHandle picture;
  uint16_t pictureNumber = 0;     ///< In the picture table of the file that it came from.
  uint16_t pictureUseSerial = 0;  ///< The picture's use count when the material took it.

  // What the picture does.
  ColourMap colourMap = ColourMap::None;
  MapSource maskMap = MapSource::None;  ///< For the materials that name this one as their `mask`.
  MapSource bumpMap = MapSource::None;
  MapSource opacityMap = MapSource::None;
  MapSource specularMap = MapSource::None;
  MapSource glowMap = MapSource::None;  ///< Self-illumination.
  MappingKind mappingKind = MappingKind::None;
  /// The bump strength, or the size of a rendered reflection as a share of the view.
  uint16_t amount = 0;
  float refractionIndex = 0;

  // Its place among the layers of a polygon.
  /// Higher lies on top. The environment passes stamp the material's own index here.
  uint16_t ownIndex = 0;
  MaterialId mask;
  MaterialId partner;  ///< Pairs an environment sphere with a rendered reflection of its owner.

  // How the picture is laid on. Rectangles are left, top, right, bottom.
  TextureKind textureKind = TextureKind::Planar;
  /// The part of the picture that is tiled; the low 16 bits of each are a fraction of 65535.
  std::array<int32_t, 4> tileWindow{};
  /// The range of the texture coordinates, in the fixed point of `TextureCoordRecord`.
  std::array<int32_t, 4> textureRange{};
  /// Four x, y corners in fractions of the picture: left-top first and right-bottom third.
  std::array<float, 8> textureWindow{};
  Matrix4 textureMatrix;  ///< The owner's matrix when the picture was laid on.
  Matrix4 projection;     ///< World to view of the camera that projected it,
  float projectionLens = 0;
  float projectionDistance = 0;  ///< with that camera's lens and target distance.

  // Sampling.
  uint8_t filterKind = 0;
  uint8_t samplingDepth = 0;  ///< 0 to 5; also the ray tracer's surface quality.
  uint8_t blur = 0;

  // Carried through files; no renderer reads them.
  Vec3 transformVectorA;  ///< The transform counts with `MaterialFlag::TextureTransform`.
  Vec3 transformVectorB;
  Vec3 transformVectorC;
  float transformScalar = 0;
  uint16_t unusedValue = 0;
  uint8_t unusedSettingA = 0;  ///< Two bits each.
  uint8_t unusedSettingB = 0;

  /// The flags, maps and kinds as the one word that files store.
  uint32_t PackedWord() const;
  void SetPackedWord(uint32_t word);

  /// Whether the record may be taken for a new material.
  bool IsFree() const { return !flags.Has(MaterialFlag::InUse) && !journalled; }
  /// Whether the renderer draws the material's picture from the scene.
  bool HasRenderedPicture() const {
    return mappingKind == MappingKind::FlatMirror ||
           mappingKind == MappingKind::RenderedEnvironment;
  }

  bool operator==(const MaterialRecord&) const = default;
};

}  // namespace loomcast
