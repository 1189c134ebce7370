// The integer rectangle that surfaces, filters, devices and views pass to one another.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/core/numeric.h"

namespace loomcast {

/// Right and bottom are exclusive. Nothing here puts a reversed rectangle in order.
struct PixelRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;

  constexpr int32_t Width() const { return Saturate<int32_t>(int64_t{right} - left); }
  constexpr int32_t Height() const { return Saturate<int32_t>(int64_t{bottom} - top); }
  constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
  constexpr bool operator==(const PixelRect&) const = default;

  constexpr bool Contains(int32_t x, int32_t y) const {
    return x >= left && x < right && y >= top && y < bottom;
  }

  /// The bounds of both. An empty rectangle counts with its coordinates like any other.
  constexpr PixelRect Union(const PixelRect& other) const {
    return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom)};
  }
  constexpr PixelRect Intersection(const PixelRect& other) const {
    return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
            std::min(bottom, other.bottom)};
  }

  constexpr void UnionWith(const PixelRect& other) { *this = Union(other); }
  constexpr void IntersectWith(const PixelRect& other) { *this = Intersection(other); }

  /// Becomes the overlap of `a` and `b`, and says whether there is one.
  constexpr bool SetIntersection(const PixelRect& a, const PixelRect& b) {
    *this = a.Intersection(b);
    return !IsEmpty();
  }
};

}  // namespace loomcast
