// The wireframe icons that stand for lights and cameras in the authoring views, in icon units.
//
// Each icon is a set of closed polylines through its vertices. Light icons point along +y from
// their origin; the camera looks along -z. The tables are built on first use and never change.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/core/vector.h"

namespace loomcast {

/// The stored values are those that callers pass.
enum class IconType : uint8_t {
  Bulb = 0,     ///< A point light.
  Distant = 1,  ///< Its last polyline is a crown around the arrow.
  Spot = 2,     ///< Its last three polylines are the cone, of radius 1 at y = 1.
  Camera = 100,
};

struct IconShape {
  std::span<const Vec3> vertices;
  /// Into `vertices`, polyline after polyline.
  std::span<const uint16_t> indices;
  std::span<const uint16_t> polylineLengths;
};

/// None for a type that has no icon.
std::optional<IconShape> GetIconTable(uint8_t type);
inline std::optional<IconShape> GetIconTable(IconType type) {
  return GetIconTable(static_cast<uint8_t>(type));
}

/// The spot light's cone: the base ring, and the apex and four rim points of its two sections.
inline constexpr int kSpotConeRingFirst = 28;
inline constexpr int kSpotConeRingCount = 20;
inline constexpr int kSpotConeSectionFirst = 61;
inline constexpr int kSpotConeSectionCount = 5;
inline constexpr int kSpotConePolylines = 3;
/// The crown of the distant light: its last polyline, and the ring of its last vertices.
inline constexpr int kDistantCrownVertices = 8;
/// The camera's lens hood, which can show the view pyramid instead.
inline constexpr int kCameraHoodFirst = 32;
inline constexpr int kCameraHoodCount = 8;

}  // namespace loomcast
