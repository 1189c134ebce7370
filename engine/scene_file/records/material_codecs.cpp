/*
 * Turns materials and picture references into file bytes and back. A material is a run of fields
 * in fixed order, completed after reading by `SettleReflectionFlags`, which fills in what older
 * files leave open. A picture reference is a path of three counted texts and then a block that
 * states its own size, so that a reader can step over a longer block than it knows.
 * `SetImageFileFolder` is a separate step for records whose path has no folder or extension.
 */
#include "engine/scene_file/records/material_codecs.h"

#include <string>

#include "engine/core/numeric.h"
#include "engine/scene_file/records/fields.h"

namespace loomcast {
namespace {

// The file's bits differ from the enum's values: bit 2 is `Background` here but `DeferPixels` in
// the enum. The stored word therefore has to pass through this table and cannot be taken over as
// it is.
constexpr StoredFlag<ImageFileFlag> kImageFileFlags[] = {
    {0, ImageFileFlag::PreparedDataStale}, {1, ImageFileFlag::PlaceholderAllowed},
    {2, ImageFileFlag::Background},        {3, ImageFileFlag::DeferPixels},
    {4, ImageFileFlag::Placeholder},       {5, ImageFileFlag::Foreground},
};

// What follows a picture's path.
constexpr uint16_t kShortBlockSize = 8;
// Four 16-bit fields make the short 8 bytes; the long form adds a float, a 16-bit fit mode and one
// byte, 8 + 4 + 2 + 1. The size word itself is not counted.
constexpr uint16_t kLongBlockSize = 15;

// A length above the limit is refused before any of the text is read, with the stream just behind
// the length. A length of zero is valid and gives an empty text, not an empty optional.
std::optional<std::string> DecodeCountedText(ByteStream& stream, size_t maxLength) {
  const size_t length = stream.ReadUInt16();
  if (length > maxLength) return std::nullopt;
  return DecodeText(stream, length);
}

void EncodeCountedText(ByteStream& stream, std::string_view text) {
  stream.WriteUInt16(static_cast<uint16_t>(text.size()));
  EncodeText(stream, text, text.size());
}

// The parts are stored as name, directory, extension. All three must be read before the path is
// filled, because the drive is stored as the start of the directory.
std::optional<FilePath> DecodePath(ByteStream& stream) {
  FilePath path;
  const std::optional<std::string> name = DecodeCountedText(stream, path.name.kMaxLength);
  if (!name) return std::nullopt;
  std::optional<std::string> directory = DecodeCountedText(stream, path.directory.kMaxLength);
  if (!directory) return std::nullopt;
  const std::optional<std::string> extension = DecodeCountedText(stream, path.extension.kMaxLength);
  if (!extension) return std::nullopt;

  // "C:\maps\" becomes drive C and directory "\maps\". The size test comes first so that the
  // second character exists.
  if (directory->size() >= 2 && (*directory)[1] == ':') {
    path.drive = directory->front();
    directory->erase(0, 2);
  }
  path.directory = *directory;
  path.name = *name;
  path.extension = *extension;
  return path;
}

// The kind may be any 16-bit number that a file holds, so the default takes the unknown ones along
// with `Tga`.
FileType FileTypeOf(ImageFileKind kind) {
  switch (kind) {
    case ImageFileKind::Gif:
      return FileType::Gif;
    case ImageFileKind::Tiff:
      return FileType::Tiff;
    case ImageFileKind::Pcx:
      return FileType::Pcx;
    case ImageFileKind::Procedure:
      return FileType::Unknown;
    default:
      return FileType::Tga;
  }
}

}  // namespace

// Mappings other than the two environment kinds lose both flags. An environment with either flag
// already set is left alone, as its file has made the choice. With neither, a refraction index of
// 1.5 sets both flags, and an index of 1 sets only `EnvironmentLayer`.
void SettleReflectionFlags(MaterialRecord& material) {
  using enum MaterialFlag;
  if (material.mappingKind != MappingKind::EnvironmentSphere &&
      material.mappingKind != MappingKind::RenderedEnvironment) {
    material.flags.Clear({EnvironmentLayer, RayTraced});
  } else if (!material.flags.HasAny(EnvironmentLayer, RayTraced)) {
    material.flags.Set(EnvironmentLayer);
    material.flags.Set(RayTraced, material.refractionIndex != 1);
  }
}

MaterialRecord DecodeMaterialRecord(ByteStream& stream, RecordFormat format) {
  MaterialRecord material;
  material.SetPackedWord(stream.ReadUInt32());
  material.pictureNumber = stream.ReadUInt16();
  material.mask = MaterialId(stream.ReadUInt16());
  for (int32_t& edge : material.tileWindow) edge = stream.ReadInt16();
  for (int32_t& edge : material.textureRange) edge = stream.ReadInt32();
  material.textureMatrix = DecodeMatrix(stream);
  material.owner = ObjectId(stream.ReadUInt16());
  material.unusedValue = stream.ReadUInt16();
  material.ownIndex = stream.ReadUInt16();
  material.amount = stream.ReadUInt16();
  material.useCount = stream.ReadByte();
  material.partner = MaterialId(stream.ReadUInt16());
  material.transformVectorA = stream.ReadVector();
  material.transformVectorB = stream.ReadVector();
  material.transformVectorC = stream.ReadVector();
  material.transformScalar = stream.ReadFloat();
  material.filterKind = stream.ReadByte();
  material.samplingDepth = stream.ReadByte();
  material.blur = stream.ReadByte();
  for (float& value : material.textureWindow) value = stream.ReadFloat();
  material.projection = DecodeMatrix(stream);
  material.projectionLens = stream.ReadFloat();
  material.projectionDistance = stream.ReadFloat();
  material.refractionIndex = format.HasRefractionIndex() ? stream.ReadFloat() : 1;
  // This must follow the line above, since it reads the refraction index. A file without one gets
  // 1, so rays are not switched on for it.
  SettleReflectionFlags(material);
  return material;
}

void EncodeMaterialRecord(ByteStream& stream, const MaterialRecord& material) {
  stream.WriteUInt32(material.PackedWord());
  stream.WriteUInt16(material.pictureNumber);
  stream.WriteUInt16(material.mask.Index());
  for (const int32_t edge : material.tileWindow) stream.WriteUInt16(static_cast<uint16_t>(edge));
  for (const int32_t edge : material.textureRange) stream.WriteInt32(edge);
  EncodeMatrix(stream, material.textureMatrix);
  stream.WriteUInt16(material.owner.Index());
  stream.WriteUInt16(material.unusedValue);
  stream.WriteUInt16(material.ownIndex);
  stream.WriteUInt16(material.amount);
  // A plain cast would store a count of 256 as 0.
  stream.WriteByte(Saturate<uint8_t>(material.useCount));
  stream.WriteUInt16(material.partner.Index());
  stream.WriteVector(material.transformVectorA);
  stream.WriteVector(material.transformVectorB);
  stream.WriteVector(material.transformVectorC);
  stream.WriteFloat(material.transformScalar);
  stream.WriteByte(material.filterKind);
  stream.WriteByte(material.samplingDepth);
  stream.WriteByte(material.blur);
  for (const float value : material.textureWindow) stream.WriteFloat(value);
  EncodeMatrix(stream, material.projection);
  stream.WriteFloat(material.projectionLens);
  stream.WriteFloat(material.projectionDistance);
  // Written without a condition, so the result can only be read back with a format that has a
  // refraction index.
  stream.WriteFloat(material.refractionIndex);
}

void SetImageFileFolder(ImageFileRecord& record) {
  const FileType type = FileTypeOf(record.kind);
  // Unknown kinds also map to `FileType::Tga`, so from here on the record has one of the named
  // kinds.
  if (type == FileType::Tga) record.kind = ImageFileKind::Tga;
  record.path.SetTypeExtension(type);
  record.path.directory = record.kind == ImageFileKind::Procedure ? "procs\\" : "PICTURES\\";
}

std::optional<ImageFileRecord> DecodeImageFileRecord(ByteStream& stream) {
  const std::optional<FilePath> path = DecodePath(stream);
  if (!path) return std::nullopt;
  const uint16_t blockSize = stream.ReadUInt16();

  ImageFileRecord record;
  record.path = *path;
  record.pictureNumber = stream.ReadInt16();
  record.formatWord = stream.ReadUInt16();
  record.kind = static_cast<ImageFileKind>(stream.ReadInt16());
  record.flags = UnpackFlags(stream.ReadUInt16(), kImageFileFlags);

  const uint16_t knownSize = record.IsShortForm() ? kShortBlockSize : kLongBlockSize;
  // The size needed depends on the format word, so it can only be tested after the common fields.
  // The test also keeps the subtraction below from going negative. A long block of 20 bytes
  // passes, and its last 5 are skipped.
  if (blockSize < knownSize) return std::nullopt;
  if (!record.IsShortForm()) {
    record.pixelAspect = stream.ReadFloat();
    // The file counts fit modes from 1, so a stored 1 is the mode with value 0; the encoder adds
    // the 1 back.
    record.fitMode = static_cast<FitMode>(stream.ReadInt16() - 1);
    record.resident = stream.ReadByte() != 0;
  }
  SkipBytes(stream, blockSize - knownSize);
  if (stream.Error()) return std::nullopt;
  return record;
}

void EncodeImageFileRecord(ByteStream& stream, const ImageFileRecord& record) {
  const FilePath& path = record.path;
  EncodeCountedText(stream, path.name);
  // The drive goes back in front of the directory, where `DecodePath` looks for it. The braces
  // make a text of two characters, "C:"; with parentheses the drive would be taken as a count,
  // giving 67 colons.
  EncodeCountedText(
      stream,
      (path.drive ? std::string{path.drive, ':'} : std::string()).append(path.directory.View()));
  EncodeCountedText(stream, path.extension);

  stream.WriteUInt16(record.IsShortForm() ? kShortBlockSize : kLongBlockSize);
  stream.WriteUInt16(static_cast<uint16_t>(record.pictureNumber));
  stream.WriteUInt16(record.formatWord);
  stream.WriteInt16(ToUnderlying(record.kind));
  stream.WriteUInt16(static_cast<uint16_t>(PackFlags(record.flags, kImageFileFlags)));
  if (record.IsShortForm()) return;
  stream.WriteFloat(record.pixelAspect);
  stream.WriteUInt16(static_cast<uint16_t>(ToUnderlying(record.fitMode) + 1));
  stream.WriteByte(record.resident);
}

}  // namespace loomcast
