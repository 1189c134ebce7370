/*
 * Writes one object with its mesh, shape, pictures and materials to a file of tagged sections, and
 * reads the shape back from such a file. The writer puts down a header and a directory of offsets,
 * then the sections, and returns to fill in the directory. References to materials and pictures
 * become positions in lists made for the file, so the sections must build and number those lists
 * alike. A reader first takes the format from the header, then passes it to `LoadObjectFileShape`,
 * which finds the shape through the directory.
 */
#include "engine/scene_file/object_file.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "engine/core/file_stream.h"
#include "engine/image/image_base.h"
#include "engine/image/image_file.h"
#include "engine/scene/camera/live_pictures.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene_file/records/fields.h"
#include "engine/scene_file/records/geometry_codecs.h"
#include "engine/scene_file/records/material_codecs.h"
#include "engine/scene_file/records/object_codecs.h"

namespace loomcast {
namespace {

constexpr std::string_view kHeaderText = "TV Object file V 9\nOne object of a Loomcast scene.\x1A";
constexpr size_t kHeaderSize = 128;
// The place of the 9 in `kHeaderText`, counted from 0. A change to the words before it would move
// the digit away from where it is read.
constexpr size_t kFormatDigitOffset = 17;
// The 128 bytes of the header and the 16-bit number written after it come before the count.
constexpr int64_t kDirectoryCountOffset = 130;
constexpr size_t kMaxFileMaterials = 255;

enum class Tag : uint16_t {
  Mesh = 1,
  Polygons = 2,
  Corners = 3,
  Vertices = 4,
  Object = 5,
  Shape = kShapeTag,
  Pictures = 9,
  Materials = 10,
  TextureCoords = 11,
  Slots = 12,
};

// The sections that have an entry in the directory. The polygons, corners, vertices, texture
// coordinates and slots follow the mesh record inside its section and have no entry of their own.
constexpr std::array kSections = {Tag::Object, Tag::Mesh, Tag::Shape, Tag::Pictures,
                                  Tag::Materials};

/// The distinct materials of the model's slots, in the order of their first use.
std::optional<std::vector<MaterialId>> ListMaterials(ModelId model) {
  std::vector<MaterialId> materials;
  for (const MaterialId material : ModelMaterialSlots(model)) {
    // Repeats are passed over before the limit is tested, so a model may have more than 255 slots
    // as long as they share 255 materials. One material more, or one without a record, gives
    // nothing.
    if (std::ranges::find(materials, material) != materials.end()) continue;
    if (materials.size() == kMaxFileMaterials || !MaterialRecordAt(material)) return std::nullopt;
    materials.push_back(material);
  }
  return materials;
}

ImageFileKind KindOf(const ImageBase& image) {
  // An image without a source file counts as unknown and so is stored as a TGA, like the types not
  // listed.
  switch (image.GetSourceFile() ? image.GetSourceFile()->GetFileType().code
                                : ImageFileTypeCode::Unknown) {
    case ImageFileTypeCode::Tiff:
      return ImageFileKind::Tiff;
    case ImageFileTypeCode::Pcx:
      return ImageFileKind::Pcx;
    case ImageFileTypeCode::Gif:
      return ImageFileKind::Gif;
    default:
      return ImageFileKind::Tga;
  }
}

ImageFileRecord DescribePicture(const ImageBase& image, int number) {
  constexpr std::pair<TextureCacheFlag, ImageFileFlag> kFlags[] = {
      {TextureCacheFlag::PreparedDataStale, ImageFileFlag::PreparedDataStale},
      {TextureCacheFlag::PlaceholderAllowed, ImageFileFlag::PlaceholderAllowed},
      {TextureCacheFlag::MadeForMaterial, ImageFileFlag::Placeholder},
      {TextureCacheFlag::Background, ImageFileFlag::Background},
      {TextureCacheFlag::Foreground, ImageFileFlag::Foreground},
  };
  // A live source has no stored image, so its own fit mode and resident state are not written.
  const bool isStored = !image.IsLiveSource();
  ImageFileRecord record{.path = FilePath::From(image.GetSourceFileName()),
                         .kind = KindOf(image),
                         .pictureNumber = number,
                         .formatWord = ToUnderlying(image.GetPixelFormat().Code()),
                         .pixelAspect = static_cast<float>(image.GetPixelAspect()),
                         .fitMode = isStored && image.GetFitMode() <= FitMode::Stretch
                                        ? image.GetFitMode()
                                        : FitMode::Letterbox,
                         .resident = isStored && image.IsImageResident()};
  for (const auto& [cached, stored] : kFlags)
    record.flags.Set(stored, image.TextureCache().flags.Has(cached));
  return record;
}

class ObjectFileWriter {
 public:
  ObjectFileWriter(ByteStream& stream, ObjectId object, std::vector<MaterialId> materials)
      : stream_(stream), object_(object), materials_(std::move(materials)) {}

  bool Write() {
    EncodeText(stream_, kHeaderText, kHeaderSize);
    stream_.WriteUInt16(1);
    stream_.WriteUInt16(kSections.size());
    const int64_t directory = stream_.TellWrite();
    // Holds the place with zero offsets, as the sections have not been written yet. It takes 5
    // entries of 6 bytes, and the second call must write exactly as many to leave the first
    // section intact.
    WriteDirectory();

    // In the order of `kSections`.
    auto offset = offsets_.begin();
    for (const auto write : {&ObjectFileWriter::WriteObject, &ObjectFileWriter::WriteMesh,
                             &ObjectFileWriter::WriteShape, &ObjectFileWriter::WritePictureRefs,
                             &ObjectFileWriter::WriteMaterials}) {
      *offset++ = static_cast<int32_t>(stream_.TellWrite());
      (this->*write)();
    }

    const int64_t end = stream_.TellWrite();
    if (!stream_.SeekWrite(directory)) return false;
    WriteDirectory();
    // Goes back to the end, so that whatever the caller writes next does not land on the sections.
    // The error state is asked once for all the writes before it.
    return stream_.SeekWrite(end) && !stream_.Error();
  }

 private:
  void WriteDirectory() {
    for (size_t i = 0; i < kSections.size(); ++i) {
      stream_.WriteUInt16(ToUnderlying(kSections[i]));
      stream_.WriteInt32(offsets_[i]);
    }
  }

  /// The size is a nominal one for records, and a count for pictures and materials.
  void WriteTag(Tag tag, size_t size) {
    stream_.WriteUInt16(ToUnderlying(tag));
    stream_.WriteUInt16(static_cast<uint16_t>(size));
  }

  void WriteObject() {
    ObjectRecord record = GetSceneObject(object_);
    // The parent is not in the file, so the matrix is stored relative to the world and not to the
    // parent.
    record.matrix = GetWorldMatrix(object_);
    record.splineShape = ShapeId(record.splineShape.Index() + 1);  // From 1, and 0 for none.
    WriteTag(Tag::Object, 184);
    EncodeObjectRecord(stream_, record);
  }

  void WriteMesh() {
    const ModelId model = GetSceneObject(object_).Model();
    std::optional<ModelRecord> record = ReadModel(model);
    // An object without a mesh writes nothing here, not even a tag. Its directory entry then holds
    // the offset of the next section.
    if (!record) return;
    // The file holds a single model, so its runs start at 0 and not at their places in the scene's
    // tables.
    record->firstPolygon = record->firstCorner = record->firstVertex = 0;
    const MeshView mesh = ModelMesh(model);

    WriteTag(Tag::Mesh, 64);
    EncodeModelRecord(stream_, *record);
    WriteTag(Tag::Polygons, 16);
    for (const PolygonRecord& polygon : mesh.polygons) EncodePolygonRecord(stream_, polygon);
    WriteTag(Tag::Corners, 20);
    for (const CornerRecord& corner : mesh.corners) EncodeCornerRecord(stream_, corner);
    WriteTag(Tag::Vertices, 12);
    for (const VertexRecord& vertex : mesh.vertices) stream_.WriteVector(vertex);
    WriteTag(Tag::TextureCoords, 12);
    for (const TextureCoordRecord& at : mesh.textureCoords) EncodeTextureCoordRecord(stream_, at);
    WriteTag(Tag::Slots, 2);
    // Slots are stored as positions in the file's list of materials. Slots naming scene materials
    // 7, 3, 7 give the list 7, 3 and are written as 0, 1, 0.
    for (const MaterialId material : mesh.slots) stream_.WriteUInt16(InFile(material).Index());
  }

  void WriteShape() {
    const ShapeId shape = GetSceneObject(object_).splineShape;
    if (const std::optional<SplineShapeRecord> record = ReadSplineShape(shape))
      EncodeShapeSection(stream_, *record, ControlPoints(shape));
  }

  void WritePictureRefs() {
    std::vector<ImageHandle> pictures;
    // One entry for each material that has a picture, in the order of the materials. A picture
    // shared by two materials is listed twice, which is what the numbering in `WriteMaterials`
    // expects.
    for (const MaterialId material : materials_) {
      // Can be dereferenced because `ListMaterials` refuses a material without a record.
      const ImageHandle picture = MaterialRecordAt(material)->picture;
      if (ResolveImageHandle(picture)) pictures.push_back(picture);
    }
    RefreshLivePictures(pictures);

    WriteTag(Tag::Pictures, pictures.size());
    int number = 0;
    for (const ImageHandle picture : pictures)
      EncodeImageFileRecord(stream_, DescribePicture(*ResolveImageHandle(picture), number++));
  }

  void WriteMaterials() {
    WriteTag(Tag::Materials, materials_.size());
    uint16_t nextPicture = 0;
    for (const MaterialId id : materials_) {
      MaterialRecord material = *MaterialRecordAt(id);
      // Counts by the same test as `WritePictureRefs`, so the numbers match its entries. With
      // three materials of which the second has no picture, they are 0, 0xFFFF and 1.
      material.pictureNumber = ResolveImageHandle(material.picture) ? nextPicture++ : 0xFFFF;
      // Works on a copy, so dropping the owner does not touch the scene's material.
      if (material.owner == kAmbientObject || !ObjectRecordAt(material.owner)) material.owner = {};
      EncodeMaterialRecord(stream_, material);
    }
  }

  // The material must be in the list, since a search that fails would give the position past the
  // end. Slots meet this because the list is made from the same model's slots.
  MaterialId InFile(MaterialId material) const {
    return MaterialId(std::ranges::find(materials_, material) - materials_.begin());
  }

  ByteStream& stream_;
  const ObjectId object_;
  const std::vector<MaterialId> materials_;
  std::array<int32_t, kSections.size()> offsets_{};
};

/// Of several, the last counts.
std::optional<int32_t> FindShapeSection(ByteStream& stream) {
  std::optional<int32_t> found;
  const int count = stream.ReadInt16();
  // The count comes from the file, so the loop also stops at the first failed read and does not
  // run on past the end. A negative count gives no entries.
  for (int i = 0; i < count && !stream.Error(); ++i) {
    const uint16_t tag = stream.ReadUInt16();
    const int32_t offset = stream.ReadInt32();
    if (tag == kShapeTag) found = offset;
  }
  return found;
}

// A shape other than the scratch one is built in the scratch shape first and replaced only once
// the contents have been written there, so a failed write leaves it as it was.
bool StoreShape(const ShapeContents& contents, ShapeId shape) {
  if (shape == kScratchShape) return WriteScratchShape(contents);
  if (!BeginSplineShapeBuild()) return false;
  if (WriteScratchShape(contents)) return ReplaceSplineShape(kScratchShape, shape);
  EndSplineShapeBuild();
  return false;
}

}  // namespace

bool WriteObjectFile(ByteStream& stream, ObjectId object) {
  if (!IsObjectInUse(object)) return false;
  std::optional<std::vector<MaterialId>> materials = ListMaterials(GetSceneObject(object).Model());
  return materials && ObjectFileWriter(stream, object, *std::move(materials)).Write();
}

bool SaveObjectFile(const FilePath& path, ObjectId object) {
  // An object that cannot be written must not cost the file that is there.
  if (!IsObjectInUse(object) || !ListMaterials(GetSceneObject(object).Model())) return false;
  FileStream stream;
  return stream.Create(path.Format(FilePath::kMaxPathSize)) && WriteObjectFile(stream, object) &&
         stream.Close();
}

std::optional<RecordFormat> ReadObjectFileHeader(ByteStream& stream) {
  std::array<uint8_t, kHeaderSize> header;
  if (!stream.Read(header)) return std::nullopt;
  const int digit = header[kFormatDigitOffset] - '0';
  // Only 9 and 3 select a format of their own. Another character, even one that is no digit, falls
  // back to the old format: an A gives 65 - 48 = 17.
  return digit == 9 || digit == 3 ? RecordFormat{digit} : kOldRecordFormat;
}

ShapeLoadStatus LoadObjectFileShape(ByteStream& stream, RecordFormat format, ShapeId shape) {
  // Seeks from the start of the stream, so it does not matter where reading the header left off.
  if (!stream.SeekRead(kDirectoryCountOffset)) return ShapeLoadStatus::Damaged;
  const std::optional<int32_t> offset = FindShapeSection(stream);
  if (stream.Error()) return ShapeLoadStatus::Damaged;
  if (!offset) return ShapeLoadStatus::NoShape;

  if (!stream.SeekRead(*offset)) return ShapeLoadStatus::Damaged;
  // An empty section starts where the next one does.
  if (stream.ReadUInt16() != kShapeTag)
    return stream.Error() ? ShapeLoadStatus::Damaged : ShapeLoadStatus::NoShape;

  std::optional<ShapeContents> contents = DecodeShapeSection(stream, format);
  if (!contents) return ShapeLoadStatus::Damaged;
  // The stored owner belongs to the scene that was saved, and the same handle could name an
  // unrelated object in this one.
  contents->record.owner = {};
  return StoreShape(*contents, shape) ? ShapeLoadStatus::Done : ShapeLoadStatus::NotStored;
}

}  // namespace loomcast
