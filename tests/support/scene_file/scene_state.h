// A copy of everything in the scene, to show that an operation changed none of it.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "engine/core/length_unit.h"
#include "engine/image/texture_cache_record.h"
#include "engine/scene/camera/camera.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/light/light.h"
#include "engine/scene/material/material_record.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "engine/scene/spline/spline_shape.h"

namespace loomcast {

class SceneState {
 public:
  /// Copies the scene as it is now.
  SceneState();

  /// Names a part of the scene that is no longer as it was; empty when there is none.
  std::string FindChange() const;

 private:
  using Mesh = std::tuple<ModelRecord, std::vector<PolygonRecord>, std::vector<CornerRecord>,
                          std::vector<VertexRecord>, std::vector<TextureCoordRecord>,
                          std::vector<MaterialSlot>>;
  using Picture = std::tuple<ImageHandle, const void*, Flags<TextureCacheFlag>, int>;

  std::tuple<std::vector<ObjectRecord>, ObjectId> objects_;
  std::tuple<GeometryCounts, std::vector<Mesh>> geometry_;
  std::vector<MaterialRecord> materials_;
  SplineTableSnapshot shapes_;
  LightTableSnapshot lights_;
  CameraTable cameras_;
  std::vector<Picture> pictures_;
  std::vector<ImageHandle> pictureTable_;
  std::tuple<SceneRenderSettings, LengthUnitSettings, ViewState, ViewSettings> settings_;
  std::tuple<ObjectId, ModelId, bool, bool> status_;
};

}  // namespace loomcast
