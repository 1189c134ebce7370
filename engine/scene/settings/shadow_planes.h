// The wall and the floor that catch shadows in full-quality frames.
//
// They are settings, and exist as objects only in scene files and while a frame renders.

#pragma once

#include <string_view>

namespace loomcast {

inline constexpr std::string_view kShadowWallName = "ShadWall";
inline constexpr std::string_view kShadowFloorName = "ShadFlor";

/// A new record holds the defaults.
struct ShadowPlaneSettings {
  bool wallOn = false;
  double wallLeftDepth = -10;  ///< The z of the wall's two upright edges.
  double wallRightDepth = -10;

  bool floorOn = false;
  double floorHeight = -75;

  /// Switches on the planes that a freshly opened scene has objects for, takes their positions and
  /// deletes those objects.
  void ReadFromScene();

  bool operator==(const ShadowPlaneSettings&) const = default;
};

/// Deletes the first object of each plane's name, if there is one. The selection stays.
void RemoveShadowPlanes();

}  // namespace loomcast
