// A live source for the samplers' and frames' tests: a colour ramp computed from the sample point,
// which also keeps every point and normal it was asked for.
#pragma once

#include <algorithm>
#include <vector>

#include "engine/image/bitmap.h"
#include "engine/image/live_source.h"

namespace loomcast {

/// Red and green follow u and v in half texels, blue is w's whole texels; alpha is 255 at
/// texel rows from `alphaRow` up and 0 below.
class RampSource final : public LiveSourceRecord {
 public:
  static constexpr int32_t kFailure = 7;

  static Pixel ColourAt(const TexelPoint& p, int alphaRow = 0) {
    const auto byte = [](int64_t x) {
      return static_cast<uint8_t>(std::clamp<int64_t>(x, 0, 255));
    };
    return {byte(p.w >> 8), byte(p.v >> 7), byte(p.u >> 7),
            static_cast<uint8_t>(p.v >> 8 >= alphaRow ? 255 : 0)};
  }

  int32_t Sample(const TexelPoint& point, Pixel& colour, const Vector16& normal) const override {
    points.push_back(point);
    normals.push_back(normal);
    colour = ColourAt(point, alphaRow);
    return fail ? kFailure : 0;
  }

  int alphaRow = 0;
  bool fail = false;
  mutable std::vector<TexelPoint> points;
  mutable std::vector<Vector16> normals;
};

/// A live picture of `size` (which is all it stores) whose texels `source` computes; without one,
/// nothing computes them.
class LivePicture final : public Bitmap {
 public:
  explicit LivePicture(PixelSize size, const LiveSourceRecord* source = nullptr)
      : Bitmap(size, PixelCode::Argb32), source_(source) {}
  bool IsLiveSource() const override { return true; }
  const LiveSourceRecord* GetLiveSourceRecord() const override { return source_; }

 private:
  const LiveSourceRecord* source_;
};

}  // namespace loomcast
