/*
 * Checks the object file format from three sides: a small hand-written parser walks saved bytes by
 * fixed offsets, the loader reads them back into spline shapes, and the record decoder gets blank
 * records with chosen bits patched in. The fixture's tests start from an opened sample scene,
 * whose object "Part" is written out and taken apart in file order. The parser keeps a single read
 * position, so reordering or dropping a read shifts what the later checks see. The codec tests
 * need no scene.
 */
#include "engine/scene_file/object_file.h"

#include <bit>
#include <map>

#include "engine/core/memory_stream.h"
#include "engine/scene/spline/spline_shape.h"
#include "engine/scene_file/records/object_codecs.h"
#include "tests/engine/scene_file/sample_scene.h"
#include "tests/support/core/allocation_failure.h"
#include "tests/support/core/matchers.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::Pair;

/// Takes an object file apart by its published offsets, with none of the engine's codecs.
class Parser {
 public:
  explicit Parser(sw::Bytes bytes) : bytes_(std::move(bytes)) {}

  // Builds the value from the lowest byte up, whatever the machine's byte order: bytes 01 02 03 04
  // give 0x04030201. A size above 4 would shift past the 32 bits.
  uint32_t Number(size_t size) {
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i) value |= uint32_t{bytes_.at(at_++)} << (8 * i);
    return value;
  }
  uint32_t U16() { return Number(2); }
  float Float() { return std::bit_cast<float>(Number(4)); }
  // Braces evaluate their reads from left to right, so the floats come out in file order; plain
  // call arguments would not promise that. Tag relies on the same rule.
  Vec3 Vector() { return {Float(), Float(), Float()}; }
  std::pair<uint32_t, uint32_t> Tag() { return {U16(), U16()}; }
  std::string Text(size_t size) {
    std::string text;
    while (text.size() < size) text += static_cast<char>(Number(1));
    return text;
  }

  /// Steps over a record, and gives a parser of it alone.
  Parser Take(size_t size) {
    const std::string record = Text(size);
    return Parser({record.begin(), record.end()});
  }
  // Offsets count from the start of this parser's own bytes, so in a parser from Take they are
  // relative to that record.
  Parser& At(size_t offset) { return at_ = offset, *this; }
  size_t Position() const { return at_; }

  // The directory is a 16-bit count at byte 130, then six bytes an entry: a 16-bit tag and a
  // 32-bit file offset. The position is left just past the last entry, which with five entries is
  // 130 + 2 + 5 * 6 = 162, and callers go on reading from there.
  std::map<uint32_t, uint32_t> Directory() {
    std::map<uint32_t, uint32_t> sections;
    for (uint32_t count = At(130).U16(); count > 0; --count) {
      const uint32_t tag = U16();
      sections[tag] = Number(4);
    }
    return sections;
  }

 private:
  sw::Bytes bytes_;
  size_t at_ = 0;
};

class ObjectFileTest : public SceneFileTest {
 protected:
  /// "Part" is a grouped spline sheet whose faces show sky, wood and sky.
  void SetUp() override {
    RegisterPictureNamed("E:\\Art\\CLOUD.GIF");
    sw::Scene scene = SampleScene();
    scene.pictures[kSky].path = "E:\\Art\\CLOUD.GIF";
    spline.steps = 2;
    // Six different values in one point, so that a swapped or misplaced field shows when the point
    // is read back.
    spline.points[3] = {{1, 2, 3}, 4, 5, 6};
    sw::Node& part = scene.AddGroup("Shelf").At({10, 0, 0}).AddSpline("Part", spline);
    part.At({0, 20, 0}).Paint({1, 2, 3, 4}).Unlit();
    // The third face repeats the first one's picture, so three textured faces need only two
    // materials. Later checks use this to tell entries per face from entries per material.
    part.TextureFace(0, kSky).TextureFace(1, kWood).TextureFace(2, kSky);
    // The scene is local to SetUp, so the mesh is copied for the tests to compare against.
    mesh = *part.mesh;
    ASSERT_TRUE(OpenScene(scene));
  }

  static sw::Bytes Write(std::string_view name) {
    MemoryStream stream;
    EXPECT_TRUE(WriteObjectFile(stream, FindObjectByName(name)));
    return {stream.WrittenBytes().begin(), stream.WrittenBytes().end()};
  }

  // A header that can't be read counts as Damaged too, so callers can cut the file at any length,
  // even zero, and expect one status.
  static ShapeLoadStatus LoadShape(std::span<const uint8_t> file, ShapeId shape) {
    MemoryStream stream(file);
    const std::optional<RecordFormat> format = ReadObjectFileHeader(stream);
    return format ? LoadObjectFileShape(stream, *format, shape) : ShapeLoadStatus::Damaged;
  }

  // Expects the parser to stand at the tag of section 1 and leaves it just past section 12, where
  // the caller goes on.
  void ExpectMeshSection(Parser& file) const {
    EXPECT_THAT(file.Tag(), Pair(1, 64));
    Parser model = file.Take(66);
    EXPECT_EQ(model.At(24).Text(12), std::string(12, '\0'));
    // Eight triangles have 8 * 3 = 24 corners. These counts match the number of records stepped
    // over in the sections below.
    EXPECT_THAT(
        (std::vector{model.At(42).U16(), model.U16(), model.U16(), model.U16(), model.U16()}),
        ElementsAre(8, 24, 9, 3, 9));

    EXPECT_THAT(file.Tag(), Pair(2, 16));
    for (uint32_t i = 0; i < 8; ++i) {
      Parser polygon = file.Take(16);
      EXPECT_EQ(polygon.U16(), 3u);
      // The three textured faces come first, each with its own index into the table of section 12;
      // the other five hold zeros.
      EXPECT_THAT(polygon.Tag(), i < 3 ? Pair(i, 1u) : Pair(0u, 0u));
    }
    EXPECT_THAT(file.Tag(), Pair(3, 20));
    for (const sw::Face& face : mesh.faces) {
      for (const sw::Corner& corner : face.corners) EXPECT_EQ(file.Take(8).U16(), corner.vertex);
    }
    EXPECT_THAT(file.Tag(), Pair(4, 12));
    for (const Vec3& vertex : mesh.vertices) EXPECT_EQ(file.Vector(), vertex);
    EXPECT_THAT(file.Tag(), Pair(11, 12));
    EXPECT_EQ(file.Take(9 * 12).At(12).Number(4), 0x8000u);
    EXPECT_THAT(file.Tag(), Pair(12, 2));
    // Face entries 0 and 2 both lead to material 0, the sky, and entry 1 to material 1, the wood.
    EXPECT_THAT((std::vector{file.U16(), file.U16(), file.U16()}), ElementsAre(0, 1, 0));
  }

  sw::Spline spline = sw::SplineSheet(1, 1, 8, 8);
  sw::Mesh mesh;
};

TEST_F(ObjectFileTest, AnIndependentParserReadsEverySection) {
  const TempFolder folder;
  ASSERT_TRUE(SaveObjectFile(FilePath::From(folder.PathOf("part.obf")), FindObjectByName("Part")));
  const sw::Bytes bytes = folder.Read("part.obf");
  EXPECT_EQ(bytes, Write("Part"));

  Parser file(bytes);
  EXPECT_EQ(file.Text(19), "TV Object file V 9\n");
  EXPECT_EQ(file.At(50).Text(78), "\x1A" + std::string(77, '\0'));
  EXPECT_EQ(file.U16(), 1u);
  const std::map<uint32_t, uint32_t> sections = file.Directory();

  // Each section must start exactly where the last read ended, which proves that the directory's
  // offsets are right and that no bytes lie between sections.
  ASSERT_EQ(file.Position(), sections.at(5));
  EXPECT_THAT(file.Tag(), Pair(5, 184));
  Parser object = file.Take(161);
  // The group's 10 and the object's own 20 both appear, so the stored placement includes the
  // parent's.
  EXPECT_EQ(object.At(12).Float(), 10);
  EXPECT_EQ(object.At(28).Float(), 20);
  // The explicit length keeps the closing zero in the comparison; a plain literal would stop
  // before it.
  EXPECT_EQ(object.At(64).Text(5), std::string("Part\0", 5));
  EXPECT_EQ(object.At(121).Number(4), 0x04030201u);
  EXPECT_EQ(object.At(127).U16(), 2u);
  EXPECT_THAT(object.At(137).Tag(), Pair(1 | 2 << 1 | 1 << 5 | 1 << 13, 1 << 4 | 1 << 11));

  ASSERT_EQ(file.Position(), sections.at(1));
  ExpectMeshSection(file);

  ASSERT_EQ(file.Position(), sections.at(6));
  EXPECT_THAT(file.Tag(), Pair(6, 76));
  EXPECT_THAT(file.Take(76).At(6).Tag(), Pair(16, 4));
  EXPECT_THAT(file.Tag(), Pair(7, 28));
  // The copy keeps both the whole block of 16 points and the position set by At, here the start of
  // point 3.
  Parser point = file.Take(16 * 28).At(3 * 28);
  EXPECT_EQ(point.Vector(), (Vec3{1, 2, 3}));
  // The first value follows the position directly, at byte 12 of the point; the other two are at
  // bytes 20 and 24, so the jump skips the four bytes between.
  EXPECT_THAT((std::vector{point.Float(), point.At(3 * 28 + 20).Float(), point.Float()}),
              ElementsAre(4, 5, 6));

  ASSERT_EQ(file.Position(), sections.at(9));
  EXPECT_THAT(file.Tag(), Pair(9, 2));
  uint32_t number = 0;
  for (const auto& path :
       {std::vector<std::string>{"CLOUD", "E:\\Art\\", "GIF"}, {"WOOD", "", "TGA"}}) {
    // Name, folder and extension are stored apart, each after its 16-bit length. A picture without
    // a folder stores a length of zero there.
    for (const std::string& part : path) EXPECT_EQ(file.Text(file.U16()), part);
    Parser block = file.Take(file.U16());
    EXPECT_THAT(block.Tag(), Pair(number++, 68));
    EXPECT_EQ(block.At(8).Float(), 1);
  }

  ASSERT_EQ(file.Position(), sections.at(10));
  EXPECT_THAT(file.Tag(), Pair(10, 2));
  for (uint32_t i = 0; i < 2; ++i) {
    Parser material = file.Take(258);
    EXPECT_EQ(material.At(4).U16(), i);
    EXPECT_EQ(material.At(96).U16(), FindObjectByName("Part").Index());
    // Counts the faces that use the material: two for the sky, one for the wood.
    EXPECT_EQ(material.At(104).Number(1), 2 - i);
    EXPECT_EQ(material.At(254).Float(), 1);
  }
  EXPECT_EQ(file.Position(), bytes.size());
}

TEST_F(ObjectFileTest, IsTheSameBytesOnEverySystem) {
  uint32_t hash = 2166136261;  // FNV-1a.
  // The product wraps at 32 bits, as the hash requires. A deliberate change to the layout or to
  // the sample object needs a new expected value.
  for (const uint8_t byte : Write("Part")) hash = (hash ^ byte) * 16777619;
  EXPECT_EQ(hash, 1659192524u);
}

TEST_F(ObjectFileTest, AGroupHasEmptySectionsAndNoShape) {
  const sw::Bytes bytes = Write("Shelf");
  // Sections 1 and 6 take no bytes, so they share an offset with section 9: 162 + 4 for the tag +
  // 161 for the record = 327. Section 9 still writes its four-byte tag, which puts section 10 at
  // 331.
  EXPECT_THAT(Parser(bytes).Directory(),
              ElementsAre(Pair(1, 327), Pair(5, 162), Pair(6, 327), Pair(9, 327), Pair(10, 331)));
  EXPECT_EQ(LoadShape(bytes, Named("Sheet").splineShape), ShapeLoadStatus::NoShape);
}

TEST_F(ObjectFileTest, ReadsTheShapeIntoABuildOrOverAStoredOne) {
  const sw::Bytes bytes = Write("Part");
  const std::span<const ControlPointRecord> saved = ControlPoints(Named("Part").splineShape);
  // The span only views the stored points, so they are copied before any load writes to the
  // tables.
  const std::vector<ControlPointRecord> expected(saved.begin(), saved.end());

  ASSERT_TRUE(BeginSplineShapeBuild());
  EXPECT_EQ(LoadShape(bytes, kScratchShape), ShapeLoadStatus::Done);
  EXPECT_THAT(ControlPoints(kScratchShape), ElementsAreArray(expected));
  EndSplineShapeBuild();
  // The scratch shape can be loaded only while a build is open.
  EXPECT_EQ(LoadShape(bytes, kScratchShape), ShapeLoadStatus::NotStored);

  const ShapeId other = Named("Sheet").splineShape;
  const SplineTableSnapshot before = SaveSplineTables();
  // The shape's data ends where section 9 begins, so every shorter length must be refused, down to
  // one missing byte. The snapshot then shows that no failed load changed the tables.
  for (size_t size = 0; size < Parser(bytes).Directory().at(9); ++size)
    ASSERT_EQ(LoadShape({bytes.data(), size}, other), ShapeLoadStatus::Damaged) << size;
  EXPECT_TRUE(SaveSplineTables() == before);

  EXPECT_EQ(LoadShape(bytes, other), ShapeLoadStatus::Done);
  EXPECT_THAT(ControlPoints(other), ElementsAreArray(expected));
  // Loading replaces the points but not the owner, although the file was written from another
  // object.
  EXPECT_EQ(GetSplineShape(other).owner, FindObjectByName("Sheet"));
}

TEST_F(ObjectFileTest, TheHeadersDigitChoosesTheLayout) {
  sw::Bytes bytes = Write("Part");
  // Byte 17 is the digit in "TV Object file V 9". The format number need not equal it: '8' selects
  // format 2.
  for (const auto& [digit, number] : {std::pair{'9', 9}, {'3', 3}, {'8', 2}}) {
    bytes[17] = digit;
    MemoryStream stream(bytes);
    EXPECT_EQ(ReadObjectFileHeader(stream), RecordFormat{number});
  }
}

TEST_F(ObjectFileTest, ReportsWhatItCannotWrite) {
  sw::Scene scene;
  sw::Node& mosaic = scene.AddMesh("Mosaic", sw::Grid(16, 16));
  scene.AddPictureFile("WOOD.TGA");
  // Each strength differs, so the 256 faces need 256 separate materials, which the writer refuses.
  for (uint16_t i = 0; i < 256; ++i) mosaic.mesh->faces[i].material = sw::Material{.strength = i};
  ASSERT_TRUE(OpenScene(scene));

  const TempFolder folder;
  const FilePath kept = FilePath::From(folder.Write("kept.obf", "kept"));
  EXPECT_FALSE(SaveObjectFile(kept, FindObjectByName("Mosaic")));
  EXPECT_FALSE(SaveObjectFile(kept, ObjectId()));
  // Still the four bytes of "kept": a refused save must leave an existing file as it was.
  EXPECT_EQ(folder.Read("kept.obf").size(), 4u);
  EXPECT_FALSE(
      SaveObjectFile(FilePath::From(folder.PathOf("no\\such.obf")), FindObjectByName("Part")));

  const auto write = [] {
    MemoryStream stream;
    return WriteObjectFile(stream, FindObjectByName("Part"));
  };
  EXPECT_GT(FailEachAllocation([] {}, write, [](bool written) { EXPECT_FALSE(written); }), 0);
}

TEST(ObjectCodecTest, TheFlagWordsFieldsAndTheOptionWordKeepToTheirBits) {
  // The current layout: shading in bits 1-4, normals in 5-6, the type in 9-12 of the flag word;
  // the option word holds the material features in bits 0-11, beside the edge-smoothing option.
  sw::Bytes bytes(161);
  Patch(bytes, 137, uint16_t{3 << 1 | 1 << 5 | 5 << 9});
  // With all 16 bits set, the features take the low twelve, and of the four above them only one
  // becomes an option; the rest are dropped.
  Patch(bytes, 141, uint16_t{0xFFFF});
  MemoryStream stream(bytes);
  const ObjectRecord object = DecodeObjectRecord(stream, RecordFormat{9});
  EXPECT_EQ(object.shadingMode, ShadingMode::AngleTable);
  EXPECT_EQ(object.normalMode, NormalMode::Smooth);
  EXPECT_EQ(object.type, static_cast<ObjectType>(5));
  EXPECT_EQ(object.materialFeatures.Bits(), 0xFFF);
  EXPECT_EQ(object.options, Flags(ObjectOption::SmoothByEdgeFlags));

  // Old records keep one shading kind in bits 2-4; a flat or a smooth one smooths its normals, a
  // faceted one does not.
  const struct {
    uint16_t kind;
    ShadingMode shading;
    NormalMode normals;
  } old[] = {{0, ShadingMode::Flat, NormalMode::Smooth},
             {1, ShadingMode::PerVertex, NormalMode::Faceted},
             {2, ShadingMode::PerVertex, NormalMode::Smooth}};
  for (const auto& [kind, shading, normals] : old) {
    sw::Bytes oldBytes(175);
    Patch(oldBytes, 123, static_cast<uint16_t>(kind << 2));
    MemoryStream oldStream(oldBytes);
    const ObjectRecord oldObject = DecodeObjectRecord(oldStream, kOldRecordFormat);
    EXPECT_EQ(oldObject.shadingMode, shading) << kind;
    EXPECT_EQ(oldObject.normalMode, normals) << kind;
  }
}

/// Bit by bit, since the scene writer sets only the flags that it has a use for.
TEST(ObjectCodecTest, EachStoredFlagBitHasItsFlag) {
  constexpr int kNone = -1;
  const struct {
    RecordFormat format;
    size_t offset;
    // The index is the bit in the stored word and the value is the bit it sets in the decoded
    // flags. A stored bit marked kNone must set nothing.
    std::vector<int> flagOfBit;
  } words[] = {
      {{9}, 139, {15, 16, 17, 18, 19, 23, 24, 25, 26, 27, 28, 29, 20, 21, 22, 30}},
      {kOldRecordFormat,
       123,
       {0, kNone, kNone, kNone, kNone, 7, 8, kNone, kNone, kNone, kNone, kNone, 13, 15, kNone, 16}},
      {kOldRecordFormat, 141, {17, 18, kNone, kNone, kNone, kNone, 23, 26, 24, 25, kNone}},
  };
  for (const auto& [format, offset, flagOfBit] : words) {
    for (size_t bit = 0; bit < flagOfBit.size(); ++bit) {
      sw::Bytes bytes(format.IsOld() ? 175 : 161);
      Patch(bytes, offset, static_cast<uint16_t>(1 << bit));
      MemoryStream stream(bytes);
      // These flags are set even for a record of zeros. Stored bit 5 of the current word at 139,
      // for example, gives bits 0, 23 and 27.
      const uint32_t always = format.IsOld() ? 1 : 1 | 1 << 27;
      EXPECT_EQ(DecodeObjectRecord(stream, format).flags.Bits(),
                always | (flagOfBit[bit] == kNone ? 0 : 1u << flagOfBit[bit]))
          << "bit " << bit << " at " << offset;
      // The decoder must consume the whole record, 161 bytes now or 175 in the old format, because
      // whatever follows in a file is read from where it stops.
      EXPECT_EQ(stream.TellRead(), stream.Length());
    }
  }
}

}  // namespace
}  // namespace loomcast
