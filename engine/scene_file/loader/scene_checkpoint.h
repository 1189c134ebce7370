// Undoing a load that fails part of the way.

#pragma once

#include <optional>
#include <vector>

#include "engine/image/texture_cache_record.h"
#include "engine/scene/camera/camera.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/light/light.h"
#include "engine/scene/material/material_record.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/scene.h"
#include "engine/scene/spline/spline_shape.h"

namespace loomcast {

/// Puts the scene back at the end of the scope, unless dismissed. It covers what a load may do
/// before it knows that it will succeed: add records and pictures, change objects and cameras, and
/// count uses of pictures and of the first material.
class [[nodiscard]] SceneCheckpoint {
 public:
  SceneCheckpoint();
  ~SceneCheckpoint();
  SceneCheckpoint(const SceneCheckpoint&) = delete;
  SceneCheckpoint& operator=(const SceneCheckpoint&) = delete;

  void Dismiss() { armed_ = false; }

 private:
  struct PictureState {
    ImageHandle picture;
    Flags<TextureCacheFlag> flags;
    uint16_t useCount;
  };

  void RestorePictures() const;

  bool armed_ = true;
  SceneStatus status_;
  ObjectTableSnapshot objects_;
  GeometryCounts geometry_;
  int materialCount_;
  std::optional<MaterialRecord> firstMaterial_;
  SplineTableSnapshot shapes_;
  LightTableSnapshot lights_;
  CameraTable cameras_;
  std::vector<PictureState> pictures_;  ///< Ascending.
};

}  // namespace loomcast
