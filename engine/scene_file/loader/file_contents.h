// What a scene file holds, once read and checked but before any of it is in the scene.
//
// Records refer to each other by their places in the lists here: a mesh object's type index counts
// `models`, a material's owner counts `objects`, and slots, masks and partners count `materials`.

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/length_unit.h"
#include "engine/scene/camera/camera.h"
#include "engine/scene/geometry/geometry_records.h"
#include "engine/scene/light/light.h"
#include "engine/scene/object/object_record.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene_file/records/geometry_codecs.h"
#include "engine/scene_file/records/material_codecs.h"

namespace loomcast {

/// How a file without materials lays pictures on a model's own polygons.
struct OldModelPictures {
  std::vector<std::optional<int>> ofPolygon;  ///< Picture numbers.
  std::vector<TextureCoordRecord> ofCorner;
  bool allTheSame = false;
};

struct FileModel {
  ModelRecord record;  ///< Its runs are the lists below.
  std::vector<PolygonRecord> polygons;
  std::vector<CornerRecord> corners;
  std::vector<VertexRecord> vertices;
  std::vector<TextureCoordRecord> textureCoords;
  std::vector<MaterialSlot> slots;
  OldModelPictures oldPictures;

  MeshView Mesh() const { return {polygons, corners, vertices, textureCoords, slots}; }
};

struct FileObject {
  ObjectRecord record;  ///< Without links or shape.
  std::optional<int> parent;
};

/// A record that belongs to the object at that place.
template <typename Record>
struct OfObject {
  int object;
  Record record;
};

/// What a file leaves out stays as the scene has it.
struct FileSettings {
  SceneRenderSettings render = RenderSettings();
  LengthUnitSettings lengthUnit = SceneLengthUnit();
  std::optional<BackgroundKind> backgroundKind;
  std::optional<FlareParameters> flares;
  std::optional<SceneColour> ambient;

  // Places among the objects, unchecked.
  int mainCamera = -1;
  int secondCamera = -1;
  int viewedLight = -1;

  /// The size of the picture in whose pixels digit 6 stores texture positions.
  std::optional<Vec2> oldTextureExtent;
  bool filterOldTextures = false;
};

struct FileContents {
  int digit = 0;
  /// Pictures hang on objects and polygons, and their materials are still to be made.
  bool hasOldPictures = false;
  std::vector<ImageFileRecord> pictures;
  std::vector<MaterialRecord> materials;
  std::vector<FileModel> models;
  std::vector<FileObject> objects;  ///< Each is followed by its descendants.
  std::vector<OfObject<ShapeContents>> shapes;
  std::vector<OfObject<LightRecord>> lights;
  std::vector<OfObject<CameraRecord>> cameras;
  /// Among the `cameras`, those that the settings chunk names.
  std::optional<size_t> mainCamera;
  std::optional<size_t> secondCamera;
  FileSettings settings;
  bool slotsRepaired = false;
};

}  // namespace loomcast
