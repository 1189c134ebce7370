// The decoders against absolute offsets and bit numbers. The scene writer leaves many fields zero
// or equal, so a round trip through it would not notice two of them changing places.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <random>
#include <vector>

#include "engine/core/byte_order.h"
#include "engine/core/memory_stream.h"
#include "engine/scene_file/records/geometry_codecs.h"
#include "engine/scene_file/records/material_codecs.h"
#include "engine/scene_file/records/object_codecs.h"

namespace loomcast {
namespace {

// Feeds raw bytes to the record decoders and compares each decoded field with the bytes at the
// offset where it belongs. Decode fills `bytes` with noise and reads one record from it, and
// ExpectFields then looks the fields up in those same bytes, so the comparisons must come before
// the next Decode. Tests that need chosen values write them into `bytes` themselves and decode
// from there. The tests of materials and motion references also encode the record again and
// compare the output with the input.
class RecordLayoutTest : public testing::Test {
 protected:
  /// Decodes `size` bytes of noise, in which every float is finite and no byte is zero.
  auto Decode(size_t size, auto decode) {
    bytes.resize(size);
    // The values run from 1 to 0x7E. A float is infinite or not a number only if its top byte is
    // 0x7F or 0xFF, which cannot occur here. The generator has its default seed, so a failure
    // repeats on the next run.
    std::ranges::generate(bytes, [this] { return static_cast<uint8_t>(1 + noise_() % 0x7E); });
    MemoryStream stream(bytes);
    const auto record = decode(stream);
    // The decoder must have consumed the whole record, so `size` has to be its exact length in the
    // file.
    EXPECT_EQ(stream.TellRead(), stream.Length());
    return record;
  }

  /// Each field holds the bytes at the offset that follows it.
  void ExpectFields() const {}
  // Takes one field and its offset from the front and passes the rest on, until the empty overload
  // above ends the recursion. As many bytes are compared as the field has in memory, so a field
  // that is wider in memory than in the file must be narrowed with Low first.
  template <typename Field>
  void ExpectFields(const Field& field, int offset, const auto&... others) const {
    // The bytes are taken in the machine's own order, so they match the little-endian file on a
    // little-endian machine.
    const auto held = std::bit_cast<std::array<uint8_t, sizeof(Field)>>(field);
    EXPECT_TRUE(std::equal(held.begin(), held.end(), bytes.begin() + offset)) << "at " << offset;
    ExpectFields(others...);
  }

  std::vector<uint8_t> bytes;

 private:
  // The generator runs on between calls, so a second Decode in a test gets other bytes and values
  // left from the first would not match.
  std::minstd_rand noise_;
};

// Cuts a value down to the 16 bits that the file has for it.
uint16_t Low(auto value) { return static_cast<uint16_t>(value); }

TEST_F(RecordLayoutTest, Objects) {
  ObjectRecord o = Decode(161, [](ByteStream& s) { return DecodeObjectRecord(s, {9}); });
  // The name fills bytes 64 to 72, nine in all. As the noise has no zero byte, nothing ends the
  // name early.
  EXPECT_EQ(o.name, std::string(&bytes[64], &bytes[73]));
  ExpectFields(o.matrix, 0, o.storedPosition, 73, o.storedDirection, 85, o.pivot, 97);
  ExpectFields(o.highlightStrength, 109, o.highlightSize, 113, o.oldPictureNumbers, 117);
  ExpectFields(o.colour.red, 121, o.colour.transparency, 124, o.typeIndex, 125, o.splineShape, 127);
  ExpectFields(o.backLink, 129, o.nextSibling, 131, o.firstChild, 133, o.spareIndex, 135);
  // StoredRecordNumber turns a handle back into the number counted from one, which is the form the
  // file holds.
  ExpectFields(Low(o.intervalEndFrame), 143, StoredRecordNumber(o.currentInterval), 145);
  ExpectFields(o.elapsedDuration, 149, StoredRecordNumber(o.firstMotionRecord), 153);
  ExpectFields(Low(o.intervalLength), 157);

  // The old layout holds many of the same fields in another order and in a longer record: the
  // name, for instance, starts at byte 2 and not at 64.
  o = Decode(175, [](ByteStream& s) { return DecodeObjectRecord(s, kOldRecordFormat); });
  EXPECT_EQ(o.name, std::string(&bytes[2], &bytes[11]));
  ExpectFields(o.typeIndex, 0, o.nextSibling, 11, o.backLink, 13, o.matrix, 15);
  ExpectFields(o.highlightStrength, 83, o.highlightSize, 87, o.colour.red, 95);
  ExpectFields(o.storedPosition, 99, o.storedDirection, 111, o.firstChild, 125);
  ExpectFields(o.oldPictureNumbers, 127, StoredRecordNumber(o.currentInterval), 131);
  ExpectFields(Low(o.intervalEndFrame), 135, o.elapsedDuration, 137, o.pivot, 143);
  ExpectFields(Low(o.intervalLength), 155, o.splineShape, 157);
  ExpectFields(StoredRecordNumber(o.firstMotionRecord), 159);
}

TEST_F(RecordLayoutTest, MotionReferencesCountFromOneInFilesAndFromZeroInMemory) {
  struct Case {
    uint32_t stored;
    MotionHandle held;
  };
  // A stored number is one more than the index it stands for, and 0 stands for no record. Without
  // a separate case for 0, subtracting one would wrap round to 0xFFFF'FFFF. The two large values
  // would be negative in a signed 32-bit number, so they show that the full unsigned range is
  // kept.
  for (const Case& c : {Case{0, MotionHandle{}}, Case{1, MotionHandle(0)}, Case{2, MotionHandle(1)},
                        Case{0x8000'0000u, MotionHandle(0x7FFF'FFFF)},
                        Case{0xFFFF'FFFFu, MotionHandle(0xFFFF'FFFEu)}}) {
    (void)Decode(161, [](ByteStream& s) { return DecodeObjectRecord(s, {9}); });
    // The current interval at 145, the first record at 153.
    for (const size_t at : {145u, 153u}) StoreLittle<uint32_t>(&bytes[at], c.stored);
    // The record is decoded again now that the two references have been overwritten. The first
    // Decode served only to fill the other bytes.
    MemoryStream in(bytes);
    const ObjectRecord o = DecodeObjectRecord(in, {9});
    EXPECT_EQ(o.currentInterval, c.held) << c.stored;
    EXPECT_EQ(o.firstMotionRecord, c.held) << c.stored;
    EXPECT_EQ(static_cast<bool>(o.firstMotionRecord), c.stored != 0);

    MemoryStream out;
    EncodeObjectRecord(out, o);
    const std::span<const uint8_t> bytesOut = out.WrittenBytes();
    ASSERT_EQ(bytesOut.size(), 161u);
    for (const size_t at : {145u, 153u}) {
      // The written references must equal the stored ones byte for byte, including the 0 that
      // stands for none.
      EXPECT_TRUE(std::equal(bytes.begin() + at, bytes.begin() + at + 4, bytesOut.begin() + at))
          << c.stored << " at " << at;
    }
    MemoryStream again(bytesOut);
    const ObjectRecord reread = DecodeObjectRecord(again, {9});
    EXPECT_EQ(reread.currentInterval, c.held);
    EXPECT_EQ(reread.firstMotionRecord, c.held);
  }
}

TEST_F(RecordLayoutTest, LightsAndCameras) {
  // The word at 68 is left out here because its bits are moved about on loading; the test of the
  // flag bits covers it.
  const LightRecord l = Decode(72, DecodeLightRecord);
  ExpectFields(l.localPosition, 0, l.worldPosition, 12, l.localTarget, 24, l.worldTarget, 36);
  ExpectFields(l.coneAngle, 48, l.hotSpotFalloff, 52, l.hotSpotSize, 56, l.highlightSize, 60);
  ExpectFields(l.attenuationDistance, 64, l.kind, 70);

  // The fields follow one another without a gap: for instance, the placement takes 64 bytes from
  // 2, so the orientation starts at 66.
  const CameraRecord c = Decode(156, [](ByteStream& s) { return DecodeCameraRecord(s, {9}); });
  ExpectFields(c.object, 0, c.placement, 2, c.orientation, 66, c.eye, 130, c.targetDistance, 142);
  ExpectFields(c.lens, 146, c.kind, 150, c.iconScale, 152);
}

TEST_F(RecordLayoutTest, TextureCoordinatesKeepTheirSign) {
  // In the file 65536 stands for 1.0, so the first value is -1.0. Read as unsigned it would come
  // out as 65535. The other two are the lowest value there is and the negative one closest to
  // zero.
  const int32_t stored[] = {-65536, std::numeric_limits<int32_t>::min(), -1};
  bytes.resize(sizeof stored);
  for (size_t i = 0; i < std::size(stored); ++i) StoreLittle<int32_t>(&bytes[4 * i], stored[i]);
  MemoryStream stream(bytes);
  const TextureCoordRecord coord = DecodeTextureCoordRecord(stream);
  EXPECT_EQ(coord, (TextureCoordRecord{stored[0], stored[1], stored[2]}));
  EXPECT_FLOAT_EQ(coord.ToVec3().x, -1.0f);
}

TEST_F(RecordLayoutTest, Materials) {
  const MaterialRecord m = Decode(258, [](ByteStream& s) { return DecodeMaterialRecord(s, {9}); });
  // The two overlapping pairs of bytes at 0 and 1 cover the first three bytes of the packed word.
  // The fourth is not compared.
  ExpectFields(Low(m.PackedWord()), 0, Low(m.PackedWord() >> 8), 1, m.pictureNumber, 4, m.mask, 6);
  ExpectFields(Low(m.tileWindow[0]), 8, Low(m.tileWindow[3]), 14, m.textureRange, 16);
  ExpectFields(m.textureMatrix, 32, m.owner, 96, m.unusedValue, 98, m.ownIndex, 100, m.amount, 102);
  ExpectFields(m.partner, 105, m.transformVectorA, 107, m.transformVectorB, 119);
  ExpectFields(m.transformVectorC, 131, m.transformScalar, 143, m.filterKind, 147);
  ExpectFields(m.samplingDepth, 148, m.blur, 149, m.textureWindow, 150, m.projection, 182);
  ExpectFields(m.projectionLens, 246, m.projectionDistance, 250, m.refractionIndex, 254);

  // Without the first word, two of whose flags the decoder settles.
  MemoryStream encoded;
  EncodeMaterialRecord(encoded, m);
  // The comparison takes the lengths into account too, so it also shows that the encoder writes
  // all 258 bytes.
  EXPECT_TRUE(std::ranges::equal(encoded.WrittenBytes().subspan(4), std::span(bytes).subspan(4)));
}

TEST_F(RecordLayoutTest, FlagBitsOfModelsPolygonsAndLights) {
  constexpr int kNone = -1;
  // Each entry names a flag word by its offset in a record and lists, for each bit in the file,
  // the bit it becomes in memory. For polygons bit 8 is dropped and the later ones move down, so
  // bit 9 becomes flag 8. A bit marked kNone must leave no trace.
  const struct {
    size_t size;
    size_t offset;
    uint32_t (*decode)(ByteStream&);
    std::vector<int> flagOfBit;
  } words[] = {
      {66,
       56,
       [](ByteStream& s) { return DecodeModelRecord(s, {9}).flags.Bits(); },
       {0, kNone, 1, kNone, 3, 4, kNone}},
      {57,
       53,
       [](ByteStream& s) { return DecodeModelRecord(s, kOldRecordFormat).flags.Bits(); },
       {kNone, 1, kNone}},
      {16,
       10,
       [](ByteStream& s) { return DecodePolygonRecord(s).flags.Bits(); },
       {0, 1, 2, 3, 4, 5, 6, 7, kNone, 8, 9, 10, kNone}},
      {72,
       68,
       [](ByteStream& s) {
         const LightRecord light = DecodeLightRecord(s);
         // The light's word also holds the extra repeats. They are placed above the five lowest
         // bits so that one list can describe both: bit 7 of the file means one extra repeat and
         // appears here as bit 5.
         return light.flags.Bits() | light.extraRepeats << 5;
       },
       {kNone, kNone, 0, 1, 2, 3, 4, 5, 6, kNone}},
  };
  for (const auto& [size, offset, decode, flagOfBit] : words) {
    for (size_t bit = 0; bit < flagOfBit.size(); ++bit) {
      // The record is zero but for the one bit, so whatever flag comes out must come from it.
      bytes.assign(size, 0);
      StoreLittle<uint16_t>(&bytes[offset], static_cast<uint16_t>(1 << bit));
      MemoryStream stream(bytes);
      EXPECT_EQ(decode(stream), flagOfBit[bit] == kNone ? 0 : 1u << flagOfBit[bit])
          << "bit " << bit << " at " << offset;
      EXPECT_EQ(stream.TellRead(), stream.Length());
    }
  }
}

}  // namespace
}  // namespace loomcast
