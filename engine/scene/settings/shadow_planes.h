// The wall and the floor that catch shadows in full-quality frames.
//
// They are settings, and exist as objects only in scene files and while a frame renders.

#pragma once

#include <string_view>

#include "engine/scene/ids.h"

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

  /// Builds the planes that are on and missing, as objects in front of the default camera's view
  /// (none while one-third zoom is on, nor beside any object of the plane's name); or, with
  /// `create` false, deletes any that exist. A plane is a mesh: other objects of its name stay.
  void Update(bool create) const;

  bool operator==(const ShadowPlaneSettings&) const = default;
};

/// Deletes the first object of each plane's name, if there is one and it is a mesh. The selection
/// stays.
void RemoveShadowPlanes();

/// The wall across the view, from the settings: a quad through the projection window's corners,
/// carried back to the wall's depths. The new object, or none when the scene has no room.
ObjectId BuildShadowWall(const ShadowPlaneSettings& settings);
/// The floor under the view: a quad at the floor's height from the eye's depth far into the scene.
ObjectId BuildShadowFloor(const ShadowPlaneSettings& settings);

}  // namespace loomcast
