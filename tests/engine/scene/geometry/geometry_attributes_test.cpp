// The attribute codes of meshes and materials. Each case names a code by number, and the change
// that it must make to a blank record.

#include "engine/scene/geometry/geometry_attributes.h"

#include "engine/image/bitmap.h"
#include "engine/image/image_registry.h"
#include "engine/scene/material/material_attributes.h"
#include "engine/scene/material/material_store.h"
#include "tests/support/scene/scene_fixture.h"
#include "tests/support/scene/test_mesh.h"

namespace loomcast {
namespace {

// One row of a table: the code, a value to store under it, and the record that results when
// everything else is blank. The whole record is compared, so a code that also touches a
// neighbouring field fails.
template <typename Record>
struct Case {
  int code;
  AttributeValue value;
  Record expected;
};

/// `get(code)` and `set(code, value)` reach the record that `read()` gives and `clear()` blanks.
template <typename Record>
void CheckCodes(const std::vector<Case<Record>>& cases, std::vector<int> unlisted, auto clear,
                auto read, auto get, auto set) {
  // Each round starts from a blank record, so no case depends on the one before it.
  for (const auto& [code, value, expected] : cases) {
    SCOPED_TRACE(code);
    clear();
    // No listed code accepts a name. The refused value must also leave no trace, since the
    // comparison below covers the whole record.
    EXPECT_FALSE(set(code, ObjectName()));
    EXPECT_TRUE(set(code, value));
    EXPECT_TRUE(read() == expected);
    // The value must come back with the type it was stored as, not just the same number.
    EXPECT_TRUE(get(code) == value);
  }
  // The write is tried only if the read gave nothing, and both must refuse the code.
  for (int code : unlisted) EXPECT_FALSE(get(code) || set(code, 1)) << code;
}

// The components differ, so swapped axes would show.
constexpr Vec3 kVector{1, 2, 3};

// The scratch model can be written only while a build is open, so each test runs inside one.
class GeometryAttributesTest : public SceneTest {
 protected:
  GeometryAttributesTest() { EXPECT_TRUE(BeginModelBuild()); }
  void TearDown() override { EndModelBuild(); }
};

TEST_F(GeometryAttributesTest, Models) {
  // Takes a bit's position, not a mask: bit(2) sets the flag word to 4.
  const auto bit = [](int index) {
    return ModelRecord{.flags = Flags<ModelFlag>::FromBits(1u << index)};
  };
  // The values are chosen for their size. 70000 does not fit in 16 bits, so a first index cut to
  // that width would come back as 4464, and 40000 would turn negative as a signed 16-bit count.
  // Codes 110 to 112 stand for bits 2, 0 and 1, so the order of the codes is not that of the bits.
  CheckCodes<ModelRecord>(
      {{101, 70000, {.firstPolygon = 70000}},
       {102, 70000, {.firstCorner = 70000}},
       {103, 70000, {.firstVertex = 70000}},
       {104, 40000, {.polygonCount = 40000}},
       {105, 40000, {.cornerCount = 40000}},
       {106, 40000, {.vertexCount = 40000}},
       {107, 200, {.kind = 200}},
       {108, kVector, {.minimum = kVector}},
       {109, kVector, {.maximum = kVector}},
       {110, 1, bit(2)},
       {111, 1, bit(0)},
       {112, 1, bit(1)},
       {113, 9, {.firstMaterialSlot = 9}},
       {114, 70000, {.firstTextureCoord = 70000}},
       {115, 9, {.materialSlotCount = 9}},
       {116, 70000, {.textureCoordCount = 70000}},
       {117, 1, bit(3)},
       {118, 1, bit(4)}},
      {100, 119}, [] { WriteModel(kScratchModel, {}); },
      [] {
        // Writes renew the geometry version, so it is cleared in the copy before the comparison
        // with a record that has none.
        ModelRecord record = GetModel(kScratchModel);
        record.geometryVersion = 0;
        return record;
      },
      [](int code) { return GetModelAttribute(kScratchModel, ModelAttribute{code}); },
      [](int code, const AttributeValue& value) {
        return SetModelAttribute(kScratchModel, ModelAttribute{code}, value);
      });
  // The model count is one past the last valid handle.
  EXPECT_FALSE(GetModelAttribute(ModelId(ModelCount()), ModelAttribute::Kind));
}

TEST_F(GeometryAttributesTest, Polygons) {
  // Unlike the models' helper, this takes the finished flag word, since the first field is five
  // bits wide.
  const auto bits = [](uint32_t word) {
    return PolygonRecord{.flags = Flags<PolygonFlag>::FromBits(word)};
  };
  constexpr SceneColour kColour{1, 2, 3, 4};
  // Code 202 fills the low five bits of the flag word, and codes 203 to 206 and 211 are single
  // bits above them. Code 207 sits inside the range but has no meaning, so it is tested as
  // unlisted.
  CheckCodes<PolygonRecord>(
      {{201, 9, {.cornerCount = 9}},
       {202, 31, bits(31)},
       {203, 1, bits(0x20)},
       {204, 1, bits(0x40)},
       {205, 1, bits(0x80)},
       {206, 1, bits(0x100)},
       {208, 9, {.firstSlot = 9}},
       {209, 9, {.slotCount = 9}},
       {210, kColour, {.colour = kColour}},
       {211, 1, bits(0x200)}},
      {207, 212}, [] { WritePolygon(kScratchModel, 5, {}); },
      [] { return GetPolygon(kScratchModel, 5); },
      [](int code) { return GetPolygonAttribute(kScratchModel, 5, PolygonAttribute{code}); },
      [](int code, const AttributeValue& value) {
        return SetPolygonAttribute(kScratchModel, 5, PolygonAttribute{code}, value);
      });

  // Only the field's own bits of a value count.
  WritePolygon(kScratchModel, 0, bits(0x7FF));
  // The lowest bit of 2 is 0, so this clears the flag: 0x7FF becomes 0x7DF.
  EXPECT_TRUE(SetPolygonAttribute(kScratchModel, 0, PolygonAttribute::Flat, 2));
  // Of 0x22 only the low five bits count, which gives 2. They replace the old 0x1F, so 0x7DF
  // becomes 0x7C2, and bit 0x20 stays clear.
  EXPECT_TRUE(SetPolygonAttribute(kScratchModel, 0, PolygonAttribute::Kind, 0x22));
  EXPECT_EQ(GetPolygon(kScratchModel, 0).flags.Bits(), 0x7C2u);
  // The reserved model refuses edits even while a build is open.
  EXPECT_FALSE(SetPolygonAttribute(kReservedModel, 0, PolygonAttribute::Flat, 1));
}

TEST_F(GeometryAttributesTest, CornersAndVertices) {
  // Code 304 stores the flag word as a whole, so the value 2 is the smooth edge flag itself and
  // not a yes or no.
  CheckCodes<CornerRecord>(
      {{301, 9, {.vertex = 9}},
       {302, 70000, {.firstTextureCoord = 70000}},
       {303, kVector, {.normal = kVector}},
       {304, 2, {.flags = CornerFlag::SmoothEdge}}},
      {305}, [] { WriteCorner(kScratchModel, 5, {}); }, [] { return GetCorner(kScratchModel, 5); },
      [](int code) { return GetCornerAttribute(kScratchModel, 5, CornerAttribute{code}); },
      [](int code, const AttributeValue& value) {
        return SetCornerAttribute(kScratchModel, 5, CornerAttribute{code}, value);
      });
  // Codes 401 to 403 each set one coordinate and take a float, while 404 sets the whole point.
  CheckCodes<VertexRecord>(
      {{401, 2.f, {2, 0, 0}},
       {402, 2.f, {0, 2, 0}},
       {403, 2.f, {0, 0, 2}},
       {404, kVector, kVector}},
      {405}, [] { WriteVertex(kScratchModel, 5, {}); }, [] { return GetVertex(kScratchModel, 5); },
      [](int code) { return GetVertexAttribute(kScratchModel, 5, VertexAttribute{code}); },
      [](int code, const AttributeValue& value) {
        return SetVertexAttribute(kScratchModel, 5, VertexAttribute{code}, value);
      });
}

TEST_F(GeometryAttributesTest, Materials) {
  // Builds the expected record from its packed word and checks on the way that packing returns the
  // same bits. The cases for single bits and small fields rest on this.
  const auto word = [](uint32_t bits) {
    MaterialRecord record;
    record.SetPackedWord(bits);
    EXPECT_EQ(record.PackedWord(), bits);
    return record;
  };
  const ImageHandle picture = GetImageRegistry().RegisterImage(std::make_unique<Bitmap>());
  // The negative entry shows that these values keep their sign.
  const std::array<int32_t, 4> quad{1, -2, 3, 4};
  const std::array<float, 8> window{1, 2, 3, 4, 5, 6, 7, 8};
  Matrix4 matrix;
  matrix.Translate({1, 2, 3});

  // One material serves for all the cases, because the clearing step below overwrites its record
  // each time.
  const MaterialId id = AddMaterial({});
  // The shifts give each packed field its place, and the largest value its width: 3 fills two
  // bits, 15 fills four. Code 808 lies apart at bits 28 and 29, and code 809 carries on at bit 15,
  // so a position cannot be worked out from the code.
  CheckCodes<MaterialRecord>(
      {{801, 3, word(3)},
       {802, 3, word(3 << 2)},
       {803, 3, word(3 << 4)},
       {804, 3, word(3 << 6)},
       {805, 3, word(3 << 8)},
       {806, 15, word(15 << 10)},
       {807, 1, word(1 << 14)},
       {808, 3, word(3 << 28)},
       {809, 1, word(1 << 15)},
       {810, 1, word(1 << 16)},
       {811, picture, {.picture = picture}},
       {812, 9, {.mask = MaterialId(9)}},
       {813, quad, {.tileWindow = quad}},
       {814, quad, {.textureRange = quad}},
       {815, matrix, {.textureMatrix = matrix}},
       {816, 9, {.owner = ObjectId(9)}},
       {817, 9, {.ownIndex = 9}},
       {818, 9, {.amount = 9}},
       {819, 9, {.unusedValue = 9}},
       {820, 1, word(1 << 17)},
       {821, 1, word(1 << 18)},
       {822, 3, word(3 << 19)},
       {823, 3, word(3 << 21)},
       {824, 3, word(3 << 23)},
       {825, 9, {.useCount = 9}},
       {826, 9, {.pictureUseSerial = 9}},
       {827, 9, {.partner = MaterialId(9)}},
       {828, 9, {.filterKind = 9}},
       {829, 9, {.samplingDepth = 9}},
       {830, 9, {.blur = 9}},
       {831, kVector, {.transformVectorA = kVector}},
       {832, kVector, {.transformVectorB = kVector}},
       {833, kVector, {.transformVectorC = kVector}},
       {834, 2.f, {.transformScalar = 2}},
       {835, window, {.textureWindow = window}},
       {836, matrix, {.projection = matrix}},
       {837, 2.f, {.projectionLens = 2}},
       {838, 2.f, {.projectionDistance = 2}}},
      {800, 839}, [&] { WriteMaterialRecord(id, {}); },
      [&] { return ReadMaterialRecord(id).value(); },
      [&](int code) { return GetMaterialRecordAttribute(id, MaterialAttribute{code}); },
      [&](int code, const AttributeValue& value) {
        return SetMaterialRecordAttribute(id, MaterialAttribute{code}, value);
      });
  // Storing a picture's handle as a plain attribute does not count as a use of the picture. Code
  // that relies on the use count has to keep it up separately.
  EXPECT_EQ(ResolveImageHandle(picture)->TextureCache().useCount, 0);
  // A handle without a material gives no value, even for a known code.
  EXPECT_FALSE(GetMaterialRecordAttribute(MaterialId(1), MaterialAttribute::Blur));
}

}  // namespace
}  // namespace loomcast
