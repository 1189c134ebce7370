#include "engine/scene_file/loader/old_pictures.h"

#include <algorithm>
#include <map>
#include <utility>

#include "engine/core/numeric.h"
#include "engine/scene/material/material_mapping.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/object/object_table.h"

namespace loomcast {
namespace {

/// The pictures that objects and polygons can name.
constexpr int kOldPictureCount = 16;

/// What these files keep in the place of an object's material features.
enum class OldMapOption : uint16_t {
  RenderedEnvironment = 1 << 0,
  EnvironmentSphere = 1 << 1,
  FlatMirror = 1 << 2,
};

struct Reflections {
  std::optional<int> renderedPicture;
  MappingKind renderedKind = MappingKind::None;
  std::optional<int> spherePicture;
  /// A group above has reflections, so equal pictures share one material.
  bool inMappedGroup = false;

  bool Any() const { return renderedPicture || spherePicture; }
};

/// Takes the object's own reflections out of its record, in place of those it inherits.
Reflections ConvertOldObjectOptions(ObjectRecord& object, Reflections reflections) {
  const auto options =
      Flags<OldMapOption>::FromBits(std::exchange(object.materialFeatures, {}).Bits());
  if (options.IsEmpty()) return reflections;

  const auto numbers = static_cast<uint32_t>(Truncate(std::exchange(object.oldPictureNumbers, 0)));
  const int first = static_cast<int>(ExtractBits(numbers, 0, 8));
  const int second = static_cast<int>(ExtractBits(numbers, 8, 8));

  if (options.HasAny(OldMapOption::RenderedEnvironment, OldMapOption::FlatMirror) &&
      first < kOldPictureCount) {
    reflections.renderedPicture = first;
    reflections.renderedKind = options.Has(OldMapOption::RenderedEnvironment)
                                   ? MappingKind::RenderedEnvironment
                                   : MappingKind::FlatMirror;
  }
  if (options.Has(OldMapOption::EnvironmentSphere) && second < kOldPictureCount)
    reflections.spherePicture = second;
  return reflections;
}

/// The camera that old textures count as projected from.
CameraRecord ProjectingCamera(const FileContents& contents) {
  if (contents.mainCamera) return contents.cameras[*contents.mainCamera].record;
  return CameraRecordAt(GetSceneObject(Cameras().mainCamera).Camera());
}

/// Gives the polygon, whose corners start at `firstCorner`, its run of slots and its coordinates.
/// Stored positions are for a picture of its own; reflections are looked up and get none.
void LayOnPolygon(FileModel& model, PolygonRecord& polygon, size_t firstCorner, size_t firstSlot,
                  size_t layers, bool usesOldPositions) {
  polygon.firstSlot = static_cast<uint16_t>(firstSlot);
  polygon.slotCount = static_cast<uint16_t>(layers);
  for (size_t corner = firstCorner; corner < firstCorner + polygon.cornerCount; ++corner) {
    model.corners[corner].firstTextureCoord = static_cast<uint32_t>(model.textureCoords.size());
    model.textureCoords.insert(
        model.textureCoords.end(), layers,
        usesOldPositions ? model.oldPictures.ofCorner[corner] : TextureCoordRecord());
  }
}

/// Lays all the slots that the model has so far on every polygon: its own picture, or else the
/// reflections that `mappedFlags` name.
void LayOnWholeModel(FileModel& model, Flags<PolygonFlag> mappedFlags) {
  if (model.slots.empty()) return;
  model.record.modelSlotCount = static_cast<uint8_t>(model.slots.size());
  const bool isOwnPicture = mappedFlags.IsEmpty();
  size_t firstCorner = 0;
  for (PolygonRecord& polygon : model.polygons) {
    LayOnPolygon(model, polygon, firstCorner, 0, model.slots.size(), isOwnPicture);
    polygon.flags.Set(isOwnPicture ? Flags(PolygonFlag::Textured) : mappedFlags);
    firstCorner += polygon.cornerCount;
  }
}

class Converter {
 public:
  Converter(FileContents& contents, PictureLoader& pictures)
      : contents_(contents),
        pictures_(pictures),
        camera_(ProjectingCamera(contents)),
        isConverted_(contents.models.size()) {}

  bool Run() {
    // A group's members come after it, and only groups hand their reflections down.
    std::vector<Reflections> handedDown(contents_.objects.size());
    for (int place = 0; place < std::ssize(contents_.objects); ++place) {
      auto& [record, parent] = contents_.objects[place];
      const Reflections inherited = parent ? handedDown[*parent] : Reflections();
      Reflections reflections = ConvertOldObjectOptions(record, inherited);
      LeaveMappedGroup(place);

      if (record.type == ObjectType::Group) {
        if (!ConvertGroup(place, reflections)) return false;
        handedDown[place] = reflections;
      } else if (record.type == ObjectType::Mesh && !ConvertMesh(place, reflections)) {
        return false;
      }
    }
    return true;
  }

 private:
  using MaterialKey = std::pair<ImageHandle, MappingKind>;

  bool ConvertGroup(int place, Reflections& reflections) {
    if (!reflections.Any()) return true;
    if (!std::exchange(reflections.inMappedGroup, true)) mappedGroup_ = place;
    const std::optional<std::vector<MaterialId>> layers = ReflectionMaterials(place, reflections);
    if (layers) Summarise(place, *layers);
    return layers.has_value();
  }

  /// What was made for a group is not shared with the objects after it.
  void LeaveMappedGroup(int nextPlace) {
    if (!mappedGroup_ || IsBelow(*mappedGroup_, nextPlace)) return;
    std::erase_if(shared_, [&](const auto& entry) {
      return contents_.materials[entry.second.Index()].owner.Index() >= *mappedGroup_;
    });
    mappedGroup_.reset();
  }

  /// As each object is followed by its descendants, and those before `place` were all below.
  bool IsBelow(int ancestor, int place) const {
    return contents_.objects[place].parent >= ancestor;
  }

  bool ConvertMesh(int place, const Reflections& reflections) {
    ObjectRecord& object = contents_.objects[place].record;
    FileModel& model = contents_.models[object.typeIndex];
    if (!isConverted_[object.typeIndex]) {
      isConverted_[object.typeIndex] = true;
      if (model.oldPictures.allTheSame) {
        ConvertModelPicture(place, model, reflections.inMappedGroup);
      } else if (!ConvertReflections(place, model, reflections)) {
        return false;
      } else if (model.slots.empty()) {
        ConvertOldPolygonPictures(place, model);
      }
    }
    object.flags.Set(ObjectFlag::PolygonMaterials,
                     model.slots.size() > model.record.modelSlotCount);
    Summarise(place, model.slots);
    return contents_.materials.size() <= kMaxMaterials;
  }

  void ConvertModelPicture(int place, FileModel& model, bool shared) {
    const ImageHandle picture = pictures_.Table().At(*model.oldPictures.ofPolygon[0]);
    if (!picture) return;
    model.slots = {shared ? SharedMaterial({picture, MappingKind::None}, place)
                          : CreatePictureMaterial({picture, MappingKind::None}, place, true)};
    LayOnWholeModel(model, {});
  }

  bool ConvertReflections(int place, FileModel& model, const Reflections& reflections) {
    std::optional<std::vector<MaterialId>> layers = ReflectionMaterials(place, reflections);
    if (!layers) return false;
    model.slots = *std::move(layers);

    Flags<PolygonFlag> mappedFlags;
    for (const MaterialId layer : model.slots) {
      mappedFlags.Set(contents_.materials[layer.Index()].HasRenderedPicture()
                          ? PolygonFlag::RenderedMapped
                          : PolygonFlag::SphereMapped);
    }
    LayOnWholeModel(model, mappedFlags);
    return true;
  }

  /// Each polygon gets a material of its own.
  void ConvertOldPolygonPictures(int place, FileModel& model) {
    size_t firstCorner = 0;
    for (size_t i = 0; i < model.polygons.size(); ++i) {
      const ImageHandle picture = pictures_.Table().At(model.oldPictures.ofPolygon[i].value_or(-1));
      if (picture && contents_.materials.size() <= kMaxMaterials) {
        LayOnPolygon(model, model.polygons[i], firstCorner, model.slots.size(), 1, true);
        model.polygons[i].flags.Set(PolygonFlag::Textured);
        model.slots.push_back(CreatePictureMaterial({picture, MappingKind::None}, place, false));
      }
      firstCorner += model.polygons[i].cornerCount;
    }
  }

  /// Nothing when the load is to stop.
  std::optional<std::vector<MaterialId>> ReflectionMaterials(int place,
                                                             const Reflections& reflections) {
    std::vector<MaterialId> layers;
    if (const std::optional<int> number = reflections.renderedPicture) {
      const ImageFileRecord placeholder{.pictureNumber = *number,
                                        .flags = ImageFileFlag::Placeholder};
      if (!pictures_.Table().At(*number) && !pictures_.LoadImageFileRecord(placeholder))
        return std::nullopt;
      layers.push_back(
          SharedMaterial({pictures_.Table().At(*number), reflections.renderedKind}, place));
    }
    if (const ImageHandle picture = pictures_.Table().At(reflections.spherePicture.value_or(-1)))
      layers.push_back(SharedMaterial({picture, MappingKind::EnvironmentSphere}, place));
    return layers;
  }

  MaterialId SharedMaterial(MaterialKey key, int owner) {
    MaterialId& material = shared_[key];
    if (!material) material = CreatePictureMaterial(key, owner, true);
    return material;
  }

  MaterialId CreatePictureMaterial(MaterialKey key, int owner, bool modelWide) {
    const ObjectRecord& object = contents_.objects[owner].record;
    ImageBase& image = *ResolveImageHandle(key.first);

    MaterialRecord material{.flags = MaterialFlag::InUse,
                            .owner = ObjectId(owner),
                            .picture = key.first,
                            .mappingKind = key.second,
                            .ownIndex = 1,
                            .tileWindow = {0, 0, -1, -1},
                            .textureRange = {0, 0, 0x10000, 0x10000},
                            .textureWindow = {0, 0, 0, 1, 1, 1, 1, 0},
                            .textureMatrix = object.matrix,
                            .filterKind = 1,
                            .samplingDepth = 2};
    material.flags.Set(MaterialFlag::ModelWide, modelWide);
    material.flags.Set(MaterialFlag::OwnedByGroup, object.type == ObjectType::Group);
    material.flags.Set(MaterialFlag::Filtered,
                       key.second != MappingKind::None || contents_.settings.filterOldTextures);

    if (material.HasRenderedPicture()) {
      material.textureKind = TextureKind::RenderedReflection;
      SetPercentFixed14(material, 100);
      image.TextureCache().flags.Set(TextureCacheFlag::MadeForMaterial);
    } else if (key.second == MappingKind::EnvironmentSphere) {
      material.textureKind = TextureKind::SphereReflection;
    } else {
      material.textureKind = TextureKind::Explicit;
      const bool isGrey = image.GetPixelFormat().Code() == PixelCode::Grey8;
      material.colourMap = isGrey ? ColourMap::Grey : ColourMap::Colour;
    }
    // Old files choose no way of looking up a reflection, so neither of its flags is set.
    material.refractionIndex = 1;
    ComputeTextureProjectionMatrix(camera_, material);

    contents_.materials.push_back(material);
    return MaterialId(contents_.materials.size() - 1);
  }

  void Summarise(int place, std::span<const MaterialId> layers) {
    // A model's polygons differ only in their pictures, so the first two slots tell all.
    for (const MaterialId layer : layers.first(std::min<size_t>(layers.size(), 2))) {
      MaterialRecord material = contents_.materials[layer.Index()];
      material.useCount = 1;  // Uses are counted when the contents enter the scene.
      AccumulateMaterialFlags(contents_.objects[place].record.materialFeatures, material);
    }
  }

  FileContents& contents_;
  PictureLoader& pictures_;
  const CameraRecord camera_;
  std::vector<bool> isConverted_;
  std::map<MaterialKey, MaterialId> shared_;
  std::optional<int> mappedGroup_;  ///< The outermost group with reflections around the object.
};

}  // namespace

bool ConvertOldPictures(FileContents& contents, PictureLoader& pictures) {
  // Each picture that these files can show has a material, even one that nothing shows. Those
  // left over stay blank.
  size_t shown = 0;
  for (int number = 0; number < kOldPictureCount; ++number)
    shown += bool(pictures.Table().At(number));
  if (!Converter(contents, pictures).Run()) return false;
  if (contents.materials.size() < shown) contents.materials.resize(shown);
  return contents.materials.size() <= kMaxMaterials;
}

}  // namespace loomcast
