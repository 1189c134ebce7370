/*
 * Gathers highlight points while a frame is lit and turns them into stars over the finished
 * picture. The list chains the points that share a surface and a light; `Run` takes one such key
 * at a time, splits its chain into groups of near points, measures their brightness in the picture
 * and draws a star over each group that is bright enough. `ComputeScale` has to come before `Run`:
 * until then the ray length limit is 0 and no ray is drawn.
 */
#include "engine/render/lens_flares.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/host.h"
#include "engine/core/numeric.h"
#include "engine/core/stop_flag.h"
#include "engine/render/frame_control.h"
#include "engine/scene/camera/projection.h"
#include "engine/shading/render_passes.h"

namespace loomcast {
namespace {

/// The list grows by this much at a time.
constexpr size_t kListStep = 16384;
constexpr int32_t kNoBrightness = -99;
/// Degrees to radians with pi as 3.14159, as the angle parameter has always been turned.
constexpr double kFlareRadiansPerDegree = 0.01745327777777778;
constexpr Pixel kFlareColour = Pixel::FromRgb(200, 200, 200);
constexpr int32_t kRayWidth = 2;
constexpr int32_t kShortestRay = 8;

/// The smallest index of keys, in slots.
constexpr size_t kFirstIndexCapacity = 256;

// `IndexSlot` keeps only the low bits of the hash, so the high bits are folded down into them. The
// products are unsigned and may wrap.
uint32_t KeyHash(int32_t surface, int32_t light) {
  const uint32_t h =
      static_cast<uint32_t>(surface) * 0x9E3779B1u ^ static_cast<uint32_t>(light) * 0x85EBCA77u;
  return h ^ (h >> 15);
}

int32_t Luminance(Pixel p) { return (30 * p.red + 59 * p.green + 11 * p.blue) / 100; }

/// A 16.16 stepper from `from` to `to` over `steps`, biased by 1/32 of a unit.
struct RayStepper {
  // The bias makes up for a step cut toward zero. From 0 to 1 over 3 steps the step is 21845, and
  // three of them make 65535, just short of 1; with 0x800 added, `Whole` gives 1.
  int32_t value;
  int32_t step;
  RayStepper(int32_t from, int32_t to, int32_t steps)
      : value(from * 65536 + 0x800),
        step(from == to || steps == 0 ? 0 : (to - from) * 65536 / steps) {}
  int32_t Whole() const { return value >> 16; }
  int32_t Fraction() const { return (value >> 8) & 0xFF; }  ///< Top 8 bits of the fraction.
  void Advance() { value += step; }
};

}  // namespace

// Makes room for one more record; `used` is in bytes. Growth at least doubles the block: 16-byte
// points start with room for 1024, then 2048. The block may move, so record pointers must be
// fetched again afterwards.
bool FlarePointList::Grow(MemoryBlock& block, size_t used, size_t recordSize) {
  if (block.Size() >= used + recordSize) return true;
  return block.Resize(std::max(used + kListStep, 2 * block.Size()));
}

// `Reset` leaves `dropped_` alone, so the collector's `IsOn` stays false after a failure.
void FlarePointList::Fail(const char* message) {
  DebugMessage(message);
  Reset();
  dropped_ = true;
}

// Counts the coming key too: 256 slots take 128 keys, and the 129th doubles them. The capacity
// stays a power of two, which the mask in `IndexSlot` needs.
bool FlarePointList::GrowIndex() {
  const size_t capacity = IndexCapacity();
  if (2 * (size_t{keyCount_} + 1) <= capacity) return true;
  MemoryBlock grown;
  const size_t wanted = std::max(kFirstIndexCapacity, 2 * capacity);
  if (!grown.Allocate(wanted * sizeof(uint32_t))) return false;
  // The new block must be in place before the loop, because `Index` and `IndexSlot` work on the
  // member. A slot depends on the capacity, so the keys are all entered anew.
  std::swap(index_, grown);
  for (uint32_t k = 0; k < keyCount_; ++k) {
    Index()[IndexSlot(Keys()[k].surface, Keys()[k].light)] = k + 1;
  }
  return true;
}

// Linear probing, which ends because a table at most half full has an empty slot. `GrowIndex` must
// have made a table before the first call.
size_t FlarePointList::IndexSlot(int32_t surface, int32_t light) const {
  const size_t mask = IndexCapacity() - 1;
  for (size_t slot = KeyHash(surface, light) & mask;; slot = (slot + 1) & mask) {
    const uint32_t entry = Index()[slot];
    if (entry == 0) return slot;
    const Key& key = Keys()[entry - 1];
    if (key.surface == surface && key.light == light) return slot;
  }
}

void FlarePointList::Add(int32_t surface, int32_t light, int32_t x, int32_t row) {
  light &= 0x7FFF;
  if (!Grow(points_, size_t{pointCount_} * sizeof(Point), sizeof(Point))) {
    Fail(pointCount_ == 0 ? "Could not allocate EMS for flares List - flares deactivated."
                          : "Could not allocate additional EMS for flares list - flares "
                            "deactivated.");
    return;
  }
  const uint32_t index = pointCount_;
  Points()[index] = {.x = x, .row = row};
  const auto matches = [&](uint32_t k) {
    return Keys()[k].surface == surface && Keys()[k].light == light;
  };
  uint32_t key = keyCount_;
  size_t slot = 0;
  if (lastKey_ < keyCount_ && matches(lastKey_)) {
    key = lastKey_;
  } else {
    if (!GrowIndex()) {
      Fail("Could not allocate additional EMS for flares list - flares deactivated.");
      return;
    }
    slot = IndexSlot(surface, light);
    if (Index()[slot] != 0) key = Index()[slot] - 1;
  }
  if (key < keyCount_) {
    // Behind the key's first point, before the later ones.
    Point& first = Points()[Keys()[key].first];
    // Keeping the first point at the head makes insertion constant in time without a tail: points
    // 0, 1, 2, 3 of one key are chained 0, 3, 2, 1.
    Points()[index].next = first.next;
    first.next = index;
  } else {
    if (!Grow(keys_, size_t{keyCount_} * sizeof(Key), sizeof(Key))) {
      Fail("Could not allocate additional EMS for flares list - flares deactivated.");
      return;
    }
    Keys()[keyCount_++] = {.surface = surface, .light = light, .first = index};
    Index()[slot] = keyCount_;
  }
  lastKey_ = key;
  ++pointCount_;
}

void FlarePointList::Reset() {
  keys_.Free();
  points_.Free();
  index_.Free();
  keyCount_ = pointCount_ = lastKey_ = 0;
}

void FlareCollector::AddFlarePoint(int surface, int light, int x, int line) {
  // A mirror's picture makes no flares: a highlight in it switches them off for the rest of the
  // frame.
  if (GetRenderPasses().mirrorPass) on_ = false;
  if (!IsOn()) return;
  points_.Add(surface, light, x, height_ - line - 1);
}

// The scale is the mean of the height and width ratios. At scale 1 a size of 50 allows rays of 90
// pixels and an intensity of 50 asks for luminance 128; at half the frame each way these fall to
// 45 and 64.
void FlareEffect::ComputeScale() {
  const PixelRect rect = GetFrameRect();
  const PixelSize size = GetFrameSize();
  const auto ratio = [](int part, int whole) {
    return whole != 0 ? static_cast<double>(part) / whole : 1.0;
  };
  scale_ = (ratio(rect.Height(), size.height) + ratio(rect.Width(), size.width)) * 0.5;
  const FlareParameters& flares = RenderSettings().flares;
  rayLengthLimit_ = Truncate<int>(flares.size * 180 * scale_ * 0.01);
  luminanceThreshold_ = Truncate<int>(scale_ * (flares.intensity * 256 / 100));
}

ImageStatus FlareEffect::Run() {
  const FlareParameters& flares = RenderSettings().flares;
  for (uint32_t key = 0; key < points_.KeyCount(); ++key) {
    if (PollAbortRequest()) break;
    DetectKey(key, flares);
  }
  points_.Reset();
  return ImageStatus::Done;
}

// Each round of the outer loop gathers one group. A bright point opens the box, and others join
// while they lie closer than the threshold to its middle, which moves as the box grows. With a
// threshold of 20, columns 100 and 110 form one group, and a point at 200 waits for the next
// round.
void FlareEffect::DetectKey(uint32_t key, const FlareParameters& flares) {
  const PixelSize size = GetInput(0) ? GetInput(0)->GetSize() : PixelSize{};
  for (bool pointsOver = true; pointsOver;) {
    pointsOver = false;
    int32_t minX = size.width, maxX = 0, minRow = size.height, maxRow = 0;
    int32_t brightest = kNoBrightness;
    int32_t energy = 0;
    for (uint32_t i = points_.KeyAt(key).first; i != FlarePointList::kEnd;) {
      FlarePointList::Point& point = points_.PointAt(i);
      i = point.next;
      if (point.used) continue;
      // Points far from the group's centre wait for a later round.
      if (maxX >= minX && (std::abs((minX + maxX) / 2 - point.x) >= flares.threshold ||
                           std::abs((minRow + maxRow) / 2 - point.row) >= flares.threshold)) {
        pointsOver = true;
        continue;
      }
      // Marked before the picture is read, so that a dark or unreadable point does not come back
      // in the next round.
      point.used = 1;
      const std::optional<Pixel> pixel = ReadPixel(point.x, point.row);
      const int32_t luminance = pixel ? Luminance(*pixel) : 0;
      if (!pixel || luminance < luminanceThreshold_) continue;
      minX = std::min(minX, point.x);
      maxX = std::max(maxX, point.x);
      minRow = std::min(minRow, point.row);
      maxRow = std::max(maxRow, point.row);
      brightest = std::max(brightest, luminance);
      // Whole hundreds only: luminance 200 and up adds 2, 100 and up adds 1, less adds 0.
      energy += luminance / 100;
    }
    if (maxX == minX) ++maxX;
    if (brightest == kNoBrightness) continue;
    // A size of 50 and an energy of 30 give 30 pixels. The limit is applied last, so it can go
    // below the shortest ray.
    int32_t length = flares.size * energy * 2 / 100;
    if (length < kShortestRay) length = kShortestRay;
    if (length > rayLengthLimit_) length = rayLengthLimit_;
    DebugMessage("nrg = " + std::to_string(energy) + "\n");
    DrawFlare((minX + maxX) >> 1, (minRow + maxRow) >> 1, flares.angle * kFlareRadiansPerDegree,
              length, kRayWidth, flares.count, kFlareColour);
  }
}

void FlareEffect::DrawFlare(int32_t x, int32_t row, double angle, int32_t length, int32_t width,
                            int count, Pixel colour) {
  if (count <= 0) return;
  // Inclusive bounds. The clip window counts lines from the bottom; the picture's rows run down.
  const int height = GetInput(0) ? GetInput(0)->GetSize().height : 0;
  const LineRect& clip = GetClipWindow().rect;
  const PixelRect within =
      limit_ ? PixelRect{limit_->left, limit_->top, limit_->right - 1, limit_->bottom - 1}
             : PixelRect{clip.left, height - 1 - clip.lastLine, clip.right,
                         height - 1 - clip.firstLine};
  const PixelRect work{std::max(within.left, x - length), std::max(within.top, row - length),
                       std::min(within.right, x + length), std::min(within.bottom, row + length)};
  const double step = 6.28318 / count;
  // Half a step short of the full circle, so that rounding can neither add nor lose a ray: with 6
  // rays the last stands at 5.236, the end at 5.760 and a seventh would be at 6.283.
  const double end = (2 - 1.0 / count) * 3.14159;
  for (int k = 0; k * step < end; ++k) {
    const double a = angle + k * step;
    DrawRay(x, row, x + Truncate<int32_t>(length * std::cos(a) + 0.5),
            row + Truncate<int32_t>(length * std::sin(a) + 0.5), width, colour, work);
  }
}

// The longer axis moves one pixel per step, so the other moves by at most one, and the weights
// below rely on that. A ray whose ends coincide has no steps and draws nothing.
void FlareEffect::DrawRay(int32_t x, int32_t row, int32_t endX, int32_t endRow, int32_t width,
                          Pixel colour, const PixelRect& work) {
  // Stepped along the longer axis; the run across it covers `width` pixels and a fraction.
  const bool alongX = std::abs(endX - x) >= std::abs(endRow - row);
  int32_t major = alongX ? x : row;
  const int32_t majorEnd = alongX ? endX : endRow;
  const int32_t minorStart = alongX ? row : x;
  const int32_t steps = std::abs(majorEnd - major);
  const int32_t direction = majorEnd >= major ? 1 : -1;
  RayStepper minor(minorStart, alongX ? endRow : endX, steps);
  RayStepper red(colour.red, 0, steps), green(colour.green, 0, steps), blue(colour.blue, 0, steps);
  int32_t previous = minor.Whole();
  int32_t previousFraction = minor.Fraction();
  for (int32_t s = 0; s < steps; ++s) {
    minor.Advance();
    const int32_t m = minor.Whole();
    const int32_t f = minor.Fraction();
    int32_t first = m - (width + 1) / 2;
    int32_t last = first + width;
    // How much of the pixel the ray covers, in 1/256, between the previous and the present
    // position. Within one pixel row, fractions 32 and 64 give j = 48 and, for width 2, weights
    // 208, 256, 48. Across a border j is the small triangle past it: from 192 up to 64 the weights
    // are 16, 240, 240, 16. Both add up to 512, two pixels. The lambda sees `first` and `last` as
    // widened below.
    const auto weightOf = [&](int32_t at) -> int32_t {
      if (m == previous) {
        const int32_t j = (f + previousFraction) / 2;
        return at == last ? j : at == first ? 256 - j : 256;
      }
      const int32_t j =
          previous < m ? f * f / ((f - previousFraction) * 2 + 512)
                       : previousFraction * previousFraction / ((previousFraction - f) * 2 + 512);
      const int32_t q = (f + previousFraction + 256) / 2 - j;
      if (at == last) return j;
      if (at == first) return 256 - q;
      if (at == first + 1) return width == 1 ? q - j : 256 - j;
      if (at == last - 1) return q;
      return 256;
    };
    if (m > previous) --first;
    if (m < previous) ++last;
    const Pixel shade = Pixel::FromRgb(red.Whole(), green.Whole(), blue.Whole());
    for (int32_t at = first; at <= last; ++at) {
      const int32_t weight = weightOf(at);
      if (alongX) {
        RaisePixel(major, at, weight, shade, work);
      } else {
        RaisePixel(at, major, weight, shade, work);
      }
    }
    previous = m;
    previousFraction = f;
    major += direction;
    // The colour advances after its use, unlike the position, so the first run has the full
    // colour.
    red.Advance();
    green.Advance();
    blue.Advance();
  }
}

std::optional<Pixel> FlareEffect::ReadPixel(int32_t x, int32_t row) const {
  Pixel pixel;
  const std::span<const Pixel> read = ReadPixels({&pixel, 1}, x, row);
  if (read.empty()) return std::nullopt;
  return read.front();
}

void FlareEffect::RaisePixel(int32_t x, int32_t row, int32_t weight, Pixel colour,
                             const PixelRect& work) {
  if (x < work.left || x > work.right || row < work.top || row > work.bottom) return;
  const FieldSelector fields = RenderSettings().fields;
  if ((fields == FieldSelector::OddLines && (row & 1) == 0) ||
      (fields == FieldSelector::EvenLines && (row & 1) != 0)) {
    return;
  }
  // Reads back what earlier rays left, so crossing rays add up: 180 raised by half of 200 would be
  // 280 and stops at 255.
  const std::optional<Pixel> read = ReadPixel(x, row);
  if (!read) return;
  // A steep crossing can give a weight beyond a whole pixel; no ray darkens one.
  weight = std::clamp(weight, 0, 256);
  const auto raise = [weight](uint8_t channel, uint8_t add) {
    return static_cast<uint8_t>(std::min(channel + weight * add / 256, 255));
  };
  const Pixel raised{raise(read->blue, colour.blue), raise(read->green, colour.green),
                     raise(read->red, colour.red), read->alpha};
  WritePixels(x, row, {&raised, 1});
}

}  // namespace loomcast
