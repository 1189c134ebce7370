// A scene laid out as a file stores it: objects in tree order, and every reference as a number.

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/scene_writer/scene_writer.h"

namespace loomcast::scene_writer {

/// The texture extent that old settings announce. Digit 6 stores texture positions in quarters of
/// it; the other digits in 32767ths.
inline constexpr int kOldExtentWidth = 640;
inline constexpr int kOldExtentHeight = 480;

struct PlannedMaterial {
  Material material;
  int owner = 0;
  std::optional<int> mask = std::nullopt;
  int uses = 0;
  bool modelWide = false;
  bool ofGroup = false;
};

struct SlotRun {
  int first = 0;
  int count = 0;
};

struct PlannedObject {
  const Node* node = nullptr;
  int number = 0;  ///< How chunks and materials refer to it.
  int model = 0;   ///< Counted from 1.
  int shape = 0;   ///< Counted from 1.
  bool hasNextSibling = false;

  std::vector<int> slots = {};  ///< Material numbers: the model's own, then the faces'.
  int modelSlots = 0;
  std::vector<SlotRun> faceRuns = {};
};

struct Plan {
  Plan(const Scene& scene, Format format);

  bool OldLayout() const { return format.layout == Layout::Old; }
  /// Pictures hang on objects and polygons, and the loader makes the materials.
  bool OldPictures() const { return format.digit < 8; }
  bool HasSlots() const { return !OldLayout() && !OldPictures(); }
  int ObjectSize() const { return OldLayout() ? 175 : 184; }

  /// The objects whose node holds `member`.
  template <typename T>
  std::vector<const PlannedObject*> With(std::optional<T> Node::*member) const {
    std::vector<const PlannedObject*> found;
    for (const PlannedObject& object : objects) {
      if (object.node->*member) found.push_back(&object);
    }
    return found;
  }

  /// The one picture that a face shows in a file without materials.
  std::optional<PictureNumber> OldPictureOf(const PlannedObject& object, size_t face) const;
  /// How many texture positions each corner of a face stores apart from itself.
  int LayersOf(const PlannedObject& object, size_t face) const;
  int TextureCoordCount(const PlannedObject& object) const;

  const Scene& scene;
  Format format;
  std::vector<PlannedObject> objects;
  std::vector<PlannedMaterial> materials;
};

/// The texture kind of a picture laid over the surface as the camera sees it.
inline constexpr uint32_t kProjectedFromView = 7;

/// The material's flag word as the file stores it.
uint32_t FlagWord(const PlannedMaterial& planned);

// The chunks.
Bytes EncodeRecordCounts(const Plan& plan);
Bytes EncodeModels(const Plan& plan);
Bytes EncodeSplines(const Plan& plan);
Bytes EncodeObjects(const Plan& plan);
Bytes EncodeLights(const Plan& plan);
Bytes EncodeCameras(const Plan& plan);
Bytes EncodePictures(const Plan& plan);
Bytes EncodeMaterials(const Plan& plan);
Bytes EncodeSettings(const Plan& plan);
Bytes EncodeBackgroundColour(const Plan& plan);
Bytes EncodeFog(const Plan& plan);
Bytes EncodeRenderSettings(const Plan& plan);

}  // namespace loomcast::scene_writer
