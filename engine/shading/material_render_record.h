// The per-frame tables that the pixel stages read instead of the scene database: one
// `MaterialRenderRecord` per material (the texture side of a material) and one `RenderLight` per
// light that takes part in the frame, entry 0 being the ambient light.
//
// Both tables are rebuilt at the start of every frame and live in the frame's arena. Positions and
// directions are in eye space.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/flags.h"
#include "engine/core/vector.h"
#include "engine/image/image_handle.h"
#include "engine/shading/fixed_point.h"
#include "engine/shading/frame_arena.h"

namespace loomcast {

class ImageBase;
struct TextureTransformRecord;

/// The flag word of a `MaterialRenderRecord`. Multi-bit fields are read with `ExtractBits` at the
/// shifts below; single bits are flags.
enum class MaterialRenderFlag : uint32_t {
  Tiled = 1u << 14,
  /// The material's texture is in use this frame.
  TextureInUse = 1u << 17,
  /// The texture window stays in fractions of the picture (material bit 26).
  WindowInFractions = 1u << 26,
  WrapInWindow = 1u << 28,
  RepeatWindow = 1u << 29,
  /// Set on every record built this frame: the layer is sampled.
  SampleLayer = 1u << 30,
  /// Width and height are not reduced by 1.
  FullPictureSize = 1u << 31,
};
using MaterialRenderFlags = Flags<MaterialRenderFlag>;

/// Where the multi-bit fields of the flag word lie: {shift, width}.
struct MaterialFlagField {
  int shift;
  int width;
};
inline constexpr MaterialFlagField kAlphaModeField{0, 2};  ///< Non-zero: a colour layer.
inline constexpr MaterialFlagField kAlphaPartField{2, 2};
inline constexpr MaterialFlagField kBumpKindField{4, 2};
inline constexpr MaterialFlagField kAlphaSourceField{6, 2};  ///< Non-zero: an alpha layer.
inline constexpr MaterialFlagField kMappingKindField{8, 2};  ///< Non-zero: an environment layer.
inline constexpr MaterialFlagField kTextureKindField{10, 4};
inline constexpr MaterialFlagField kSpecularSourceField{21, 2};
inline constexpr MaterialFlagField kMaskSourceField{23, 2};

enum class MaterialSecondFlag : uint32_t {
  /// The picture preparation made a picture object for this frame; it is released at frame end.
  FramePictureMade = 1u << 0,
  RayTraced = 1u << 1,
  EnvironmentLayer = 1u << 2,
};
using MaterialSecondFlags = Flags<MaterialSecondFlag>;

/// How the record's texture picture is had this frame.
enum class PictureSourceKind : uint8_t {
  None = 0,
  InPlace = 1,
  FramePicture = 2,
  Decoded = 4,
  LiveSource = 8,
};

/// A rectangle of texels: first and last column and row, inclusive.
struct TexelWindow {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t x1 = 0;
  int32_t y1 = 0;
};

struct MaterialRenderRecord {
  MaterialRenderFlags flags;
  MaterialSecondFlags secondFlags;
  /// The material's picture node, held without a counted reference for the frame.
  const ImageBase* texturePicture = nullptr;
  /// The sampling window (`TileWindow`): in pixels unless `WindowInFractions`.
  TexelWindow textureWindow;
  /// Origin u, v (pixels x 256) and signed size u, v (pixels) for mapping kind 1; otherwise the
  /// stored values.
  std::array<int32_t, 4> originAndExtent{};
  uint16_t value819 = 0;
  uint16_t value817 = 0;     ///< With mode bits in its high byte.
  int16_t bumpStrength = 0;  ///< Percent; also the picture fraction.
  uint16_t priority = 0;
  uint16_t partnerMaterial = 0xFFFF;  ///< Another material's number, or none.
  const TextureTransformRecord* textureTransform = nullptr;
  uint8_t byte828 = 0;
  uint8_t samplingDepth = 0;  ///< 0..5; also the ray tracer's surface quality.
  uint8_t blur = 0;
  PictureSourceKind pictureSource = PictureSourceKind::None;
  const void* decodedPicture = nullptr;
  ImageHandle framePicture;  ///< The picture object made for this frame, if any.
  uint16_t textureWidth = 0;
  uint16_t textureHeight = 0;
  /// The repeat window (`RepeatWindow`), in picture pixels.
  TexelWindow textureRectangle;
  double scale = 0;  ///< The ray tracer's refraction index.
  /// The layer asks for the picture's mip pyramid (attribute 828 non-zero); cleared when none
  /// can be had this frame.
  bool mipPyramidRequested = false;
  /// `FramePicture`: the picture made for this frame, owned by the frame's texture slots.
  ImageBase* separatePicture = nullptr;
};

/// A material's texture transform for the frame: its three vectors and its scalar, as stored.
struct TextureTransformRecord {
  static constexpr ArenaKind kArenaKind = ArenaKind::TextureTransformRecord;

  TextureTransformRecord* next = nullptr;
  Vec3 vectorA;
  Vec3 vectorB;
  Vec3 vectorC;
  float scalar = 0;
};

/// The kinds of light in the frame's table; other light records are not added.
enum class RenderLightType : uint8_t {
  Point = 0,
  Distant = 1,
  Spot = 2,
  Ambient = 99,
};

/// One light of the frame, in eye space, with the fixed-point copies that the integer lighting
/// code reads and the per-pixel fields that it writes while lighting a pixel.
struct RenderLight {
  RenderLightType type = RenderLightType::Point;
  bool enabled = true;       ///< Anded with the caller's light mask.
  bool castsShadow = false;  ///< It has a shadow map this frame.
  bool attenuates = false;   ///< Light flag bit 2, and not distant.
  bool noDiffuse = false;
  bool noSpecular = false;
  uint16_t lightObject = 0;         ///< 0 for the ambient entry.
  std::array<uint8_t, 4> colour{};  ///< R, G, B, spare.
  int32_t repeatCount = 1;          ///< 1..4.

  Vec3 position;
  Vec3 axis;  ///< Distant and spot: unit direction from the position to the target.
  Vec3 distantDirection;
  float innerCosine = 0;
  float outerCosine = 0;
  float falloffFactor = 0;  ///< Slope of the soft band.
  float exponent = 0;       ///< Of the inner law.
  float coneTanSquared = 0;
  float attenuationCoefficient = 0;  ///< k of exp(-k d^2.5).
  float attenuationDistance = 0;
  int16_t highlightSize = 0;

  // Fixed-point copies.
  Vector16 axis16;
  int16_t outerCosine16 = 0;
  int16_t innerCosine16 = 0;

  // Per pixel, written by the lighting code.
  Vector16 pixelDirection;         ///< Light to pixel; for a distant light, its direction.
  uint8_t shadowVisibility = 255;  ///< 255 when untested.
  uint8_t lightAmount = 0;
  int16_t pixelDot = -1;  ///< The last diffuse dot product; -1 when the light did not reach.
  /// The screen-point lighting's unit light-to-pixel direction and diffuse cosine (-1 when the
  /// light did not reach), in floats.
  Vec3 pixelUnitDirection;
  float pixelCosine = -1;
  std::array<int32_t, 3> spanDirection{};  ///< 2.29 fixed point.
  std::array<int32_t, 3> spanStartDirection{};
  std::array<int16_t, 3> spanDirectionStep{};  ///< x 8192 over the segment.
};

/// A 16-bit unit vector from an object towards one point light, in table order.
struct PointLightDirection {
  static constexpr ArenaKind kArenaKind = ArenaKind::PointLightDirection;

  PointLightDirection* next = nullptr;
  Vector16 direction;
};

}  // namespace loomcast
