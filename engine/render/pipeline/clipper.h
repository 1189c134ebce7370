// The polygon clipper: a streaming Sutherland-Hodgman clipper against the sides of the view, the
// near limit and, while a mirror renders, one user plane. Each plane is a stage that holds only its
// first and its previous corner; a corner travels on as soon as it arrives, and closing the polygon
// feeds each stage's first corner through it once more. The output stage maps corners to the
// screen and hands each pair of consecutive corners to an `EdgeSink` as one edge.
//
// Positions are in scaled clip space (`ObjectClipMatrix`): in perspective the view pyramid is
// |x| <= z, |y| <= z, in orthographic projection |x| <= 1, |y| <= 1. Screen y grows with view y:
// line 0 is the bottom line of the frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/vector.h"
#include "engine/raster/scan_edges.h"
#include "engine/shading/fixed_point.h"
#include "engine/shading/frame_state.h"
#include "engine/shading/scan_records.h"

namespace loomcast {

/// Colours are 0..255 per channel, or the packed normal and reflection vector of a polygon lit per
/// pixel (8191 x component + 0x1FFF).
using CornerColour = std::array<uint16_t, 4>;

/// The surface steps of a face at a corner for its bump layers, packed as normals: the step across
/// (screen x + 1), then the step up (screen y + 1).
using PixelSteps = std::array<Vector16, 2>;

struct ClipCorner {
  static constexpr int kMadeByClipping = -1;

  Vec3 position;  ///< Scaled clip space.
  CornerColour colour{};
  CornerColour highlight{};      ///< The fourth value is spare.
  int corner = kMadeByClipping;  ///< Model-relative.
  /// Model-relative; a corner with a vertex is mapped to the screen from the projected vertices.
  int vertex = kMadeByClipping;
  /// The corner's texture coordinates, one record per layer of the face; null for none.
  const AttributeRecord* attributes = nullptr;
  PixelSteps pixelSteps{};
};

/// One end of a screen edge.
struct ScreenCorner {
  /// In pixels (plain path) or quarter pixels (A-buffer path), y as the screen mapping has it.
  Fixed16 x = 0;
  Fixed16 y = 0;
  /// The scaled depth (view z / projection distance, growing away from the eye), from which
  /// `CreateEdge` makes depth codes.
  double depth = 0;
  CornerColour colour{};
  CornerColour highlight{};
  const AttributeRecord* attributes = nullptr;
  PixelSteps pixelSteps{};
  /// The depth code of `depth`, where the corner's vertex already had one worked out.
  std::optional<DepthCode> depthCode;
};

/// A screen corner as the rasteriser's edge end. The highlight channels travel in the normal's
/// place: on vertex-coloured polygons that is what the normal pairs carry.
void SetEdgeEnd(EdgeVertex& end, const ScreenCorner& corner);

/// The surface steps of the face being clipped at a corner that clipping made, from the corner's
/// position (scaled clip space) and its packed normal.
class PixelStepSource {
 public:
  virtual ~PixelStepSource() = default;
  virtual PixelSteps At(Vec3 position, const CornerColour& packedNormal) const = 0;
};

/// Calls `edge(current, previous)` for each edge of the closed outline of `corners` that starts
/// from `corners[first]`: every later corner with the one before it, then `corners[first]` with
/// the last. Stops before an edge once `stopped()` holds.
template <typename Corner, typename Stopped, typename Edge>
void ForEachOutlineEdge(std::span<const Corner> corners, size_t first, Stopped stopped, Edge edge) {
  const size_t count = corners.size();
  if (count == 0) return;
  // Most callers start inside the outline: the division is left for the others.
  size_t next = first < count ? first : first % count;
  const Corner* previous = &corners[next];
  for (size_t i = 0; i < count; ++i) {
    if (stopped()) return;
    if (++next == count) next = 0;
    const Corner& current = corners[next];
    edge(current, *previous);
    previous = &current;
  }
}

/// Receives the edges of the polygon that is being clipped, `current` being the later corner.
class EdgeSink {
 public:
  virtual ~EdgeSink() = default;
  virtual void AddEdge(const ScreenCorner& current, const ScreenCorner& previous) = 0;
  /// True once memory has run short; the clipper then stops passing corners on.
  virtual bool OutOfMemory() const = 0;
};

/// The slopes of a window of the pixels `left`..`right` and lines `firstLine`..`lastLine`
/// (inclusive, line 0 at the bottom) inside an output of `width` x `height`.
ClipWindowSlopes MakeClipWindowSlopes(int left, int firstLine, int right, int lastLine, int width,
                                      int height);

/// The kept side of the user plane: a x + b y + c z + d < 0.0001, in scaled clip space.
struct UserClipPlane {
  float a = 0, b = 0, c = 0, d = 0;
};

/// Where a vertex of the object lies against the clipper's planes.
struct VertexClipCode {
  bool known = false;
  bool insideEveryStage = false;
  /// One bit per `ClipStage` whose outside the vertex lies on so far that no corner that clipping
  /// makes between such vertices can come back across: a polygon whose corners all share a bit
  /// leaves nothing.
  uint8_t beyond = 0;
};

/// Where a vertex meets the screen: its corners' x and y as the output stage gives them, and its
/// depth code.
struct ScreenPlace {
  Fixed16 x = 0;
  Fixed16 y = 0;
  DepthCode depthCode = kDepthCodeNear;
};

/// A vertex of the object's table as the output stage reads it.
struct ProjectedScreenPoint {
  float x = 0, y = 0;                ///< Screen position.
  float depth = 0;                   ///< View z.
  int16_t screenX = 0, screenY = 0;  ///< Rounded.
  VertexClipCode clip;               ///< Of its position in scaled clip space.
  /// The output stage's screen position (`PolygonClipper::FixedScreenPosition`) and the depth
  /// code of `depth`, worked out once for the vertex by the table's owner: every corner at the
  /// vertex reaches the screen there. Without them each corner works them out again.
  std::optional<ScreenPlace> place;
};

struct ClipSettings {
  bool perspective = true;
  bool fullQuality = false;   ///< The A-buffer path: colours interpolate, points keep fractions.
  bool regionRender = false;  ///< The window's slopes apply.
  bool nearTesting = true;
  bool mirror = false;  ///< The user plane applies.
  float nearLimit = 0;
  ClipWindowSlopes window;
  UserClipPlane userPlane;
  /// Clip space to the screen: pixels, or quarter pixels on the A-buffer path.
  ScreenMapping screen;
  /// The viewport's first column and line in the screen's units; corners made by clipping are kept
  /// from falling below them.
  int32_t firstColumn = 0;
  int32_t firstLine = 0;
};

enum class ClipStage : uint8_t { Left, Top, Right, Bottom, Near, Output, UserPlane };
inline constexpr int kClipStageCount = 7;

/// Clips one polygon after another. The projected vertices must outlive the clipper's use; which
/// stages apply is read from the settings once, when the clipper is made.
class PolygonClipper {
 public:
  PolygonClipper(const ClipSettings& settings, std::span<const ProjectedScreenPoint> vertices,
                 EdgeSink& sink)
      : settings_(settings), vertices_(vertices), sink_(sink), stageCount_(ActiveStages().size()) {}

  /// The code of a vertex at `position` (scaled clip space), for the table of projected vertices.
  [[nodiscard]] static VertexClipCode ClipCodeOf(const ClipSettings& settings, Vec3 position);
  /// The screen x and y that the output stage gives a corner at the table's vertex `point`.
  [[nodiscard]] static std::array<Fixed16, 2> FixedScreenPosition(
      const ClipSettings& settings, const ProjectedScreenPoint& point);

  /// The most corners of a polygon handed over whole to the sink, and of one whose
  /// corners the stages hold back while each proves inside.
  static constexpr size_t kMaxInsideCorners = 16;

  /// Forgets the corners of the last polygon.
  void BeginPolygon();
  /// Through every stage; `insideView` skips them all for an object wholly inside.
  void AddCorner(const ClipCorner& corner, bool insideView);
  void ClosePolygon(bool insideView);

  /// Sets `end` to the edge end of the output stage's corner for the table's vertex `vertex`,
  /// with these colours, coordinates and steps.
  void SetVertexEdgeEnd(EdgeVertex& end, size_t vertex, const CornerColour& colour,
                        const CornerColour& highlight, const AttributeRecord* attributes,
                        const PixelSteps& pixelSteps) const;
  /// Where the edges of a polygon of `count` corners that all lie inside every stage start, as
  /// `ForEachOutlineEdge` takes it: the stages pass such a polygon's corners on turned by one place
  /// per stage, and those of an object inside the view skip the stages (no turn). A caller that
  /// sets a polygon's corners out as edge ends itself (`SetVertexEdgeEnd`) and files its outline
  /// from this corner gets the edges that `BeginPolygon`, `AddCorner` and `ClosePolygon` would
  /// hand to the sink, in the same order.
  [[nodiscard]] size_t InsideTurn(size_t count, bool insideView) const {
    if (count == 0 || insideView) return 0;
    // The stages are few: the turn is found by subtraction, without a division.
    size_t turn = stageCount_;
    while (turn >= count) turn -= count;
    return turn;
  }

  /// Corners made by clipping get texture coordinates between those of their two ends, in records
  /// from `arena`; null turns that off.
  void SetAttributeArena(FrameArena* arena) { arena_ = arena; }
  /// Corners made by clipping take their surface steps from `source`; null leaves them none.
  void SetPixelStepSource(const PixelStepSource* source) { pixelSteps_ = source; }
  /// The texture coordinates of a corner made at `t` from `from` to `to` by another stage of the
  /// polygon's way to the screen (a panorama's splits), kept with those that clipping made. Null
  /// without an arena or coordinates, and when the arena ran out, which is then raised.
  const AttributeRecord* AttributesBetween(const AttributeRecord* from, const AttributeRecord* to,
                                           double t);
  /// The attribute lists of the corners made since the last release, one record per layer each.
  std::span<AttributeRecord* const> MadeAttributes() const { return madeAttributes_; }
  /// Gives back the attribute lists made since the last call.
  void ReleaseMadeAttributes();

 private:
  struct Stage {
    bool previousInside = false;
    ClipCorner first;
    ClipCorner previous;
  };
  struct OutputStage {
    bool started = false;
    ClipCorner first;
    ScreenCorner previous;
  };

  /// The stages that a corner passes before the output, in order.
  [[nodiscard]] std::span<const ClipStage> ActiveStages() const;
  [[nodiscard]] bool InsideEveryStage(Vec3 p) const;
  /// `InsideEveryStage` of a corner, answered once per vertex: the faces around a vertex share it.
  [[nodiscard]] bool CornerInsideEveryStage(const ClipCorner& corner);
  /// Sends the held corners through the stages and stops holding.
  void FlushHeld();
  /// Corners that every stage passes on, to the output as the stages would give them, and closed.
  void OutputInside(std::span<const ClipCorner> corners);
  void Pass(ClipStage stage, const ClipCorner& corner);
  void Step(ClipStage stage, const ClipCorner& corner);
  void Output(const ClipCorner& corner);
  ClipStage Next(ClipStage stage) const;
  bool Inside(ClipStage stage, Vec3 p) const;
  double PlaneValue(ClipStage stage, Vec3 p) const;
  ClipCorner Intersect(ClipStage stage, const ClipCorner& v, const ClipCorner& p);
  /// The coordinates of the corner made at `t` from `v` to `p`, at clip-space `depth`.
  const AttributeRecord* MadeCornerAttributes(const ClipCorner& v, const ClipCorner& p, double t,
                                              double depth);
  /// The coordinates at `inSpace` from `from` to `to`, and at `onScreen` along the edge's
  /// projection for layers whose coordinates follow the screen; null when the arena ran out.
  const AttributeRecord* InterpolateAttributes(const AttributeRecord* from,
                                               const AttributeRecord* to, double inSpace,
                                               double onScreen);
  /// Sets the screen x, y and depth code of `end` (an edge end or a screen corner) to those of
  /// the output stage's corner at the table's vertex `point`.
  template <typename End>
  void PlaceAtVertex(End& end, const ProjectedScreenPoint& point) const;
  ScreenCorner ToScreen(const ClipCorner& corner) const;

  const ClipSettings& settings_;
  std::span<const ProjectedScreenPoint> vertices_;
  EdgeSink& sink_;
  /// How many stages a corner passes before the output.
  size_t stageCount_;
  std::array<Stage, kClipStageCount> stages_{};
  /// One bit per `ClipStage` that has its polygon's first corner: a new polygon clears them all
  /// at once.
  uint8_t startedStages_ = 0;
  OutputStage output_;

  /// A polygon's first corners are held back while every one lies inside every stage. Such a
  /// polygon goes straight to the output, in the order that the stages would have given it.
  static constexpr size_t kHeldCorners = kMaxInsideCorners;
  std::array<ClipCorner, kHeldCorners> held_;
  size_t heldCount_ = 0;
  bool holding_ = true;

  /// Per vertex: the position last tested, and whether it was inside every stage.
  struct VertexInside {
    Vec3 position;
    bool known = false;
    bool inside = false;
  };
  std::vector<VertexInside> vertexInside_;
  FrameArena* arena_ = nullptr;
  const PixelStepSource* pixelSteps_ = nullptr;
  std::vector<AttributeRecord*> madeAttributes_;
};

template <typename End>
void PolygonClipper::PlaceAtVertex(End& end, const ProjectedScreenPoint& point) const {
  if (point.place) {
    end.x = point.place->x;
    end.y = point.place->y;
    end.depthCode = point.place->depthCode;
  } else {
    const auto [x, y] = FixedScreenPosition(settings_, point);
    end.x = x;
    end.y = y;
    end.depthCode.reset();
  }
}

// Inline, and written in place: the object renderer sets one for every corner of a polygon inside
// the view, and filling the rasteriser's edge end directly saves building a whole corner only to
// copy it.
inline void PolygonClipper::SetVertexEdgeEnd(EdgeVertex& end, size_t vertex,
                                             const CornerColour& colour,
                                             const CornerColour& highlight,
                                             const AttributeRecord* attributes,
                                             const PixelSteps& pixelSteps) const {
  const ProjectedScreenPoint& point = vertices_[vertex];
  PlaceAtVertex(end, point);
  end.eyeDepth = point.depth;
  end.colour = colour;
  end.normal = {static_cast<int16_t>(highlight[0]), static_cast<int16_t>(highlight[1]),
                static_cast<int16_t>(highlight[2])};
  end.attributes = attributes;
  end.vectorA = pixelSteps[0];
  end.vectorB = pixelSteps[1];
}

}  // namespace loomcast
