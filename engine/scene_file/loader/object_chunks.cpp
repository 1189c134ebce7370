// The chunks of objects, lights and cameras.

#include <algorithm>
#include <utility>

#include "engine/scene/object/object_table.h"
#include "engine/scene_file/loader/chunk_reader.h"
#include "engine/scene_file/records/object_codecs.h"

namespace loomcast {
namespace {

/// Works out the tree from objects that come each before its descendants. Their stored links only
/// say whether there is a child and whether there is a next sibling.
class TreeBuilder {
 public:
  /// Moves on to the next object. False when the objects so far leave no place for one.
  bool Advance() {
    if (last_.hasChild) {
      if (ancestors_.size() == kMaxDepth) return false;
      ancestors_.push_back(last_);
      return true;
    }
    while (!last_.hasNextSibling) {
      if (ancestors_.empty()) return false;
      last_ = ancestors_.back();
      ancestors_.pop_back();
    }
    return true;
  }

  std::optional<int> Parent() const {
    return ancestors_.empty() ? std::nullopt : ancestors_.back().parentOfChildren;
  }

  void Add(const ObjectRecord& stored, int place) {
    last_ = {place, bool(stored.firstChild), bool(stored.nextSibling)};
  }

 private:
  static constexpr size_t kMaxDepth = 499;

  struct Node {
    std::optional<int> parentOfChildren;
    bool hasChild;
    bool hasNextSibling;
  };

  Node last_{std::nullopt, false, true};
  std::vector<Node> ancestors_;
};

/// Drops what only meant something in the program that wrote the file.
void CleanLoadedObject(ObjectRecord& object) {
  using enum ObjectFlag;
  object.flags.Clear({ModelEdited, ScriptStale, HasMotionPath, MarkedForDeletion});
  object.flags.Set(InUse);
  object.firstMotionRecord = object.currentInterval = {};
  object.intervalLength = object.intervalEndFrame = 0;
  object.elapsedDuration = 0;
  object.backLink = object.nextSibling = object.firstChild = {};
  object.splineShape = {};

  // Files count models from 1.
  object.typeIndex = object.type == ObjectType::Mesh ? static_cast<uint16_t>(object.typeIndex - 1)
                                                     : ObjectRecord::kNoTypeIndex;
}

/// In the old layout a light's place is its object's, whatever its record says.
void PlaceOldLight(LightRecord& light, const ObjectRecord& converted) {
  constexpr float kFifteenDegrees = 0.2617994f;
  light.localPosition = converted.pivot;
  light.coneAngle = kFifteenDegrees;
}

/// An old light is a bulb at its object's origin, and casts shadows when it is shaded per pixel.
LightRecord ConvertOldLight(ObjectRecord& object) {
  object.pivot = object.matrix.GetTranslation();
  for (int row = 0; row < 3; ++row) object.matrix(row, 3) = 0;
  LightRecord light;
  PlaceOldLight(light, object);

  if (object.shadingMode == ShadingMode::PerPixel) {
    light.flags.Set(LightFlag::CastsShadow);
    object.shadingMode = ShadingMode::Flat;
  }
  return light;
}

}  // namespace

bool LoadObjectChunk(ChunkReader& reader) {
  constexpr uint8_t kObjectsTag = 5;
  FileContents& contents = reader.contents;
  const std::optional<int> count = reader.ReadRecordSection(kObjectsTag, reader.nominalObjectSize);
  if (!count || *count > kMaxObjects) return false;
  // Other chunks name objects by their places in the one list.
  if (*count > 0 && !contents.objects.empty()) return false;

  TreeBuilder tree;
  bool hasCamera = false;
  for (int i = 0; i < *count; ++i) {
    ObjectRecord object = DecodeObjectRecord(reader.stream, reader.format);
    if (!reader.CanContinue()) return false;
    // These files had room for one camera. Another is left out with its markers, so the next object
    // goes where the markers of the one before it say.
    const bool isCamera = object.type == ObjectType::Camera;
    if (isCamera && std::exchange(hasCamera, true) && contents.digit < 6) continue;
    if (!tree.Advance()) return false;

    if (isCamera && reader.format.IsOld())
      object.colour = GetSceneObject(Cameras().mainCamera).colour;

    const int place = static_cast<int>(contents.objects.size());
    tree.Add(object, place);
    CleanLoadedObject(object);
    if (object.type == ObjectType::Light && reader.format.IsOld())
      contents.lights.push_back({place, ConvertOldLight(object)});
    contents.objects.push_back({object, tree.Parent()});
  }
  reader.hasObjects = true;
  return true;
}

bool LoadLightChunk(ChunkReader& reader) {
  const std::optional<int> count = reader.ReadCount();
  if (!count || reader.contents.lights.size() > kMaxObjects) return false;

  for (int i = 0; i < *count; ++i) {
    const int object = reader.stream.ReadInt16();
    LightRecord light = DecodeLightRecord(reader.stream);
    if (!reader.CanContinue()) return false;
    if (!reader.hasLightSwitches) {
      light.flags.Clear({LightFlag::NoDiffuse, LightFlag::NoSpecular});
      light.extraRepeats = 0;
    }
    if (!reader.hasObjects) continue;
    const std::vector<FileObject>& objects = reader.contents.objects;
    if (reader.format.IsOld() && object >= 0 && object < std::ssize(objects))
      PlaceOldLight(light, objects[object].record);
    reader.contents.lights.push_back({object, light});
  }
  return true;
}

bool LoadCameraChunk(ChunkReader& reader) {
  constexpr int kMaxFileCameras = 2;
  const std::optional<int> count = reader.ReadCount();
  if (!count) return false;

  FileContents& contents = reader.contents;
  for (int i = 0; i < std::min(*count, kMaxFileCameras); ++i) {
    const int object = reader.stream.ReadInt16();
    const CameraRecord camera = DecodeCameraRecord(reader.stream, reader.format);
    if (!reader.hasObjects) continue;
    // As far as the settings before this chunk tell.
    const FileSettings& settings = contents.settings;
    if (object == settings.mainCamera && camera.kind == CameraKind::Ordinary)
      contents.mainCamera = contents.cameras.size();
    if (object == settings.secondCamera && camera.kind == CameraKind::Special)
      contents.secondCamera = contents.cameras.size();
    contents.cameras.push_back({object, camera});
  }
  return true;
}

}  // namespace loomcast
