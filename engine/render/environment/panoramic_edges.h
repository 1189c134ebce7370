// The edges of polygons seen in a panorama: longitude across the picture (0 at the left border, a
// full turn at the right), latitude up it (the south pole on the bottom border, the north pole on
// the top). Straight edges become curves there, so each is split until every piece spans at most
// `kPanoramaAngleStep` as seen from the eye; a piece that crosses the seam (longitude 0) is cut
// into two that end on the left and the right borders, and the two crossings of a polygon are
// joined along the borders; a polygon that surrounds a pole, crossing the seam once, is closed
// along the border of that pole.
//
// Points are in the panorama's view space, the eye at the origin and longitude 0 along +z,
// growing towards -x; latitude grows with y. Corners arrive one at a time, as for the clipper;
// the edges go to an `EdgeSink` in screen units (pixels, or quarter pixels on the A-buffer path,
// line 0 at the bottom) with the distance from the eye, over the projection distance, as depth.
#pragma once

#include <numbers>
#include <optional>
#include <vector>

#include "engine/render/environment/reflection_coordinates.h"
#include "engine/render/pipeline/clipper.h"

namespace loomcast {

/// The finest step that the edges are split to, in radians.
inline constexpr double kPanoramaAngleStep = std::numbers::pi / 37;

/// Where the panorama lies on the screen, in the screen's units.
struct PanoramaScreen {
  double left = 0;
  double width = 1;  ///< A full turn of longitude.
  double bottom = 0;
  double height = 1;  ///< Half a turn of latitude.
  double projectionDistance = 1;
  bool fractional = false;  ///< The A-buffer path keeps fractions of its quarter pixels.

  /// Left, bottom, width and height of the frame's screen mapping.
  static PanoramaScreen Of(const ScreenMapping& screen, double projectionDistance);
};

/// The surface steps at the view-space point `p` of the plane through it with normal `n`: where
/// the plane moves when the panorama's point under `p` moves one screen unit across (longitude)
/// and up (latitude). A step along which the plane cannot be met is the line of sight's own.
PixelSteps PanoramaPixelSteps(const PanoramaScreen& screen, Vec3 p, Vec3 n);

class PanoramicEdges {
 public:
  PanoramicEdges(const PanoramaScreen& screen, EdgeSink& sink,
                 double angleStep = kPanoramaAngleStep)
      : screen_(screen), sink_(sink), angleStep_(angleStep) {}

  /// Corners made between two others get texture coordinates from `clipper`, which keeps them
  /// with its own until the polygon's are given back; null leaves them none.
  void SetAttributeSource(PolygonClipper* clipper) { attributeSource_ = clipper; }

  void BeginPolygon();
  /// `corner.position` is the corner's view-space point; its texture coordinates and surface
  /// steps go on with it.
  void AddCorner(const ClipCorner& corner);
  void ClosePolygon();

 private:
  struct Point {
    Vec3d view;
    CornerColour colour{};
    CornerColour highlight{};
    const AttributeRecord* attributes = nullptr;
    PixelSteps pixelSteps{};
    double x = 0, y = 0;  ///< Screen units.
    double depth = 0;
    bool made = false;  ///< By the subdivision, not a corner of the polygon.
  };

  Point Projected(const Vec3d& view, const CornerColour& colour, const CornerColour& highlight,
                  bool made) const;
  /// What a point at `t` from `a` to `b` carries besides its place: colours, texture coordinates
  /// and surface steps.
  void CarryBetween(const Point& a, const Point& b, double t, Point& into);
  /// The points made between `a` and `b`, in order from a, each taken as it is made.
  void Subdivide(const Point& a, const Point& b);
  void Take(const Point& point);
  void CrossSeam(const Point& point);
  void Emit(const Point& a, const Point& b);
  void ClosePole();

  PanoramaScreen screen_;
  EdgeSink& sink_;
  double angleStep_;
  PolygonClipper* attributeSource_ = nullptr;
  bool started_ = false;
  Point first_;
  Point previous_;
  /// The seam crossing that waits for its partner.
  std::optional<Point> pendingCrossing_;
  std::vector<std::pair<Point, Point>> pieces_;  ///< The subdivision's work list.
};

}  // namespace loomcast
