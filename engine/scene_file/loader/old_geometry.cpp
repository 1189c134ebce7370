/*
 * Turns the polygon and corner lists of old models into current records, and sets aside what they
 * say about pictures until materials are made. A model takes one of two paths. Either
 * `ConvertOldPolygons` reads the polygons and `ConvertOldCorners` then walks them to learn how
 * many corners each has, or `ExtractOldPictures` takes the same facts out of records that are
 * already decoded. Both paths leave one picture entry per polygon and one position per corner, in
 * the same order, because the material converter finds them by index.
 */
#include "engine/scene_file/loader/old_geometry.h"

#include <algorithm>

#include "engine/scene/camera/projection.h"
#include "engine/scene/hooks.h"
#include "engine/scene_file/records/fields.h"

namespace loomcast {
namespace {

/// Bits 4-8 of an old polygon's word. The other kinds show the object's colour.
enum class OldPolygonKind : uint16_t {
  OwnPicture = 0x10,
  FurtherContour = 0x20,
  OwnColour = 0x30,
};

// For example, the word 0x213 has kind 0x10 and picture 3, and its bit 9 makes the polygon flat.
constexpr uint16_t kKindMask = 0x1F0;
constexpr uint16_t kPictureMask = 0xF;

constexpr StoredFlag<PolygonFlag> kOldPolygonFlags[] = {
    {9, PolygonFlag::Flat}, {10, PolygonFlag::ReversedWinding}, {14, PolygonFlag::OpenOutline}};

TextureCoordRecord OldTexturePosition(uint32_t value, Vec2 units) {
  // Each half of the value is signed, so 0xFFFF counts as -1. With a unit of 2560 a stored 1280
  // becomes 0.5, and a unit of 0 gives 0 instead of a division by zero.
  const auto position = [value](int shift, float unit) {
    return unit == 0 ? 0 : static_cast<int16_t>(ExtractBits(value, shift, 16)) / unit;
  };
  return TextureCoordRecord::FromVec3({position(0, units.x), position(16, units.y), 0});
}

}  // namespace

bool ConvertOldPolygons(ByteStream& stream, FileModel& model) {
  std::vector<std::optional<int>>& pictures = model.oldPictures.ofPolygon;
  bool allOwnPictures = true;

  for (int i = 0; i < model.record.polygonCount; ++i) {
    PolygonRecord polygon{.cornerCount = stream.ReadUInt16()};
    const uint16_t word = stream.ReadUInt16();
    if (stream.Error()) return false;
    polygon.flags = UnpackFlags(word, kOldPolygonFlags);

    std::optional<int> picture;
    const auto kind = static_cast<OldPolygonKind>(word & kKindMask);
    if (kind == OldPolygonKind::OwnPicture) {
      picture = word & kPictureMask;
    } else if (kind == OldPolygonKind::OwnColour) {
      polygon.flags.Set(PolygonFlag::OwnColour);
    } else if (kind == OldPolygonKind::FurtherContour && i > 0) {
      // It looks like the polygon that it continues.
      polygon.flags |= model.polygons.back().flags & PolygonFlag::OwnColour;
      polygon.flags.Set(PolygonFlag::FurtherContour);
      // Each round adds one entry to both lists, so the last ones belong to the polygon before,
      // and a chain of contours passes its picture along. A first polygon of this kind has nothing
      // to continue and gets neither flag nor picture.
      picture = pictures.back();
    }
    allOwnPictures &= kind == OldPolygonKind::OwnPicture;
    model.polygons.push_back(polygon);
    pictures.push_back(picture);
  }

  // The test for emptiness must come before `pictures[0]`. When this is set the first entry holds
  // a number, which the material converter reads without a check.
  model.oldPictures.allTheSame = allOwnPictures && !pictures.empty() &&
                                 std::ranges::count(pictures, pictures[0]) == std::ssize(pictures);
  return true;
}

Vec2 OldTextureUnits(const FileContents& contents) {
  if (contents.digit != 6) return {32767, 32767};
  // Quarter pixels of the picture that the scene was laid out on, or else of the views.
  PixelSize views = Views().TargetSize();
  if (views.width <= 0) views = {kReferenceViewport.Width(), kReferenceViewport.Height()};
  const Vec2 fallback{static_cast<float>(views.width), static_cast<float>(views.height)};
  return contents.settings.oldTextureExtent.value_or(fallback) * 4;
}

bool ConvertOldCorners(ByteStream& stream, Vec2 textureUnits, FileModel& model) {
  for (PolygonRecord& polygon : model.polygons) {
    // Checked before the polygon's corners are read, so the list cannot outgrow the announced
    // count. Fewer corners than announced are accepted.
    if (model.corners.size() + polygon.cornerCount > model.record.cornerCount) return false;
    for (int i = 0; i < polygon.cornerCount; ++i) {
      model.corners.push_back({.vertex = stream.ReadUInt16()});
      // Either the polygon's colour or the corner's texture position.
      const uint32_t value = stream.ReadUInt32();
      if (stream.Error()) return false;
      // Only the first corner's value is a colour. A position is still stored for every corner, to
      // keep `ofCorner` in step with `corners`.
      if (i == 0 && polygon.flags.Has(PolygonFlag::OwnColour))
        polygon.colour = SceneColour::FromWord(value);
      model.oldPictures.ofCorner.push_back(OldTexturePosition(value, textureUnits));
    }
  }
  return true;
}

void ExtractOldPictures(FileModel& model) {
  OldModelPictures& old = model.oldPictures;
  // In these files the deletion mark says that all polygons show the first one's picture, and a
  // polygon's mark that it shows only its object's pictures.
  old.allTheSame = model.record.flags.Has(ModelFlag::MarkedForDeletion) && !model.polygons.empty();
  for (PolygonRecord& polygon : model.polygons) {
    const bool hasPicture = old.allTheSame || (polygon.flags.Has(PolygonFlag::Textured) &&
                                               !polygon.flags.Has(PolygonFlag::Marked));
    // The slot count has to be read as a picture number before it is zeroed: a count of 5 becomes
    // picture 5 and no slots.
    old.ofPolygon.push_back(hasPicture ? std::optional<int>(polygon.slotCount) : std::nullopt);
    polygon.firstSlot = polygon.slotCount = 0;
    polygon.flags.Clear({PolygonFlag::Textured, PolygonFlag::SphereMapped,
                         PolygonFlag::RenderedMapped, PolygonFlag::Marked});
  }

  for (CornerRecord& corner : model.corners) {
    // A corner whose index lies past the end gets a default position. The copy is made now because
    // the coordinates are cleared below.
    const bool stored = corner.firstTextureCoord < model.textureCoords.size();
    old.ofCorner.push_back(stored ? model.textureCoords[corner.firstTextureCoord]
                                  : TextureCoordRecord());
    corner.firstTextureCoord = 0;
  }
  model.textureCoords.clear();
  model.slots.clear();
  model.record.modelSlotCount = 0;
}

}  // namespace loomcast
