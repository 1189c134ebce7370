// The picture table and the materials.

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/core/file_path.h"
#include "tools/scene_writer/output.h"
#include "tools/scene_writer/plan.h"

namespace loomcast::scene_writer {
namespace {

struct PathParts {
  std::string directory;  ///< With its drive.
  std::string name;
  std::string extension;
};

// The braces build a string of two characters, the drive letter and a colon; parentheses would
// mean a run of colons instead. A path without a drive gets no prefix.
PathParts Split(const std::string& text) {
  const FilePath path = FilePath::From(text);
  const std::string drive = path.drive ? std::string{path.drive, ':'} : "";
  return {drive + std::string(path.directory), std::string(path.name), std::string(path.extension)};
}

/// A file type's code in the current and in the old picture table.
struct FileKind {
  int current;
  int old;
};

// Case does not matter. Any other extension, even an empty one or "TIFF", gets the last pair and
// is not refused.
FileKind KindOf(const PathParts& path) {
  if (EqualsIgnoringCase(path.extension, "PCX")) return {41, 3};
  if (EqualsIgnoringCase(path.extension, "GIF")) return {21, 4};
  if (EqualsIgnoringCase(path.extension, "TIF")) return {22, 5};
  return {14, 0};
}

// Eight characters are the limit because WriteOldPictureNames stores names in 9 bytes and the last
// stays zero. Host and placeholder pictures are refused as well, so encoding such a scene in the
// old layout throws.
std::string OldName(const Picture& picture) {
  const std::string name = Split(picture.path).name;
  if (picture.source != Picture::Source::File || name.size() > 8)
    throw std::invalid_argument("Not a picture that the old layout can name: " + picture.path);
  return name;
}

void WritePicture(Output& out, const Picture& picture, size_t number) {
  constexpr int kPixelFormatWithAlpha = 68;
  constexpr int kStretch = 3;
  const PathParts path = Split(picture.path);
  out.CountedText(path.name).CountedText(path.directory).CountedText(path.extension);
  out.U16(15, number, kPixelFormatWithAlpha, KindOf(path).current);
  // A File picture sets neither source bit. A host picture that is also the background gives 2 + 4
  // = 6.
  out.U16(AtBit(1, picture.source == Picture::Source::Host) | AtBit(2, picture.background) |
          AtBit(4, picture.source == Picture::Source::Placeholder) | AtBit(5, picture.foreground));
  out.F32(1).U16(kStretch).U8(0);
}

void WriteOldPictureList(Output& out, const std::vector<Picture>& pictures) {
  out.U16(/*table version*/ 7);
  for (size_t number = 0; number < pictures.size(); ++number) {
    out.U16(number, KindOf(Split(pictures[number].path)).old, /*stretch*/ 3).F32(1).U8(0);
    out.CountedText(OldName(pictures[number]));
  }
}

// This form stores no file types, and one number after the names replaces a background flag for
// each picture. The first picture marked as background wins: if it is the third, the number is 2;
// with none it is kNone.
void WriteOldPictureNames(Output& out, const std::vector<Picture>& pictures) {
  for (const Picture& picture : pictures) out.Text(OldName(picture), 9);
  const auto background = std::ranges::find_if(pictures, &Picture::background);
  out.U16(background == pictures.end() ? kNone : background - pictures.begin());
}

}  // namespace

// Bit 27 depends on the use count, so call this only once the plan is complete. A plain texture
// laid over one mesh gives 2 + 0x3C00 + 0x20000 + 0x40000 = 0x63C02.
uint32_t FlagWord(const PlannedMaterial& planned) {
  const Material& material = planned.material;
  // An override is returned untouched: the bits for use, ownership and sharing are not added, so
  // it must bring its own.
  if (material.flagWord) return *material.flagWord;

  // Indexed by the Reflection value, so it must follow that enum's order. A projected material
  // ignores this table.
  constexpr int kProjectionByReflection[] = {15, 6, 5, 5};
  const bool traced = material.refractionIndex != 1.0f;
  const bool environment = material.reflection == Reflection::SphereMap ||
                           material.reflection == Reflection::Environment;
  // A texture colours the surface; a reflection of any kind shines on it as light does, so that a
  // black mirror shows exactly what it reflects.
  const bool coloursSurface = material.reflection == Reflection::None;
  const uint32_t projection = material.projected
                                  ? kProjectedFromView
                                  : kProjectionByReflection[static_cast<int>(material.reflection)];
  return AtBit(0, coloursSurface ? 2 : 0) | AtBit(8, material.reflection) | AtBit(10, projection) |
         AtBit(14, material.repeats) | AtBit(15, planned.ofGroup) |
         AtBit(16, material.reflection != Reflection::None) | AtBit(17, /*in use*/ true) |
         AtBit(18, planned.modelWide) | AtBit(27, planned.uses > 1) | AtBit(30, environment) |
         AtBit(31, environment && traced);
}

namespace {

// The field order is the record's layout, and from digit 9 on the record is four bytes longer.
void WriteMaterial(Output& out, const PlannedMaterial& planned, int digit) {
  const Material& material = planned.material;
  out.U32(FlagWord(planned)).U16(material.picture, planned.mask.value_or(kNone));
  out.U16(0, 0, -1, -1).U32(0, 0, 0x10000, 0x10000).Matrix(Matrix4());
  out.U16(planned.owner, 0, /*priority*/ 1, material.strength);
  // The count has one byte, so it stops at 255; without the limit, 300 uses would be stored as 44.
  out.U8(std::min(planned.uses, 255)).U16(kNone);
  out.Zeros(40).U8(1, /*sampling depth*/ 2, /*blur*/ 0);
  out.F32(0, 0, 0, 1, 1, 1, 1, 0).Matrix(Matrix4()).F32(0, 0);
  if (digit >= 9) out.F32(material.refractionIndex);
}

}  // namespace

Bytes EncodePictures(const Plan& plan) {
  const std::vector<Picture>& pictures = plan.scene.pictures;
  Output out;
  out.U16(pictures.size());
  // The layout is tested before the digit: a current-layout file uses WritePicture even when its
  // digit is below 8.
  if (!plan.OldLayout()) {
    for (size_t number = 0; number < pictures.size(); ++number)
      WritePicture(out, pictures[number], number);
  } else if (plan.format.digit >= 7) {
    WriteOldPictureList(out, pictures);
  } else {
    WriteOldPictureNames(out, pictures);
  }
  return out.Take();
}

Bytes EncodeMaterials(const Plan& plan) {
  Output out;
  // The plan collects materials for every format, so its list may hold some even when the file has
  // no slots for them. The count must then be 0, not the list's size.
  if (!plan.HasSlots()) return out.U16(0).Take();
  out.U16(plan.materials.size());
  for (const PlannedMaterial& material : plan.materials)
    WriteMaterial(out, material, plan.format.digit);
  return out.Take();
}

}  // namespace loomcast::scene_writer
