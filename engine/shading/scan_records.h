// The records that the polygon pipeline fills and the rasteriser reads: scan polygons, their
// texture layers, scan edges and the active edges made from them, the attribute records that carry
// texture coordinates along an edge, and the A-buffer's coverage fragments.
//
// Who writes what: the polygon pipeline (engine/render) takes a `ScanPolygon` and its `SpanRecord`
// layers and fills their set-up fields; `CreateEdge` (engine/raster) makes the `ScanEdge`s and
// accumulates the polygon's plane sums; activation turns edges into `ActiveEdge`s (A-buffer path)
// or `PlainActiveEdge`s (plain path); the span generator and shaders only read them and step the
// active edges. Every record comes zeroed from the frame's `FrameArena` and lives at most until the
// frame ends; lists are intrusive and singly linked through `next`.
//
// Screen coordinates are 16.16, with y growing upwards (line 0 is the bottom of the frame); an
// edge's upper end is the one with the smaller y, where its scan starts. On the A-buffer path x and
// y are in quarter pixels (the integer part of y is a sub-line; y >> 2 is the line); on the plain
// path they are whole pixels. Depths are `DepthCode`s. Colours in these records are R, G, B and a
// fourth channel that is transparency (0 opaque, 255 clear).
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/flags.h"
#include "engine/core/vector.h"
#include "engine/shading/fixed_point.h"
#include "engine/shading/frame_arena.h"

namespace loomcast {

struct ActiveEdge;
struct PlainActiveEdge;
struct MaterialRenderRecord;
struct PointLightDirection;
struct SpanRecord;
struct RayScene;
struct RayTriangle;

// ---------------------------------------------------------------------------------------------
// Polygons.

/// The flags word of a `ScanPolygon`.
enum class ScanPolygonFlag : uint32_t {
  /// Lit per pixel by the span shader; otherwise the vertex-colour shader draws it.
  PerPixelShading = 1u << 1,
  /// The face looks away from the eye: its normals are negated before lighting.
  NormalReversed = 1u << 2,
  /// View-angle shading from the angle table; the vertex-colour shader reads it as "reflection
  /// tinted by the layer colour".
  ViewAngleShading = 1u << 3,
  /// Its edges interpolate normals (per-pixel shading with reflection vectors).
  NormalsInterpolated = 1u << 4,
  Unlit = 1u << 5,
  /// Its edges step the three normal channels even though it is not shaded per pixel: on a
  /// vertex-coloured transparent face they carry the highlight colour.
  HighlightChannels = 1u << 6,
  /// A hold-out: it hides what lies behind it and shows the background. Also what edge
  /// activation calls "untextured": no eye points or texture attributes are made for it.
  HoldOut = 1u << 7,
  OnActiveList = 1u << 8,
  /// Set at the start of each line's span; cleared by the first pixel that passes the depth test.
  NoPixelYet = 1u << 10,
  ReversedWinding = 1u << 11,
  /// Some layer is projected from the screen (texture kind 7 or mapping kind 2).
  ScreenProjectedLayer = 1u << 12,
  ShadowReceiver = 1u << 14,
  EnvironmentMapped = 1u << 16,
};
using ScanPolygonFlags = Flags<ScanPolygonFlag>;

/// The layer bits of a `ScanPolygon`: the OR of its layers' kinds.
enum class LayerBit : uint32_t {
  ColourLayers = 0x3,         ///< Shading bits of the materials.
  TangentVectors = 0x30,      ///< Its edges carry two tangent vectors (`EdgeExtra`).
  AlphaLayers = 0xC0,         ///< Material bits 6-7.
  EnvironmentLayers = 0x300,  ///< A mapping kind: reflection or environment.
  SpecularMapLayers = 0xC00,  ///< Material bits 21-22: alpha, and a specular map.
  MaskLayers = 0x3000,        ///< Material bits 23-24: alpha.
  EyePositionNeeded = 0x4000,
};
using LayerBits = Flags<LayerBit>;
/// Layer bits that make the span shaders evaluate texture layers (and so need normals).
inline constexpr uint32_t kTexturedLayerMask = 0x3FC3;

/// The polygon pipeline's texture flag word of a face, gathered from its layers.
enum class FaceTextureFlag : uint32_t {
  ShadedLayer = 0x1,
  /// Smooth path only: a bump layer while shading per pixel; the edges then need `EdgeExtra`.
  BumpVectors = 0x2,
  MappedLayer = 0x8,
  AlphaLayer = 0x20,
  SpecularMapLayer = 0x80,
  MaskLayer = 0x100,
  ScreenProjectedLayer = 0x200,
  /// The face colour's fourth byte is not 0 and the object is not a hold-out.
  TransparentFace = 0x800,
};
using FaceTextureFlags = Flags<FaceTextureFlag>;

/// One point that `CreateEdge` keeps for the polygon's screen plane: x, y in pixels (16.16 / 65536)
/// and the depth code.
struct PlaneSample {
  float x = 0;
  float y = 0;
  float depth = 0;
};
inline constexpr int kMaxPlaneSamples = 16;

/// One polygon being scanned: a face of an object (with its hole contours), or a triangle of the
/// ray tracer's faces.
struct ScanPolygon {
  static constexpr ArenaKind kArenaKind = ArenaKind::ScanPolygon;

  ScanPolygon* nextActive = nullptr;  ///< In the frame's active polygon list.
  ScanPolygonFlags flags;
  LayerBits layerBits;
  FaceTextureFlags faceTextureFlags;

  // Written by the pipeline before each contour's corners; read by `CreateEdge`.
  bool contourIsHole = false;  ///< Edges of a hole contour add no plane sums or samples.
  bool firstEdge = false;      ///< Set before a face's corners; cleared by every edge.

  uint16_t layerCount = 0;
  SpanRecord* layers = nullptr;  ///< In descending priority.

  ActiveEdge* activeEdges = nullptr;      ///< A-buffer path: sorted by x, then slope.
  PlainActiveEdge* plainEdges = nullptr;  ///< Plain path: sorted by x.
  uint16_t waitingEdges = 0;              ///< Made but not yet active.
  uint16_t edgeCount = 0;
  /// The deepest depth code at either end of its bucketed edges, kept by `CreateEdge`. No active
  /// edge of the polygon steps past its ends, so none is ever deeper than this.
  DepthCode deepestEdgeEnd = 0;

  // The screen plane: `CreateEdge` accumulates the Newell sums and samples, and the pipeline turns
  // them into the plane and the depth slopes (depth code per quarter pixel across and per
  // sub-line).
  Vec3 newellSums;
  std::array<PlaneSample, kMaxPlaneSamples> planeSamples{};
  uint8_t planeSampleCount = 0;
  Vec3 planeNormal;
  float planeDistance = 0;
  float depthAt0 = 0;    ///< d0
  float depthStepX = 0;  ///< dx
  float depthStepY = 0;  ///< dy

  // Shading, written by the pipeline's polygon set-up.
  int32_t spanMarker = 0;
  uint16_t highlightStrength = 0;  ///< The specular level, 0..255.
  uint16_t highlightExponent = 0;
  uint16_t modelIndex = 0;
  uint16_t ownerId = 0;  ///< Compared with the line's owner buffer.
  /// Below per-pixel shading: the face's lit second colour (self-illumination), R, G, B.
  std::array<uint16_t, 3> shadingColour{};
  /// Per-pixel shading: the object's centre and radius in eye space, for the environment map.
  Vec3 centre;
  float radius = 0;
  std::array<uint8_t, 4> surfaceColour{};  ///< R, G, B, transparency.
  Vec3 faceNormal;                         ///< Eye space.
  uint32_t edgeCursor = 0;
  const PointLightDirection* pointLights = nullptr;
  const MaterialRenderRecord* material = nullptr;

  // The ray tracer's: a polygon with a ray scene does not own its layer records.
  RayScene* rayScene = nullptr;
  RayTriangle* rayTriangle = nullptr;
};

/// One texture layer of a polygon: a used material slot of its face.
enum class LayerFlag : uint32_t {
  /// Mapping kind 1 or 3 (A-buffer path), or a negative s coordinate was seen.
  MappedOrNegative = 1u << 0,
  /// Reflection-mapped: its coordinates come from reflection vectors, not from the edges.
  ReflectionMapped = 1u << 1,
  /// Three coordinates, stepped raw (texture kind 4, or material bit 26).
  ThreeCoordinates = 1u << 2,
  Shaded = 1u << 3,
  AlphaSource = 1u << 4,
  /// Projected from the screen (texture kind 7, or a flat mirror's mapping): stepped per line.
  ScreenProjected = 1u << 5,
  SpecularMapSource = 1u << 6,
  MaskSource = 1u << 7,
  /// Mapped as a flat mirror is (`MappingKind::FlatMirror`); its texel box is tracked by
  /// `CreateEdge`.
  FlatMirrorMapping = 1u << 8,
};
using LayerFlags = Flags<LayerFlag>;

struct SpanRecord {
  static constexpr ArenaKind kArenaKind = ArenaKind::SpanRecord;

  SpanRecord* next = nullptr;  ///< The polygon's layer chain.
  uint16_t materialIndex = 0;  ///< Into the frame's `MaterialRenderRecord` table.
  uint16_t priority = 0;
  int32_t ordinal = 0;  ///< Its slot within the face.
  LayerFlags flags;
  SpanRecord* partner = nullptr;

  /// A-buffer path: the texel box of the face, in texel coordinates; the minimum is the origin
  /// that edge activation subtracts.
  int32_t texelMinS = 0x7FFFFFFF;
  int32_t texelMinT = 0x7FFFFFFF;
  int32_t texelMaxS = 0;
  int32_t texelMaxT = 0;
  /// What the box's extent leaves of 32 bits, 0..27: the shift that activation applies.
  uint8_t shiftS = 0;
  uint8_t shiftT = 0;
  /// Plain path: the material picture's size, by which coordinates are scaled at once.
  uint16_t pictureWidth = 0;
  uint16_t pictureHeight = 0;
};

// ---------------------------------------------------------------------------------------------
// Edges.

/// One texture coordinate channel along an edge. On a `ScanEdge`: the upper and lower ends'
/// values. After activation: the current value, its delta (or step per line) and its start.
struct AttributeChannel {
  int32_t value = 0;
  int32_t delta = 0;
  int32_t start = 0;
};

/// The texture coordinates of one layer along one edge or at one clip vertex.
struct AttributeRecord {
  static constexpr ArenaKind kArenaKind = ArenaKind::AttributeRecord;

  AttributeRecord* next = nullptr;
  AttributeChannel s;
  AttributeChannel t;
  AttributeChannel w;  ///< Third coordinate of three-coordinate layers.
  const SpanRecord* layer = nullptr;
};

/// The two texture (tangent) vectors at both ends of an edge.
struct EdgeExtra {
  static constexpr ArenaKind kArenaKind = ArenaKind::EdgeExtra;

  EdgeExtra* next = nullptr;
  Vector16 vectorAUpper;
  Vector16 vectorALower;
  Vector16 vectorBUpper;
  Vector16 vectorBLower;
};

/// Steps the two tangent vectors of an active edge; each component << 16.
struct TextureStepBlock {
  static constexpr ArenaKind kArenaKind = ArenaKind::TextureStepBlock;

  TextureStepBlock* next = nullptr;
  std::array<FixedStepper, 3> vectorA{};
  std::array<FixedStepper, 3> vectorB{};
};

/// One end of a scan edge.
struct ScanEdgeEnd {
  Fixed16 x = 0;
  Fixed16 y = 0;
  DepthCode depth = kDepthCodeNear;
  std::array<uint16_t, 4> colour{};  ///< R, G, B, transparency.
  Vector16 normal;  ///< A-buffer path; on the plain path the upper end holds vertex a's normal.
};

/// An edge of a polygon, waiting in the bucket of its first line.
struct ScanEdge {
  static constexpr ArenaKind kArenaKind = ArenaKind::ScanEdge;

  ScanEdge* next = nullptr;  ///< In its line's bucket.
  ScanPolygon* polygon = nullptr;
  ScanEdgeEnd upper;  ///< The end with the smaller y.
  ScanEdgeEnd lower;
  uint16_t layerCount = 0;  ///< Plain path.
  EdgeExtra* extra = nullptr;
  AttributeRecord* attributes = nullptr;  ///< One per texture layer, in layer order.
  /// The edge two places on from this one in its bucket (the one after `next`), or null. While
  /// activation sets an edge up it fetches the next edge's `afterNext`: three places on.
  ScanEdge* afterNext = nullptr;
};

/// A depth code as a 16.16 interpolant: code << 16 is held unsigned, since codes from 0x8000 up
/// would not fit a signed word.
struct DepthStepper {
  uint32_t value = 0;
  int32_t step = 0;

  constexpr void Advance() { value += static_cast<uint32_t>(step); }
  constexpr DepthCode Code() const { return DepthCodeFromFixed(value); }
};

/// An edge crossing the lines of the A-buffer path, stepped one sub-line at a time.
struct ActiveEdge {
  static constexpr ArenaKind kArenaKind = ArenaKind::ActiveEdge;

  ActiveEdge* next = nullptr;  ///< In its polygon's active edge list.
  int16_t subLinesLeft = 0;
  int16_t subLine = 0;  ///< The current sub-line.
  FixedStepper x;       ///< Quarter pixels; starts exactly at the upper x.
  DepthStepper depth;
  std::array<FixedStepper, 4> colour{};  ///< R, G, B, transparency, each << 16.
  /// 3/8 and 1/8 of the x step for steep edges, limited to +-1024 when large. Coverage and the
  /// shaders go by the crossings alone and do not read them.
  std::array<int32_t, 2> steepTerms{};
  uint16_t startFraction = 0;  ///< The fraction bits of the upper y.
  uint16_t endFraction = 0;    ///< The fraction bits of the lower y.
  /// Normal components << 16 (biased by 8191 where a shader says so); on vertex-coloured
  /// polygons the highlight colour.
  std::array<FixedStepper, 3> normal{};
  /// Eye space: the upper end's point, then the edge's current point after each line's walk.
  Vec3 eyeStart;
  Vec3 eyeDelta;  ///< Lower end minus upper end.
  Vec3 eyeCopy;   ///< x, y and z (0.0001 when z is zero) of the upper end.
  float eyeRatio = 0;
  float accumulator = 0;  ///< Lines walked since activation.
  TextureStepBlock* textureSteps = nullptr;
  bool steep = false;
  AttributeRecord* attributes = nullptr;
  /// (lower x - upper x) / (lower y - upper y) in 16.16; breaks ties of the x order.
  int32_t slope = 0;
};

/// An edge crossing the lines of the plain path, stepped one whole line at a time.
struct PlainActiveEdge {
  static constexpr ArenaKind kArenaKind = ArenaKind::PlainActiveEdge;

  PlainActiveEdge* next = nullptr;
  int16_t linesLeft = 0;
  int16_t startLine = 0;
  FixedStepper x;  ///< Pixels, from the edge stepper, less one pixel at the start.
  DepthStepper depth;
  std::array<FixedStepper, 4> colour{};
  AttributeRecord* attributes = nullptr;
};

// ---------------------------------------------------------------------------------------------
// The A-buffer.

enum class FragmentFlag : uint8_t {
  Clearing = 1u << 0,         ///< Removes what lies behind it under its mask.
  ShowsBackground = 1u << 1,  ///< The background line shows through it.
};
using FragmentFlags = Flags<FragmentFlag>;

/// A partly covering or transparent surface at one pixel, kept nearest first.
struct CoverageFragment {
  static constexpr ArenaKind kArenaKind = ArenaKind::CoverageFragment;

  CoverageFragment* next = nullptr;
  std::array<uint8_t, 3> colour{};  ///< B, G, R.
  uint8_t transparency = 0;         ///< 0 opaque, 255 clear: the line's inverted alpha.
  DepthCode depth = kDepthCodeNear;
  /// Coverage: bit 4i + j is sub-line i, quarter column j.
  uint16_t mask = 0;
  std::array<uint8_t, 3> secondColour{};  ///< B, G, R: added light such as a highlight.
  FragmentFlags flags;
  uint16_t secondColourFogged = 0;  ///< Non-zero when the second colour takes part in the fog.
  uint16_t ownerId = 0;
};

}  // namespace loomcast
