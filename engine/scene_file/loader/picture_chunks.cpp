// The chunks of pictures and materials.

#include <string>

#include "engine/scene_file/loader/chunk_reader.h"
#include "engine/scene_file/picture_table.h"
#include "engine/scene_file/records/fields.h"

namespace loomcast {
namespace {

constexpr size_t kShortNameLength = 8;

std::optional<int> ReadPictureCount(ChunkReader& reader) {
  const std::optional<int> count = reader.ReadCount();
  // An absent count compares as less than any number, so it passes the test and is returned as it
  // is, still absent. Callers therefore see one kind of failure for an unreadable count and for
  // one above the table's size.
  return count <= PictureTable::kSize ? count : std::nullopt;
}

/// An empty name stands for no picture.
void AddOldPicture(ChunkReader& reader, ImageFileRecord record, std::string_view name) {
  if (name.empty()) return;
  record.path.name = name;
  SetImageFileFolder(record);
  reader.contents.pictures.push_back(record);
}

// Codes other than these three already have the value of their kind and are passed through
// unchecked.
ImageFileKind OldImageFileKind(int16_t code) {
  switch (code) {
    case 3:
      return ImageFileKind::Pcx;
    case 4:
      return ImageFileKind::Gif;
    case 5:
      return ImageFileKind::Tiff;
    default:
      return static_cast<ImageFileKind>(code);
  }
}

bool ReadOldPictureList(ChunkReader& reader, int count) {
  ByteStream& stream = reader.stream;
  const int version = stream.ReadInt16();
  for (int i = 0; i < count; ++i) {
    ImageFileRecord record;
    record.pictureNumber = stream.ReadInt16();
    record.kind = OldImageFileKind(stream.ReadInt16());
    if (version > 4) {
      // The mode is stored one higher than the enum's value, so a stored 1 becomes 0. The float
      // after it is read only to move the stream on to the next field.
      record.fitMode = static_cast<FitMode>(stream.ReadInt16() - 1);
      stream.ReadFloat();
    }
    if (version > 6) record.flags.Set(ImageFileFlag::PreparedDataStale, stream.ReadByte() & 1);

    const size_t length = stream.ReadUInt16();
    // Refused before decoding, since a longer name would not fit the record.
    if (length > record.path.name.kMaxLength) return false;
    const std::string name = DecodeText(stream, length);
    // A stored length of up to 9 keeps the whole name, while one of 12 is cut to 8 bytes.
    AddOldPicture(reader, record,
                  length > kShortNameLength + 1 ? CutToBytes(name, kShortNameLength) : name);
  }
  return true;
}

}  // namespace

bool LoadPictureTableChunk(ChunkReader& reader) {
  const std::optional<int> count = ReadPictureCount(reader);
  if (!count) return false;
  if (reader.format.IsOld()) return ReadOldPictureList(reader, *count);

  for (int i = 0; i < *count; ++i) {
    std::optional<ImageFileRecord> record = DecodeImageFileRecord(reader.stream);
    if (!record) return false;
    // `PictureLoader` takes the scene's background and foreground from these flags, so contents
    // read for another purpose must not carry them.
    if (reader.purpose != ReadPurpose::Load)
      record->flags.Clear({ImageFileFlag::Background, ImageFileFlag::Foreground});
    reader.contents.pictures.push_back(*record);
  }
  return true;
}

bool LoadOldPictureTableChunk(ChunkReader& reader) {
  if (!reader.format.IsOld()) return LoadPictureTableChunk(reader);
  const std::optional<int> count = ReadPictureCount(reader);
  if (!count) return false;

  // A picture's number is its place in the list, and an empty name still uses one up: if the
  // second of three names is empty, the records are numbered 0 and 2.
  for (int number = 0; number < *count; ++number) {
    const std::string name = DecodeText(reader.stream, kShortNameLength + 1);
    AddOldPicture(reader, {.pictureNumber = number}, CutToBytes(name, kShortNameLength));
  }
  // The background's number follows the names, so it can be matched only once the records exist. A
  // number that no record has marks none of them.
  const int background = reader.stream.ReadInt16();
  for (ImageFileRecord& record : reader.contents.pictures)
    record.flags.Set(ImageFileFlag::Background, record.pictureNumber == background);
  return true;
}

bool LoadMaterialChunk(ChunkReader& reader) {
  const std::optional<int> count = reader.ReadCount();
  if (!count) return false;
  for (int i = 0; i < *count; ++i) {
    // Asked before each material, so that a long list can be abandoned midway.
    if (!reader.CanContinue()) return false;
    MaterialRecord material = DecodeMaterialRecord(reader.stream, reader.format);
    // A material without an owner is marked but still added, so those after it keep their places
    // in the list.
    material.flags.Set(MaterialFlag::MarkedForDeletion, !material.owner);
    reader.contents.materials.push_back(material);
  }
  return true;
}

}  // namespace loomcast
