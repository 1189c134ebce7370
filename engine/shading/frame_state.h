// The state of one software frame: the view it renders from, its depth mapping and switches, the
// per-line buckets, and the buffers of the line being built.
//
// A frame is one `ScanlineFrame` value, made by the frame render control for the call and passed by
// reference to every stage; nothing here is global, so a nested frame (a mirror, an environment
// face, a shadow map) is simply another value with its own `View`. The frame's records come from
// its `FrameArena`; tables and buffers are spans into the arena and are valid until the arena is
// released at the end of the frame.
//
// Screen space: x grows to the right and y upwards, as the renderer's projection gives them; line 0
// is the bottom line of the frame, and line y lands on row (height - 1 - y) of a top-down surface.
// The line capacity is 8,192 pixels and 8,192 lines.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "engine/core/matrix.h"
#include "engine/core/vector.h"
#include "engine/image/filter/surface_filter.h"
#include "engine/scene/ids.h"
#include "engine/shading/fixed_point.h"
#include "engine/shading/fog.h"
#include "engine/shading/frame_arena.h"
#include "engine/shading/light/light_falloff.h"
#include "engine/shading/material_render_record.h"
#include "engine/shading/scan_records.h"
#include "engine/shading/texture/texture_slots.h"

namespace loomcast {

struct ScanlineFrame;

inline constexpr int32_t kMaxLineWidth = 8192;
inline constexpr int32_t kMaxLines = 8192;
/// Edge crossings that one sub-line can hold.
inline constexpr int kMaxCrossingsPerSubLine = 128;

/// The result of `RenderScanlineFrame`.
enum class RenderResult : int32_t {
  /// Also when the line loop ended early on an abort or on running out of memory: the stop flag
  /// and the arena's out-of-memory flag tell the caller.
  Done = 0,
  Aborted = 12,
  SetupFailed = 13,
  OutOfMemory = 14,
  TooManyCrossings = 15,
};

/// What the frame clears to and shows through hold-outs.
enum class BackgroundMode : uint8_t {
  Colour = 0,
  Picture = 1,
  Black = 2,
};

/// Inclusive pixel bounds in screen space (y up): the frame is scanned from `firstLine` up to
/// `lastLine`.
struct LineRect {
  int32_t left = 0;
  int32_t firstLine = 0;
  int32_t right = -1;
  int32_t lastLine = -1;

  constexpr int32_t Width() const { return right - left + 1; }
  constexpr int32_t Height() const { return lastLine - firstLine + 1; }
};

/// First and last pixel written on the current line; empty while first > last.
struct TouchedSpan {
  int32_t first = 0;
  int32_t last = -1;

  constexpr bool IsEmpty() const { return first > last; }
  constexpr void Reset(const LineRect& rect) {
    first = rect.right;
    last = rect.left;
  }
  constexpr void Touch(int32_t x) {
    first = x < first ? x : first;
    last = x > last ? x : last;
  }
};

/// The screen lines of an object: of its own polygons, and of it with everything below it. A last
/// line of -1 means nothing of it is on screen.
struct ObjectLineRange {
  int16_t ownFirst = 0;
  int16_t ownLast = -1;
  int16_t subtreeFirst = 0;
  int16_t subtreeLast = -1;
};

/// The screen mapping of a frame: screen = centre + scale x (projected coordinate). On the A-buffer
/// path the x and y values are four times larger (quarter pixels) and `subpixelShift` is 2.
struct ScreenMapping {
  double centreX = 0;
  double centreY = 0;
  double centreZ = 1;
  double scaleX = 1;
  double scaleY = 1;
  double scaleZ = 1;  ///< The camera's projection distance.
  int subpixelShift = 0;
};

/// The slopes of a clip window inside the view: the side planes x = sR z, x = -sL z, y = sT z and
/// y = -sB z of scaled clip space (the lines x = sR and so on without perspective).
struct ClipWindowSlopes {
  double left = 1;
  double right = 1;
  double bottom = 1;
  double top = 1;
};

/// A plane of view space: the points p with Dot(normal, p) + offset = 0.
struct ViewPlane {
  Vec3d normal;
  double offset = 0;
};

/// What the frame renders from: the camera, the projection and where its picture lies. A value, so
/// that nested frames (mirrors, environment faces, shadow maps) can render from other cameras.
struct View {
  /// World to the camera's view space, as the scene's camera code builds it.
  Matrix4 worldToView;
  bool perspective = true;
  double lens = 0;  ///< 0 for none.
  /// What the viewport shows of the plane at the projection distance, in view space.
  double windowXMin = -1;
  double windowXMax = 1;
  double windowYMin = -1;
  double windowYMax = 1;
  double projectionDistance = 600;
  ScreenMapping screen;
  /// The view's pixels and the part of them that this frame renders, inclusive.
  LineRect viewport;
  LineRect renderRect;
  /// The frame's size in pixels as the view settings lay it out (which may differ from the
  /// viewport's); empty for a view without one, whose viewport stands for it.
  PixelSize frameSize;
  /// While only a region renders, the side planes narrow to it.
  bool regionClip = false;
  ClipWindowSlopes clipWindow;
  /// Environment faces: a panorama, longitude across and latitude up.
  bool panorama = false;
  /// A mirror's reflection: the mirror's plane. What lies on the eye's side of it stands in front
  /// of the mirror, not in it, and is clipped away.
  std::optional<ViewPlane> mirrorPlane;
  /// The mirror's material: the faces that show it are left out of its reflection.
  MaterialId mirrorMaterial;
};

/// The screen centre and scale of the projection divided by 4, kept for turning quarter-pixel
/// points back into eye space.
struct QuarterProjection {
  float centreX = 0;
  float centreY = 0;
  float scaleX = 1;
  float scaleY = 1;
  float zFactor = 0;
  float extraFactor = 0;
};

/// How the lighting code finds view space. Depth codes measure scaled depth (view z / distance); a
/// screen point taken back with the quarter projection (`QuarterProjection`) is a point of scaled
/// clip space, and the three factors turn it into view space, where the lights are: half the
/// projection window's width and height, and the distance. The window is the view-space extent of
/// the view at `distance`, which view directions are made from.
struct LightingProjection {
  double factorX = 1;
  double factorY = 1;
  double factorZ = 1;
  double distance = 1;
  double windowLeft = -1;
  double windowRight = 1;
  double windowYAtFirstLine = -1;  ///< The window's y at the viewport's first (lowest) line.
  double windowYAtLastLine = 1;
};

/// The view directions of the row last lit per pixel: five samples across it, from its left edge
/// to its right edge, which share y and z. Emptied at the start of every frame.
struct ViewRowCache {
  int32_t row = -1;  ///< -1 when empty.
  int32_t step = 1;  ///< Pixels between samples.
  std::array<int16_t, 5> x{};
  int16_t y = 0;
  int16_t z = 0;
};

/// What the environment lookup needs of the frame, made once per frame: the view-space size of one
/// pixel on the projection window, and the rotation from view directions to the world's.
struct EnvironmentFrame {
  double pixelWidth = 1;
  double pixelHeight = 1;
  /// View directions into the environment's: the world's, turned as the environment's panoramas
  /// are rendered. Translation zero.
  Matrix4 viewToWorld;
};

/// 2x2 supersampling of the A-buffer lines.
struct SupersampleState {
  bool active = false;
  LineRect savedViewport;
  bool evenLineSaved = false;
  TouchedSpan savedSpan;
  std::span<uint32_t> savedColour;
  std::span<uint16_t> savedDepth;
  std::span<uint16_t> savedOwner;
};

/// The bounds of a line's fragment range while it holds none.
inline constexpr int32_t kNoFirstFragmentPixel = std::numeric_limits<int32_t>::max();
inline constexpr int32_t kNoLastFragmentPixel = std::numeric_limits<int32_t>::min();

/// The buffers of the line being built, each `kMaxLineWidth` long plus a margin.
struct LineBuffers {
  /// Bytes B, G, R, A per pixel, the alpha byte inverted (0 opaque, 255 clear) until the line is
  /// written out.
  std::span<uint32_t> colour;
  std::span<DepthCode> depth;      ///< Of the nearest opaque surface; `kDepthCodeEmpty` for none.
  std::span<uint16_t> owner;       ///< Owner id of the surface in `colour`; 0xFFFF for none.
  std::span<uint16_t> coverage;    ///< 16-sample masks of the polygon being scanned.
  std::span<uint32_t> background;  ///< This line's background, colour or picture row.
  std::span<CoverageFragment*> fragments;  ///< Per pixel, nearest first.
  /// The pixels that hold fragments lie within first..last; first > last while none do, so that
  /// each insert widens the range with a plain min and max.
  int32_t firstFragmentPixel = kNoFirstFragmentPixel;
  int32_t lastFragmentPixel = kNoLastFragmentPixel;

  [[nodiscard]] bool HasFragments() const { return firstFragmentPixel <= lastFragmentPixel; }
  /// The empty range, once the line's fragments are resolved.
  void ForgetFragmentRange() {
    firstFragmentPixel = kNoFirstFragmentPixel;
    lastFragmentPixel = kNoLastFragmentPixel;
  }
};

/// A line pixel from R, G, B and transparency (0 opaque).
constexpr uint32_t PackLinePixel(uint8_t r, uint8_t g, uint8_t b, uint8_t transparency) {
  return uint32_t{b} | uint32_t{g} << 8 | uint32_t{r} << 16 | uint32_t{transparency} << 24;
}
constexpr uint8_t LinePixelBlue(uint32_t p) { return static_cast<uint8_t>(p); }
constexpr uint8_t LinePixelGreen(uint32_t p) { return static_cast<uint8_t>(p >> 8); }
constexpr uint8_t LinePixelRed(uint32_t p) { return static_cast<uint8_t>(p >> 16); }
constexpr uint8_t LinePixelTransparency(uint32_t p) { return static_cast<uint8_t>(p >> 24); }

/// A frame rendered into a picture (an environment face, a mirror picture, a picture file) takes
/// its lines' background from the pass and hands the finished lines to it.
class PicturePass {
 public:
  virtual ~PicturePass() = default;
  /// Fills `first`..`last` of the frame's line buffers with the pass's background for `line`.
  /// Under 2x2 supersampling (`doubled`) first..last are in doubled units: each background pixel
  /// fills two line pixels.
  virtual void FillLine(ScanlineFrame& frame, int32_t first, int32_t last, int32_t line,
                        bool doubled) = 0;
  /// Takes the finished line, its alpha already turned back; false when the pass failed.
  [[nodiscard]] virtual bool DeliverLine(ScanlineFrame& frame, int32_t first, int32_t last,
                                         int32_t line) = 0;
};

/// Where a frame's lines go: the outputs of the views' render target, whose rows run top-down, so
/// that line y is row (height - 1 - y); or a picture pass.
struct FrameOutput {
  SurfaceFilter* target = nullptr;
  int32_t targetWidth = 0;
  int32_t targetHeight = 0;
  PicturePass* picturePass = nullptr;
  /// The background colour as a line pixel: B, G, R and 0xFF (clear, inverted).
  uint32_t background = 0xFF000000;
  bool showBackground = true;  ///< Otherwise lines start black.
  bool keepAlpha = false;      ///< Lines are written with their alpha as it is, inverted.
};

/// The scene-wide switches that a frame reads, resolved once when it starts: from the scene's
/// settings and the host's request by `ApplyFrameSettings`, and from the frame's lights by the
/// light table's set-up.
struct FrameSwitches {
  bool aBuffer = false;  ///< Render type 2; else the plain path.
  bool fog = false;
  /// 2 x 2 supersampling, where the frame is small enough to double.
  bool doubleResolution = false;
  bool eyePositionsNeeded = false;
  bool shadowsActive = false;
  bool perPixelPointLights = false;
  /// The scene's edge option byte; the active edges read bit 0 for their steep-edge terms.
  uint8_t edgeOptions = 0;
  /// The highlight falloff: bit 0 the exponential law, else the angle table, and 0 the power law.
  uint8_t specularMode = 2;
  /// Both span shaders shade one pixel more on each side of a span, with the values of the pixel
  /// beside it: the scene's precise-edge option.
  bool widenSpans = false;
  /// Partly covered pixels of vertex-coloured spans take the mean depth of the span's outline
  /// clipped to them, unclamped: the scene's precise-edge option.
  bool exactCoverage = false;
  /// A-buffer frames average texture layers over each pixel's footprint (the scene's filtered
  /// textures); otherwise they read the texel under the pixel's centre.
  bool filteredTextures = false;
  bool someLightAttenuates = false;
  /// A mirror reflection renders: mirror faces are skipped and the user clip plane applies.
  bool mirrorRender = false;
  /// Strong highlights go to the target's outputs as flare points.
  bool collectFlares = false;
};

/// Everything one software frame holds while it renders.
struct ScanlineFrame {
  FrameArena& arena;
  View view;
  FrameSwitches switches;
  FrameOutput output;

  LineRect renderRect;  ///< Doubled under supersampling.
  int32_t currentLine = 0;
  TouchedSpan touched;

  std::span<ValueList> objectBuckets;  ///< Per line: object indices, or bit 31 for a subtree.
  std::span<ScanEdge*> edgeBuckets;    ///< Per line: edges whose first line it is.
  std::span<ObjectLineRange> objectLines;
  ScanPolygon* activePolygons = nullptr;

  DepthMapping depth;
  uint16_t depthBias = 0;
  QuarterProjection quarter;
  LightingProjection lighting;
  ViewRowCache viewRow;
  EnvironmentFrame environment;
  BackgroundMode backgroundMode = BackgroundMode::Colour;
  SupersampleState supersample;

  LineBuffers lines;
  std::span<MaterialRenderRecord> materials;
  std::span<RenderLight> lights;  ///< Entry 0 the ambient light.
  /// For each light from entry 1 on, `kAttenuationSteps` squared distances (decreasing) at which
  /// its attenuation is 1/255 .. 254/255; empty when no light attenuates.
  std::span<const float> attenuationTable;
  /// The soft edge of the scene's spread (0 degrees: a hard terminator).
  SoftEdgeTable softEdge;
  /// Where the frame control keeps the soft edge between frames; null: the frame builds its own.
  SoftEdgeCache* softEdgeCache = nullptr;
  /// Built at the start of every frame; off unless the scene's fog is on.
  FogRamp fog;
  /// The resolution and test settings of this frame's shadow maps.
  ShadowFrameState shadow;

  /// Comparisons made while sorting polygons into the active list.
  uint32_t statistics = 0;
  RenderResult result = RenderResult::Done;
  /// The pictures that the frame's materials use, and what the frame made for them.
  TextureSlotTable textureSlots;

  bool OutOfMemory() const { return arena.OutOfMemory(); }
};

}  // namespace loomcast
