// Lens flares: stars of fading rays drawn over the bright highlights of a finished frame.
//
// While a frame is lit, each pixel whose highlight is strong enough reaches the views' outputs as
// a flare point (`Surface::AddFlarePoint`); a `FlareCollector` among them keeps the points, grouped
// by the two keys the lighting gives (the surface and the light), in the order they came. After
// the frame, a `FlareEffect` over the finished picture groups each key's points by distance, reads
// how bright the picture really is under them, and draws a star over every bright group.
//
// Points arrive in the renderer's screen space, y up: a point on line y lies on picture row
// (height - 1 - y). Everything after that is in picture pixels, rows top-down; a ray at angle a
// runs toward (cos a, sin a) in those pixels.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/core/memory_block.h"
#include "engine/image/filter/surface_filter.h"
#include "engine/scene/settings/render_settings.h"

namespace loomcast {

/// The points of one frame. A failed allocation drops the list, and the frame has no flares.
class FlarePointList {
 public:
  /// Records a point at column `x` and top-down picture row `row`.
  void Add(int32_t surface, int32_t light, int32_t x, int32_t row);
  void Reset();
  bool IsEmpty() const { return keyCount_ == 0; }
  /// An allocation failed since the list was made: it holds no points and takes none.
  bool Dropped() const { return dropped_; }

  struct Point {
    int32_t x = 0;
    int32_t row = 0;
    uint32_t next = kEnd;  ///< The next point of the same keys.
    uint32_t used = 0;     ///< Taken by a group during detection.
  };
  struct Key {
    int32_t surface = 0;
    int32_t light = 0;  ///< 15 bits.
    uint32_t first = 0;
  };
  static constexpr uint32_t kEnd = 0xFFFFFFFF;

  // For the detection: the keys in the order they first came, and for each its first point, then
  // the later ones, the latest first.
  uint32_t KeyCount() const { return keyCount_; }
  const Key& KeyAt(uint32_t index) const { return Keys()[index]; }
  Point& PointAt(uint32_t index) { return Points()[index]; }

 private:
  Key* Keys() const { return reinterpret_cast<Key*>(const_cast<uint8_t*>(keys_.Data())); }
  Point* Points() const { return reinterpret_cast<Point*>(const_cast<uint8_t*>(points_.Data())); }
  [[nodiscard]] bool Grow(MemoryBlock& block, size_t used, size_t recordSize);
  void Fail(const char* message);

  // The keys' index: an open-addressed table of key index + 1 (0 for an empty slot), at most half
  // full, so that finding a key takes the same time however many there are.
  uint32_t* Index() const {
    return reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(index_.Data()));
  }
  size_t IndexCapacity() const { return index_.Size() / sizeof(uint32_t); }
  /// Room in the index for one more key.
  [[nodiscard]] bool GrowIndex();
  /// The slot that holds the key, or the empty one where it would go.
  size_t IndexSlot(int32_t surface, int32_t light) const;

  MemoryBlock keys_;
  MemoryBlock points_;
  MemoryBlock index_;
  uint32_t keyCount_ = 0;
  uint32_t pointCount_ = 0;
  uint32_t lastKey_ = 0;  ///< Points of one span mostly share their keys.
  bool dropped_ = false;
};

/// A picture without pixels that keeps the flare points of the frame drawn into it. It is made for
/// one frame, which has flares when the scene's settings have them on as it begins, until a mirror
/// shows a highlight or the list runs out of memory.
class FlareCollector final : public Surface {
 public:
  /// `height`: of the frame, to turn lines into rows.
  explicit FlareCollector(int height = 0) : height_(height), on_(RenderSettings().flares.enabled) {}
  PixelSize GetSize() const override { return {}; }
  void AddFlarePoint(int surface, int light, int x, int line) override;

  void SetHeight(int height) { height_ = height; }
  FlarePointList& Points() { return points_; }
  /// Whether this frame still has flares.
  bool IsOn() const { return on_ && !points_.Dropped(); }

 private:
  int height_;
  bool on_;
  FlarePointList points_;
};

/// Draws the flares of a frame's points over its picture: reads input 0 and writes every output
/// (the picture itself among them, so that rays add up).
class FlareEffect final : public SurfaceFilter {
 public:
  explicit FlareEffect(FlarePointList& points) : points_(points) {}

  /// The ray length limit and the brightness a highlight needs, at the frame's scale: how large
  /// the frame rectangle is against the frame's size.
  void ComputeScale();
  /// Rays stay inside `rows` (picture pixels, rows top-down): the part of the picture that the
  /// frame drew. Without it they stay inside the clip window.
  void LimitTo(const PixelRect& rows) { limit_ = rows; }
  /// Detects and draws; the list is empty afterwards, also when an abort request stopped it.
  ImageStatus Run() override;

  int RayLengthLimit() const { return rayLengthLimit_; }
  int LuminanceThreshold() const { return luminanceThreshold_; }
  double Scale() const { return scale_; }

  /// One star: `count` rays of `length` pixels from (x, row), the first at `angle` radians, each
  /// `width` pixels wide and fading from `colour` at the centre to nothing at its end.
  void DrawFlare(int32_t x, int32_t row, double angle, int32_t length, int32_t width, int count,
                 Pixel colour);

 private:
  /// The groups of one key's points, one after another, until none is left.
  void DetectKey(uint32_t key, const FlareParameters& flares);
  void DrawRay(int32_t x, int32_t row, int32_t endX, int32_t endRow, int32_t width, Pixel colour,
               const PixelRect& work);
  /// Adds `weight`/256 of `colour` to the pixel, saturating.
  void RaisePixel(int32_t x, int32_t row, int32_t weight, Pixel colour, const PixelRect& work);
  std::optional<Pixel> ReadPixel(int32_t x, int32_t row) const;

  FlarePointList& points_;
  std::optional<PixelRect> limit_;
  int rayLengthLimit_ = 0;
  int luminanceThreshold_ = 0;
  double scale_ = 1;
};

}  // namespace loomcast
