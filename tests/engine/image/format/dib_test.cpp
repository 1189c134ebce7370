/*
 * Checks the parsing of a device-independent bitmap from memory and from a BMP file. Headers come
 * from a small description and are followed by a chosen number of bytes, so a test can offer just
 * as much data as the header claims, or one byte less. The file test writes a picture, reads it
 * back and then falsifies the size field.
 */
#include "engine/image/format/dib.h"

#include <gtest/gtest.h>

#include "engine/core/byte_order.h"
#include "tests/support/image/picture_files.h"
#include "tests/support/image/test_picture.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {
namespace {

struct Layout {
  PixelSize size;
  int bitCount;
  uint32_t coloursUsed = 0;
  DibCompression compression = DibCompression::None;
  // Length of the coded pixels, which run-length coding makes impossible to derive from the
  // picture's size.
  uint32_t imageSize = 0;

  std::vector<uint8_t> Bytes(size_t afterHeader) const {
    std::vector<uint8_t> bytes = MakeDibHeader(size, bitCount, coloursUsed);
    StoreLittle<uint32_t>(&bytes[16], ToUnderlying(compression));
    StoreLittle<uint32_t>(&bytes[20], imageSize);
    // The added bytes are zero and serve as colour table and pixels alike.
    bytes.resize(bytes.size() + afterHeader);
    return bytes;
  }
};

TEST(DibTest, NeedsEveryByteThatItsHeaderClaims) {
  const struct {
    Layout layout;
    // Four bytes for each colour or bit mask: 8 bits without a colour count mean 256 * 4 = 1024,
    // and three masks make 12.
    size_t tableBytes;
    // Rows are padded to 4 bytes: 3 pixels of 24 bits take 9 bytes, padded to 12, and 2 rows make
    // 24.
    size_t pixelBytes;
  } kCases[] = {{{{3, 2}, 24}, 0, 24},
                {{{5, 2}, 8}, 1024, 16},
                {{{5, 2}, 8, 3}, 12, 16},
                {{{33, 1}, 1}, 8, 8},
                {{{3, 1}, 16, 0, DibCompression::BitFields}, 12, 8},
                {{{50, 2}, 8, 2, DibCompression::RunLength8, 10}, 8, 10}};
  for (const auto& [layout, tableBytes, pixelBytes] : kCases) {
    const std::optional<Dib> dib = Dib::Parse(layout.Bytes(tableBytes + pixelBytes));
    ASSERT_TRUE(dib) << layout.bitCount;
    EXPECT_EQ(dib->Size(), layout.size);
    EXPECT_EQ(dib->Bits().size(), pixelBytes);
    EXPECT_EQ(dib->Colours().size_bytes(), layout.bitCount <= 8 ? tableBytes : 0);
    EXPECT_FALSE(Dib::Parse(layout.Bytes(tableBytes + pixelBytes - 1))) << layout.bitCount;
  }
}

TEST(DibTest, RefusesImpossibleHeaders) {
  // Some of these sizes wrap in 32 bits: 0x40000000 colours of 4 bytes come to 2^32, or 0. The
  // last picture has 4 coded bytes but would unpack to 3.6 billion pixels.
  const Layout kRefused[] = {{{0, 1}, 24},
                             {{1, -1}, 24},
                             {{0x40000000, 4}, 32},
                             {{1, 1}, 7},
                             {{1, 1}, 8, 257},
                             {{1, 1}, 4, 17},
                             {{1, 1}, 8, 0x40000000},
                             {{1, 1}, 24, 0, DibCompression::RunLength8, 4},
                             {{60000, 60000}, 8, 1, DibCompression::RunLength8, 4}};
  // 2000 bytes are more than the small pictures could need, at most 257 * 4 + 4, so their refusal
  // is due to the header and not to missing data.
  for (const Layout& layout : kRefused) EXPECT_FALSE(Dib::Parse(layout.Bytes(2000)));

  std::vector<uint8_t> laterKind = Layout{{1, 1}, 24}.Bytes(200);
  // The first field is the header's own length; the 200 bytes that follow leave room for 124.
  laterKind[0] = 124;
  EXPECT_FALSE(Dib::Parse(laterKind));
  EXPECT_FALSE(Dib::Parse({}));
}

TEST(DibTest, ReadsAFileAsFarAsItsSizeFieldSays) {
  const TempFolder folder;
  // Four one-byte pixels need no padding and a single row has no order, so the bits can be
  // compared directly with the picture's bytes.
  const TestPicture picture = MakeTestPicture({4, 1}, PixelCode::Indexed8, Content::Noise);
  ASSERT_EQ(WritePicture(*CreateImageFile({ImageFileTypeCode::Bmp}, folder.PathOf("a.bmp")),
                         picture, PixelCode::Indexed8),
            ImageStatus::Done);
  const std::optional<Dib> dib = Dib::ReadFile(folder.PathOf("a.bmp"));
  ASSERT_TRUE(dib);
  EXPECT_TRUE(std::ranges::equal(dib->Bits(), picture.bytes));
  EXPECT_TRUE(std::ranges::equal(dib->Colours(), picture.format.EffectivePalette().Entries()));

  std::vector<uint8_t> bytes = folder.Read("a.bmp");
  const auto size = static_cast<uint32_t>(bytes.size());
  // 13 is less than the 14-byte file header, and two other values miss the true length by one byte
  // in either direction.
  for (const uint32_t claimed : {0u, 13u, size - 1, size + 1, 0xFFFFFFFFu}) {
    StoreLittle<uint32_t>(&bytes[2], claimed);
    EXPECT_FALSE(Dib::ReadFile(folder.Write("b.bmp", bytes))) << claimed;
  }
  EXPECT_FALSE(Dib::ReadFile(folder.PathOf("missing.bmp")));
}

}  // namespace
}  // namespace loomcast
