// The exact bytes that we write, and files made by hand that no tool would write.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

// libjpeg needs the size types first.
#include <jpeglib.h>

#include "engine/core/byte_order.h"
#include "engine/image/bitmap.h"
#include "engine/image/format/gif.h"
#include "engine/image/format/tiff_directory.h"
#include "engine/image/image_system.h"
#include "tests/support/image/picture_files.h"
#include "tests/support/image/test_picture.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {
namespace {

using enum ImageStatus;
using enum PixelCode;
using testing::ElementsAre;
using testing::ElementsAreArray;
using Bytes = std::vector<uint8_t>;
using Type = ImageFileTypeCode;

// The left operand is taken by value and returned, so in a chain such as a + b + c the growing
// vector is moved along and just the right operands are copied.
Bytes operator+(Bytes a, const Bytes& b) {
  std::ranges::copy(b, std::back_inserter(a));
  return a;
}

// No terminating zero is added. Where a format needs one, as the TGA footer does, the tests append
// Bytes(1).
Bytes Text(std::string_view text) { return {text.begin(), text.end()}; }

// The range has to lie inside the bytes, because subspan does not check it. A test that slices
// from the end computes its offset from the size first.
Bytes Slice(const Bytes& bytes, size_t offset, size_t count) {
  const auto slice = std::span(bytes).subspan(offset, count);
  return {slice.begin(), slice.end()};
}

// The value's type is kept out of deduction, so the caller has to name T. That is deliberate in
// effect: T decides how many bytes of the file are overwritten, and a plain literal would
// otherwise always count as an int.
template <typename T>
Bytes With(Bytes bytes, size_t offset, std::type_identity_t<T> value) {
  // The bounds check of at() covers the first byte alone; the remaining bytes of T have to fit as
  // well.
  StoreLittle<T>(&bytes.at(offset), value);
  return bytes;
}

class FileLayoutTest : public testing::Test {
 protected:
  // The image system is shared by the tests in this process, and one of them switches on
  // environmentMap in its render pass without switching it off, so each test ends with a reset.
  // The temporary folder is a member and is destroyed after this body has run.
  ~FileLayoutTest() override { GetImageSystem().Reset(); }

  // Writes a picture under the fixed name "out" and returns the raw bytes of the file. Each call
  // replaces the file of the call before, so tests keep the returned bytes and not the file.
  Bytes Written(Type type, const TestPicture& picture, PixelCode code, SaveFlags flags = {}) {
    EXPECT_EQ(WritePicture(*CreateImageFile({type}, folder_.PathOf("out")), picture, code, flags),
              Done);
    return folder_.Read("out");
  }

  // The name "in" has no extension, so nothing but the content can tell which format the bytes are
  // in. A second call overwrites the file of the first.
  LoadedPicture Load(const Bytes& bytes) { return LoadPicture(folder_.Write("in", bytes)); }

  // Returns the file still open, for tests that call ReadRow, ReadInfo or StoredRowIndex
  // themselves. It shares the name "in" with Load, so a later Load in the same test replaces the
  // bytes on disk.
  std::unique_ptr<ImageFile> OpenForReading(const Bytes& bytes) {
    const std::string path = folder_.Write("in", bytes);
    std::unique_ptr<ImageFile> file = CreateImageFile(ProbeImageFile(path), path);
    EXPECT_EQ(file->Open(OpenMode::Read), Done);
    return file;
  }

  TempFolder folder_;
};

// TGA.

Bytes TgaHeader(uint8_t type, uint8_t width, uint8_t height, uint8_t depth,
                uint8_t descriptor = 0) {
  // Eighteen bytes. Width and height fill just their low bytes, so they go up to 255. In the
  // descriptor the low four bits count the alpha bits, 0x10 means right to left and 0x20 top down;
  // without 0x20 the bottom row comes first.
  return {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, width, 0, height, 0, depth, descriptor};
}

TEST_F(FileLayoutTest, TgaEndsWithExtensionAreaAndFooter) {
  const TestPicture picture = MakeTestPicture({2, 2}, Argb32, Content::Noise);
  // The area is 426 + 9 + 60 = 495 bytes long and begins with that length.
  Bytes extension = With<uint16_t>(Bytes(426), 0, 495) + Text("Tavim 6.0") + Bytes(60);
  // The pixel aspect is a fraction, with its numerator at 474 and its denominator at 476:
  // 1000/1000 for square pixels.
  extension = With<uint16_t>(With<uint16_t>(extension, 474, 1000), 476, 1000);
  // The last byte tells what the alpha means: 3 for ordinary alpha, and 4 below for colours
  // already multiplied by it.
  extension[494] = 3;
  // Rows are stored bottom up, so the second row of 2 x 4 bytes comes before the first. The pixels
  // end at 18 + 16 = 34, which is the offset that the footer gives for the extension area.
  EXPECT_EQ(Written(Type::Tga, picture, Argb32),
            TgaHeader(2, 2, 2, 32, 8) + Slice(picture.bytes, 8, 8) + Slice(picture.bytes, 0, 8) +
                extension + With<uint32_t>(Bytes(8), 0, 34) + Text("TRUEVISION-XFILE.") + Bytes(1));

  Bitmap narrow({2, 2}, Argb32, 0.8999);  // Rounded to the nearest thousandth.
  narrow.SetSourceFile(CreateImageFile({Type::Tga}, folder_.PathOf("out")),
                       {SaveFlag::Compress, SaveFlag::PremultipliedAlpha});
  ASSERT_EQ(narrow.SaveToSourceFile(Argb32), Done);
  const Bytes bytes = folder_.Read("out");
  // 0.8999 becomes 900 over the unchanged denominator of 1000.
  extension = With<uint16_t>(extension, 474, 900);
  extension[494] = 4;
  // Counted from the end, past the footer of 8 + 17 + 1 = 26 bytes, because the length of the
  // compressed pixels before it depends on their content.
  EXPECT_EQ(Slice(bytes, bytes.size() - 26 - 495, 495), extension);
  ASSERT_EQ(narrow.LoadFromSourceFile(), Done);
  // The file says 900/1000, yet a loaded picture reports square pixels: the reader does not take
  // the aspect from the extension area.
  EXPECT_EQ(narrow.SourcePixelAspect(), 1.0);
}

// Both formats have to split a run that is longer than one packet can count, and both need a way
// to store bytes that are not part of a run.
TEST_F(FileLayoutTest, RunsAreCutAtThePacketLimit) {
  const TestPicture tga{{203, 1}, Grey8, Bytes(200, 9) + Bytes{1, 2, 3}};
  // A TGA packet counts up to 128 pixels, stored less one. 0xFF is a run of 127 + 1 and 0xC7 one
  // of 71 + 1, together the 200 nines; the 2 starts a packet of three literal pixels.
  EXPECT_THAT(Slice(Written(Type::Tga, tga, Grey8, SaveFlag::Compress), 18, 8),
              ElementsAre(0xFF, 9, 0xC7, 9, 2, 1, 2, 3));
  const TestPicture pcx{{72, 1}, Indexed8, Bytes(70, 5) + Bytes{0xC5, 6}};
  // A PCX run counts up to 63 in its low six bits: 63 + 7 gives the 70 fives. The value 0xC5 has
  // its two top bits set and would read as a run itself, so it needs a run of one, 0xC1, while 6
  // stands alone. The 12 is the mark before the palette.
  EXPECT_THAT(Slice(Written(Type::Pcx, pcx, Indexed8), 128, 8),
              ElementsAre(0xFF, 5, 0xC7, 5, 0xC1, 0xC5, 6, 12));
}

TEST_F(FileLayoutTest, RewindingForgetsAPacketThatSpansRows) {
  // The packets are one literal 1, a run of four sevens and one literal 9, so the rows are 1 7, 7
  // 7 and 7 9, and the run reaches into all three.
  const Bytes tga = TgaHeader(11, 2, 3, 8, 0x20) + Bytes{0, 1, 0x83, 7, 0, 9};
  Bytes pcx = Written(Type::Pcx, {{2, 3}, Indexed8, Bytes(6)}, Indexed8);
  // The header and the last 769 bytes, a mark and 256 colours of three bytes, are borrowed from a
  // written file. Between them go the same pixels as in the TGA, in PCX codes.
  pcx = Slice(pcx, 0, 128) + Bytes{1, 0xC4, 7, 9} + Slice(pcx, pcx.size() - 769, 769);

  for (const auto& [bytes, code] : {std::pair(tga, Grey8), std::pair(pcx, Indexed8)}) {
    const std::unique_ptr<ImageFile> file = OpenForReading(bytes);
    Bytes row(2);
    // Reading row 1 first leaves one seven of the run unused. Going back to row 0 has to drop it,
    // or that row would begin with 7 instead of 1.
    EXPECT_THAT(file->ReadRow(row, 1, code), ElementsAre(7, 7));
    EXPECT_THAT(file->ReadRow(row, 0, code), ElementsAre(1, 7));
    EXPECT_THAT(file->ReadRow(row, 2, code), ElementsAre(7, 9));
  }
}

TEST_F(FileLayoutTest, TgaOddities) {
  const Bytes grey = TgaHeader(3, 1, 1, 8) + Bytes{77};
  // A footer of 26 bytes. After the 19 bytes of the grey picture it makes a file of 45 bytes.
  const auto footer = [](uint32_t extensionOffset) {
    return With<uint32_t>(Bytes(8), 0, extensionOffset) + Text("TRUEVISION-XFILE.") + Bytes(1);
  };
  EXPECT_EQ(Load(grey).bytes, Bytes{77}) << "too short for a footer";
  // An offset of 0 means that there is no extension area, so nothing is checked against the size
  // of the file.
  EXPECT_EQ(Load(grey + footer(0)).status, Done);
  EXPECT_EQ(Load(grey + footer(5000)).status, NotThisFormat);
  const Bytes padded = grey + Bytes(500);  // With the footer, 545 bytes.
  // The area may begin at 50, as 50 + 495 is exactly the size of the file; one byte later it would
  // end past it. It may overlap the footer, since the check is against the end of the file.
  EXPECT_EQ(Load(padded + footer(545 - 495)).status, Done) << "an extension area that just fits";
  EXPECT_EQ(Load(padded + footer(545 - 494)).status, NotThisFormat);
  // Type 4 and a depth of 15 are refused for themselves: the 20 bytes that follow are more than
  // one pixel needs.
  EXPECT_EQ(Load(TgaHeader(4, 1, 1, 8) + Bytes(20)).status, NotThisFormat);
  EXPECT_EQ(Load(TgaHeader(2, 1, 1, 15) + Bytes(20)).status, NotThisFormat);

  // 8-bit true colour shows the default palette; the top bit of 16-bit pixels is all of alpha.
  EXPECT_THAT(Load(TgaHeader(2, 1, 1, 8) + Bytes{0xE0}).bytes, ElementsAre(0, 0, 255, 0));
  // The words are 0x801F and 0x7C00: five bits of blue with the alpha bit, then five bits of red
  // without it. A level of 31 is shifted up by three bits to 248, not stretched to 255.
  EXPECT_THAT(Load(TgaHeader(2, 2, 1, 16) + Bytes{0x1F, 0x80, 0x00, 0x7C}).bytes,
              ElementsAre(248, 0, 0, 255, 0, 0, 248, 0));

  // Pixels stored right to left, in each depth.
  EXPECT_THAT(Load(TgaHeader(3, 2, 1, 8, 0x10) + Bytes{1, 2}).bytes, ElementsAre(2, 1));
  // The pixels change places but the bytes within each keep their order. Pixels of 24 bits get an
  // alpha of 0.
  EXPECT_THAT(Load(TgaHeader(2, 2, 1, 24, 0x10) + Bytes{1, 2, 3, 4, 5, 6}).bytes,
              ElementsAre(4, 5, 6, 0, 1, 2, 3, 0));
  // 0x18 joins the right-to-left bit to a count of 8 alpha bits, so the fourth byte is kept as
  // alpha.
  EXPECT_THAT(Load(TgaHeader(2, 2, 1, 32, 0x18) + Bytes{1, 2, 3, 4, 5, 6, 7, 8}).bytes,
              ElementsAre(5, 6, 7, 8, 1, 2, 3, 4));

  // An identifier, and a colour map of 300 entries of 16, 24 or 32 bits, whether the pixels use it
  // or not. Entry 255 is green.
  for (const uint8_t type : {1, 3}) {
    for (const uint8_t entryBits : {16, 24, 32}) {
      const size_t entrySize = entryBits == 16 ? 2 : entryBits / 8;
      // The map has more entries than an 8-bit pixel can name. The reader still has to step over
      // all 300 to find the pixel.
      Bytes header = With<uint16_t>(TgaHeader(type, 1, 1, 8), 5, 300);
      header[0] = 2;
      header[1] = 1;
      header[7] = entryBits;
      Bytes map(300 * entrySize);
      if (entryBits == 16) {
        // 0x03E0 sets the five green bits, which read as 31 * 8 = 248. The wider entries store
        // blue first, so there green is the second byte and is 248 directly.
        map = With<uint16_t>(map, 2 * 255, 0x03E0);
      } else {
        map[entrySize * 255 + 1] = 248;
      }
      // The one pixel is 255. Type 1 looks it up and finds green; type 3 takes it as a grey level
      // and shows white. A reader that misjudged the length of the identifier or the map would
      // pick up some other byte as the pixel.
      const LoadedPicture picture = Load(header + Text("id") + map + Bytes{255});
      EXPECT_THAT(picture.Colours(), ElementsAre(type == 1 ? Pixel::FromRgb(0, 248, 0)
                                                           : Pixel::FromRgb(255, 255, 255)))
          << int{entryBits};
    }
  }
}

TEST_F(FileLayoutTest, TgaGreyWithAlpha) {
  // The level, then the alpha.
  const Bytes pixels = {10, 255, 100, 128, 200, 0, 200, 0};
  for (const uint8_t type : {3, 11}) {
    // The compressed form has a packet of two literal pixels, 0x01, and a run of two, 0x81. Counts
    // are in pixels, so each run repeats a level together with its alpha.
    const Bytes data = type == 3 ? pixels : Bytes{0x01, 10, 255, 100, 128, 0x81, 200, 0};
    const LoadedPicture picture = Load(TgaHeader(type, 2, 2, 16, 8 | 0x20) + data);
    // A grey format here has one byte per pixel and no room for alpha, so the file reports the
    // 32-bit format instead.
    EXPECT_EQ(picture.fileCode, Argb32);
    EXPECT_THAT(picture.Colours(), ElementsAre(Pixel{10, 10, 10, 255}, Pixel{100, 100, 100, 128},
                                               Pixel{200, 200, 200, 0}, Pixel{200, 200, 200, 0}))
        << "type " << int(type);
  }
}

TEST_F(FileLayoutTest, ATopDownTgaIsSavedBottomUp) {
  const std::vector<Pixel> pixels = {Pixel::FromWord(1), Pixel::FromWord(2)};
  Bitmap bitmap(folder_.Write("a.tga", MakeTga({1, 2}, pixels)));
  ASSERT_EQ(bitmap.LoadFromSourceFile(), Done);
  EXPECT_EQ(bitmap.GetSourceFile()->GetImageFileMode(), TransferFlag::TopDown);
  ASSERT_EQ(bitmap.SaveToSourceFile(Argb32), Done);
  // The two pixels differ, so rows written bottom up under a header that still said top down would
  // come back swapped.
  EXPECT_EQ(LoadPicture(folder_.PathOf("a.tga")).Colours(), pixels);
}

TEST_F(FileLayoutTest, TgaRectanglesFillTheirRowExceptInAnEnvironmentMapPass) {
  const std::unique_ptr<ImageFile> file = CreateImageFile({Type::Tga}, folder_.PathOf("out"));
  ASSERT_EQ(file->Open(OpenMode::Write), Done);
  ASSERT_EQ(file->CreateForWrite({{4, 1}, Grey8}, {}), Done);
  // The right edge is exclusive: two bytes fill columns 1 and 2. The columns to either side of the
  // rectangle end up as 0.
  file->WriteRect({1, 0, 3, 1}, Bytes{5, 6}, Grey8);
  // From here on the rectangle of nines must leave no trace in the file, as the expected row
  // shows.
  GetImageSystem().GetRenderPass().environmentMap = true;
  file->WriteRect({0, 0, 4, 1}, Bytes(4, 9), Grey8);
  ASSERT_EQ(file->Close(), Done);
  EXPECT_THAT(LoadPicture(folder_.PathOf("out")).bytes, ElementsAre(0, 5, 6, 0));
}

TEST_F(FileLayoutTest, ConvertsBetweenTheCallersFormatAndTheFiles) {
  // Colours become their nearest indices, undithered.
  const TestPicture colours{{40, 1}, Argb32, Bytes(160, 0x70)};
  Bytes row(40);
  // Forty equal pixels must all get one index. Dithering would mix in neighbouring indices to come
  // closer to 0x70 on average.
  EXPECT_THAT(OpenForReading(Written(Type::Bmp, colours, Rgb32))->ReadRow(row, 0, Indexed8),
              testing::Each(0b011'011'01));

  // Indices become the grey of their colour, and grey levels are not taken for indices.
  const TestPicture red{{1, 1}, Indexed8, {0xE0}};
  // The buffer has room for 40 pixels, but ReadRow returns just the part that the picture's single
  // pixel fills.
  EXPECT_THAT(OpenForReading(Written(Type::Gif, red, Indexed8))->ReadRow(row, 0, Grey8),
              ElementsAre(75));
  // Grey 0xE0 stays that level in each channel. Taken for an index it would have come out as red,
  // as in the picture above.
  EXPECT_THAT(Load(Written(Type::Tga, {{1, 1}, Grey8, {0xE0}}, Rgb32)).bytes,
              ElementsAre(0xE0, 0xE0, 0xE0, 0));

  // Asked for indices into its own palette and then into another, a file converts them anew.
  std::vector<Pixel> blackAndRed(256);
  blackAndRed[1] = Pixel::FromRgb(255, 0, 0);
  // In this palette red is entry 1, while in the one that the GIF was written with it is 0xE0.
  const PixelFormat other(Indexed8, std::make_shared<Palette>(blackAndRed));
  const std::unique_ptr<ImageFile> gif = OpenForReading(Written(Type::Gif, red, Indexed8));
  EXPECT_THAT(gif->ReadRow(row, 0, Indexed8), ElementsAre(0xE0));
  // The same row was just read for the other palette. Reusing that result, because both requests
  // are for 8-bit indices, would give 0xE0 again.
  EXPECT_THAT(gif->ReadRow(row, 0, other), ElementsAre(1));
}

// BMP.

TEST_F(FileLayoutTest, BmpHasPaddedRowsAndOnlyTheColoursInUse) {
  const std::vector<Pixel> colours(16, Pixel::FromRgb(1, 2, 3));
  // Five pixels make an odd row, which has to be padded to a multiple of four bytes, and the
  // palette has 16 colours, not 256.
  const TestPicture picture{{5, 1}, {Indexed8, std::make_shared<Palette>(colours)}, Bytes(5, 7)};
  const Bytes bytes = Written(Type::Bmp, picture, Indexed8);
  // Offsets here count from the start of the 40-byte header: 20 is the size of the pixels with
  // padding, 36 the second count of colours.
  const Bytes header = With<uint32_t>(With<uint32_t>(MakeDibHeader({5, 1}, 8, 16), 20, 8), 36, 16);
  // The pixels start at 14 + 40 + 16 * 4 = 118, and with one padded row of 8 the file is 126
  // bytes. The slice ends after the first colour, stored as blue, green, red and a zero.
  EXPECT_EQ(Slice(bytes, 0, 58), Text("BM") + Bytes({126, 0, 0, 0, 0, 0, 0, 0, 118, 0, 0, 0}) +
                                     header + Bytes({3, 2, 1, 0}));
  EXPECT_EQ(Slice(bytes, 118, 8), Bytes(5, 7) + Bytes(3));
  EXPECT_EQ(Load(Slice(bytes, 0, 123)).bytes, Bytes(5, 7)) << "the last row needs no padding";
  // At 122 bytes the fifth pixel itself is gone, not just the padding.
  EXPECT_EQ(Load(Slice(bytes, 0, 122)).status, NotThisFormat);
}

TEST_F(FileLayoutTest, BmpOddities) {
  const TestPicture picture = MakeTestPicture({1, 2}, Indexed8, Content::Noise);
  const Bytes bytes = Written(Type::Bmp, picture, Indexed8);
  // The field at 46 counts the colours in the file. Zero stands for all 256, and counts beyond 256
  // are taken as 256, so the pixels are found in the same place each time.
  for (const uint32_t coloursUsed : {0u, 257u, 0xFFFFFFFFu}) {
    EXPECT_EQ(Load(With<uint32_t>(bytes, 46, coloursUsed)).Colours(), picture.Colours());
  }
  // A negative height means that rows run top down. The stored bytes are unchanged, so the two
  // rows read in the opposite order.
  EXPECT_THAT(Load(With<int32_t>(bytes, 22, -2)).bytes,
              ElementsAre(picture.bytes[1], picture.bytes[0]));
  // This height has no positive counterpart in 32 bits, so it cannot simply be negated.
  EXPECT_EQ(Load(With<int32_t>(bytes, 22, INT32_MIN)).status, NotThisFormat);
  EXPECT_EQ(Load(With<int32_t>(bytes, 18, -1)).status, NotThisFormat);
}

// PCX.

TEST_F(FileLayoutTest, PcxHeaderAndOddities) {
  const Bytes bytes = Written(Type::Pcx, {{3, 2}, Indexed8, {1, 2, 3, 4, 5, 6}}, Indexed8);
  // The header stores the last column and row, 2 and 1, not the size. After 65 bytes come one
  // plane and 3 bytes per line; the pixels start at 128 and the palette mark 12 is at 134.
  EXPECT_EQ(Slice(bytes, 0, 135), Bytes({10, 5, 1, 8, 0, 0, 0, 0, 2, 0, 1, 0, 72, 0, 72, 0}) +
                                      Bytes(49) + Bytes({1, 3, 0}) + Bytes(60) +
                                      Bytes({1, 2, 3, 4, 5, 6, 12}));
  EXPECT_EQ(Load(With<uint8_t>(bytes, 134, 0)).status, NotThisFormat) << "no palette mark";
  EXPECT_EQ(Load(With<uint16_t>(bytes, 66, 2)).status, NotThisFormat) << "lines too short";
  EXPECT_EQ(Load(With<uint8_t>(bytes, 1, 3)).status, NotThisFormat) << "8 bits before version 5";
  // 0xC0 is a run of length zero: its value 9 has to be consumed without giving a pixel.
  EXPECT_THAT(
      Load(Slice(bytes, 0, 128) + Bytes{0xC0, 9} + Slice(bytes, 128, bytes.size() - 128)).bytes,
      ElementsAre(1, 2, 3, 4, 5, 6))
      << "an empty run";

  // Version 3 has no palette of its own.
  const Bytes old = With<uint8_t>(With<uint8_t>(Slice(bytes, 0, 128), 1, 3), 3, 4);
  // Each row is three bytes: three pixels of four bits and a filler. The first row holds 0, 4 and
  // 8, the second 9, 14 and 15. The byte 0xF0 has both top bits set and so needs the run of one
  // before it.
  EXPECT_THAT(Load(old + Bytes{0x04, 0x80, 0, 0x9E, 0xC1, 0xF0, 0}).Colours(),
              ElementsAre(Pixel{}, Pixel::FromRgb(127, 0, 0), Pixel::FromRgb(63, 63, 63),
                          Pixel::FromRgb(0, 0, 255), Pixel::FromRgb(255, 255, 0),
                          Pixel::FromRgb(255, 255, 255)));

  // One row of 8 pixels in fewer bits, as stored in the file and nothing more.
  const auto fewBits = [&](uint8_t version, uint8_t bits, uint8_t planes, const Bytes& data) {
    // The last column becomes 7 and the last row 0, which makes 8 x 1.
    Bytes header = With<uint16_t>(With<uint16_t>(Slice(bytes, 0, 128), 8, 7), 10, 0);
    header[1] = version;
    header[3] = bits;
    header[65] = planes;
    // The colours of a two-colour picture are in the header from byte 16 on, so no palette follows
    // the data.
    std::ranges::copy(Bytes{10, 20, 30, 40, 50, 60}, header.begin() + 16);  // Two colours.
    return Load(With<uint16_t>(header, 66, 1) + data);
  };
  const Pixel first = Pixel::FromRgb(10, 20, 30);
  const Pixel second = Pixel::FromRgb(40, 50, 60);
  for (const uint8_t version : {2, 5}) {
    // In 0x80 just the top bit is set, and the top bit is the leftmost pixel, so the second colour
    // comes first.
    EXPECT_THAT(fewBits(version, 1, 1, {0x80}).Colours(),
                ElementsAre(second, first, first, first, first, first, first, first))
        << int{version};
  }
  // Plane 0 holds the lowest bit.
  EXPECT_THAT(fewBits(3, 1, 4, {0x80, 0x40, 0x20, 0x10}).bytes,
              ElementsAre(1, 2, 4, 8, 0, 0, 0, 0));
}

// GIF.

/// A picture of one row with four colours, whose data is `codes` in the width that the minimum code
/// size starts with.
Bytes TinyGif(uint8_t width, std::initializer_list<unsigned> codes, uint8_t minimumCodeSize = 2) {
  // The width stays fixed for the whole list, so the lists must be short enough that a reader
  // would not widen its codes yet. The limit of 16 keeps the shifts within the 64-bit buffer for
  // the absurd size of 255.
  const unsigned codeBits = std::min(minimumCodeSize + 1, 16);
  Bytes data;
  uint64_t bits = 0;
  unsigned bitCount = 0;
  for (const unsigned code : codes) {
    // Codes are packed from the lowest bit up. With three bits each, 1 and 2 give 1 | 2 << 3 =
    // 0x11. Whole bytes are taken out after each code, so fewer than 8 bits are ever left waiting.
    bits |= uint64_t{code} << bitCount;
    for (bitCount += codeBits; bitCount >= 8; bitCount -= 8, bits >>= 8) data.push_back(bits);
  }
  if (bitCount > 0) data.push_back(bits);
  // The header and the four colours, all 50, take 6 + 7 + 12 = 25 bytes. The image block starts
  // there and has its flags at 34, offsets that other tests use to splice. The data goes in one
  // block, so it must stay below 256 bytes.
  return Text("GIF89a") + Bytes{width, 0, 1, 0, 0x81, 0, 0} + Bytes(12, 50) +
         Bytes{0x2C,
               0,
               0,
               0,
               0,
               width,
               0,
               1,
               0,
               0,
               minimumCodeSize,
               static_cast<uint8_t>(data.size())} +
         data + Bytes{0, 0x3B};
}

TEST_F(FileLayoutTest, GifCodes) {
  constexpr unsigned kClear = 4;
  constexpr unsigned kEnd = 5;
  // Code 6 is used before it is in the table. It then means the previous string plus that string's
  // own first index, here 1 1, which completes the three pixels.
  EXPECT_THAT(Load(TinyGif(3, {kClear, kClear, 1, 6})).bytes, ElementsAre(1, 1, 1));
  EXPECT_THAT(Load(TinyGif(2, {3, 2})).bytes, ElementsAre(3, 2)) << "no clear code";
  EXPECT_EQ(Load(TinyGif(3, {kClear, 1, kEnd})).status, NotThisFormat) << "ends early";
  // After the literal 1 the next entry is 6, so 6 could still be worked out but 7 could not.
  EXPECT_EQ(Load(TinyGif(3, {kClear, 1, 7})).status, NotThisFormat) << "beyond the table";
  // Right after a clear code there is no previous string from which to make entry 6.
  EXPECT_EQ(Load(TinyGif(3, {kClear, 6})).status, NotThisFormat) << "a string after a clear code";

  // Literals wider than a byte leave room for fewer strings, but the codes still fit 12 bits.
  for (const uint8_t size : {8, 9, 10, 11}) {
    const unsigned clear = 1u << size;
    // Entry clear + 2 is the first free one and is made of the literals 1 and 2. At size 11 the
    // codes start out 12 bits wide, already the widest.
    EXPECT_THAT(Load(TinyGif(4, {clear, 1, 2, clear + 2, clear + 1}, size)).bytes,
                ElementsAre(1, 2, 1, 2))
        << int{size};
  }
  // Literals of one bit still leave room for a clear and an end code.
  EXPECT_THAT(Load(TinyGif(2, {2, 1, 0}, 1)).bytes, ElementsAre(1, 0));
  for (const uint8_t size : {0, 12, 255}) {
    ImageFileInfo info;
    // The size is refused with the header, before a pixel is asked for, though the file itself
    // opens.
    EXPECT_EQ(OpenForReading(TinyGif(1, {0}, size))->ReadInfo(info), NotThisFormat) << int{size};
  }
  EXPECT_EQ(Load(Slice(TinyGif(1, {0}), 0, 25) + Bytes{0x3B}).status, NotThisFormat) << "no image";

  // An extension, or a stray block end that some writers leave, before the image.
  const Bytes plain = TinyGif(2, {1, 2});
  for (const Bytes& before : {Bytes{0x21, 0xF9, 4, 0, 0, 0, 0, 0}, Bytes{0}}) {
    EXPECT_THAT(Load(Slice(plain, 0, 25) + before + Slice(plain, 25, plain.size() - 25)).bytes,
                ElementsAre(1, 2));
  }
}

/// A picture of one row of 8-bit literals whose data is `codes`, each as wide as a reader's table
/// then makes it: the width grows as the next free entry passes it, up to 12 bits.
Bytes GifOfCodes(uint16_t width, std::span<const unsigned> codes) {
  // For 8-bit literals 256 clears the table and 257 ends the data, so the strings start at 258.
  constexpr unsigned kClear = 256, kFirstFree = 258, kTableSize = 4096;
  Bytes data;
  uint64_t bits = 0;
  unsigned bitCount = 0, codeBits = 9, nextFree = kFirstFree;
  bool afterClear = false;
  for (const unsigned code : codes) {
    // Checked before the code is written: once the next free entry is 512 the code needs 10 bits.
    // At 12 bits the width stays, even with a full table.
    if (nextFree >= 1u << codeBits && codeBits < 12) ++codeBits;
    bits |= uint64_t{code} << bitCount;
    for (bitCount += codeBits; bitCount >= 8; bitCount -= 8, bits >>= 8) data.push_back(bits);
    // The clear code itself has been written in the old width by now; the reset applies from the
    // next code on.
    if (code == kClear) {
      codeBits = 9;
      nextFree = kFirstFree;
    } else if (!std::exchange(afterClear, false) && nextFree < kTableSize) {
      ++nextFree;
    }
    // The first code after a clear has no predecessor to be joined to, so it adds no entry. The
    // exchange above uses up this mark once.
    afterClear |= code == kClear;
  }
  if (bitCount > 0) data.push_back(bits);

  const auto little = [](uint16_t value) {
    return Bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  };
  // No colour table: the indices are what is read.
  Bytes gif = Text("GIF89a") + little(width) + Bytes{1, 0, 0, 0, 0} + Bytes{0x2C, 0, 0, 0, 0} +
              little(width) + Bytes{1, 0, 0, 8};
  // GIF data goes in blocks of at most 255 bytes, each led by its length; a block of length 0 ends
  // them.
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t length = std::min<size_t>(255, data.size() - at);
    gif.push_back(static_cast<uint8_t>(length));
    gif.insert(gif.end(), data.begin() + at, data.begin() + at + length);
  }
  return gif + Bytes{0, 0x3B};
}

TEST_F(FileLayoutTest, AGifTableFillsUpAt12BitCodes) {
  // After the clear code, each literal but the first adds an entry: 3839 of them fill the table.
  constexpr int kLiterals = 3839;
  std::vector<unsigned> codes{256};
  Bytes expected;
  for (int i = 0; i < kLiterals; ++i) {
    // The remainder keeps the values at 0 to 250, so none of them can be mistaken for a clear or
    // an end code.
    const auto literal = static_cast<uint8_t>(i * 7 % 251);
    codes.push_back(literal);
    expected.push_back(literal);
  }
  // The full table still expands a string, now read in 12 bits: entry 258, the first two literals.
  codes.push_back(258);
  // The first two literals are 0 and 7. They are copied into the list before the insertion, so it
  // does not matter if the vector moves its storage.
  expected.insert(expected.end(), {expected[0], expected[1]});
  // The list has no end code. The width is set to the 3841 pixels that the codes give, so the
  // picture is full just as they run out.
  const LoadedPicture loaded = Load(GifOfCodes(static_cast<uint16_t>(expected.size()), codes));
  ASSERT_EQ(loaded.status, Done);
  EXPECT_EQ(loaded.bytes, expected);
}

TEST_F(FileLayoutTest, ALocalGifTableReplacesTheFirstColours) {
  const Bytes gif = TinyGif(2, {1, 2});
  const LoadedPicture picture =
      Load(Slice(gif, 0, 34) + Bytes{0x80} + Bytes(6, 99) + Slice(gif, 35, gif.size() - 35));
  // Flags of 0x80 announce a local table of two colours, six bytes of 99. Pixel 1 takes its colour
  // from there, while pixel 2 lies beyond it and keeps the 50 of the global table.
  EXPECT_THAT(picture.Colours(),
              ElementsAre(Pixel::FromRgb(99, 99, 99), Pixel::FromRgb(50, 50, 50)));
  EXPECT_EQ(picture.format.EffectivePalette().Count(), 2);
}

TEST_F(FileLayoutTest, GifHeaderAndData) {
  const Bytes bytes = Written(Type::Gif, {{1, 1}, Indexed8, {0xFF}}, Indexed8);
  // In 0xD7 the top bit announces a global table and the low three bits, 7, give it 256 colours:
  // 768 bytes after the 13 of the header.
  EXPECT_EQ(Slice(bytes, 0, 13), Text("GIF87a") + Bytes({1, 0, 1, 0, 0xD7, 0, 0}));
  // The data is the codes 256, 255 and 257 in 9 bits each, lowest bit first: 27 bits in the four
  // bytes 0, 0xFF, 5 and 4.
  EXPECT_THAT(
      std::span(bytes).subspan(13 + 768),
      ElementsAreArray({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 8, 4, 0, 0xFF, 0x05, 0x04, 0, 0x3B}));

  // Clear, six literals and the end take 72 bits; a whole byte of padding follows them.
  const Bytes six = Written(Type::Gif, {{6, 1}, Indexed8, {1, 2, 3, 4, 5, 6}}, Indexed8);
  EXPECT_THAT(
      std::span(six).subspan(13 + 768 + 10),
      ElementsAreArray({8, 10, 0x00, 0x03, 0x08, 0x18, 0x40, 0xA0, 0x80, 0x81, 0x80, 0, 0, 0x3B}));

  // Transparency adds a graphic control block; a loop count above 0 adds a looping block first.
  const Bytes looping = Bytes{0x21, 0xFF, 11} + Text("NETSCAPE2.0") + Bytes{3, 1, 3, 0, 0};
  for (const uint16_t loops : {0, 3}) {
    // Made directly and not through CreateImageFile, since SetWriteOptions belongs to this class.
    GifImageFile file(folder_.PathOf("options"));
    file.SetWriteOptions({.transparentColour = Pixel::FromRgb(255, 255, 255), .loopCount = loops});
    ASSERT_EQ(WritePicture(file, {{1, 1}, Indexed8, {0xFF}}, Indexed8), Done);
    const Bytes written = folder_.Read("options");
    // The extra blocks raise the version from 87a, which a picture without them gets.
    EXPECT_EQ(Slice(written, 0, 6), Text("GIF89a"));
    const Bytes expected =
        (loops > 0 ? looping : Bytes{}) + Bytes{0x21, 0xF9, 4, 9, 10, 0, 0xFF, 0, 0x2C};
    EXPECT_EQ(Slice(written, 13 + 768, expected.size()), expected) << loops;
  }
}

TEST_F(FileLayoutTest, InterlacedGifRowsOfEveryHeight) {
  for (uint8_t height = 1; height <= 18; ++height) {
    // Each row shows its place in the file.
    TestPicture numbered{{1, height}, Indexed8};
    for (uint8_t i = 0; i < height; ++i) numbered.bytes.push_back(i);
    // The file is written in plain order and then has its interlace flag set by hand, so stored
    // row i, filled with the value i, is now shown wherever interlacing puts it.
    const Bytes bytes = With<uint8_t>(Written(Type::Gif, numbered, Indexed8), 13 + 768 + 9, 0x40);
    Bytes expected(height);
    uint8_t place = 0;
    // The four passes, as first row and step. At a height of 10 the file holds rows 0 8, 4, 2 6,
    // then 1 3 5 7 9, so row 4 is at place 2. At low heights some passes are empty and must take
    // no place.
    for (const auto& [first, step] : {std::pair(0, 8), {4, 8}, {2, 4}, {1, 2}}) {
      for (int y = first; y < height; y += step) expected[y] = place++;
    }
    EXPECT_EQ(Load(bytes).bytes, expected);

    ImageFileInfo info;
    const std::unique_ptr<ImageFile> file = OpenForReading(bytes);
    ASSERT_EQ(file->ReadInfo(info), Done);
    for (int y = 0; y < height; ++y) EXPECT_EQ(file->StoredRowIndex(y), expected[y]);

    // Saved through the object that read it, it stays interlaced.
    Bitmap bitmap(folder_.Write("again", bytes));
    ASSERT_EQ(bitmap.LoadFromSourceFile(), Done);
    ASSERT_EQ(bitmap.SaveToSourceFile(Indexed8), Done);
    // Equal to the last byte: rows go back to their stored places and the flag is kept.
    EXPECT_EQ(folder_.Read("again"), bytes);
  }
}

// TIFF.

using TiffTags = std::map<TiffTag, uint32_t>;

enum class ByteOrder { Little, Big };

/// A grey picture of 2 x 2 with `changes` to its tags, all of them longs. The strip is the end of
/// the file.
Bytes TinyTiff(TiffTags changes, const Bytes& strip = {1, 2, 3, 4}, TiffTag dropped = {},
               ByteOrder order = ByteOrder::Little) {
  using enum TiffTag;
  // Inserting does not replace a tag that is already there, so the caller's changes win over these
  // defaults.
  changes.insert({{ImageWidth, 2}, {ImageLength, 2}, {BitsPerSample, 8}, {StripOffsets, 200}});
  // By default this is tag 0, which is not in the map, so nothing is removed.
  changes.erase(dropped);
  // With two bytes, 42 becomes 42 0 in little order and 0 42 in big order.
  const auto number = [order](uint32_t value, size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
      bytes[order == ByteOrder::Big ? size - 1 - i : i] = static_cast<uint8_t>(value >> 8 * i);
    }
    return bytes;
  };
  Bytes bytes = Text(order == ByteOrder::Big ? "MM" : "II") + number(42, 2) + number(8, 4) +
                number(changes.size(), 2);
  // The map is sorted by tag, which gives the ascending order that a TIFF directory needs.
  for (const auto& [tag, value] : changes) {
    constexpr uint32_t kLong = 4;
    bytes =
        bytes + number(ToUnderlying(tag), 2) + number(kLong, 2) + number(1, 4) + number(value, 4);
  }
  // The zeros up to the strip also serve as the offset of the next directory, meaning none. The
  // entries have to end before 200, or this would cut them off: 10 + 12 bytes each leaves room for
  // 15.
  bytes.resize(200);
  return bytes + strip;
}

TEST_F(FileLayoutTest, TiffTagsAndStrips) {
  using enum TiffTag;
  // The picture has two rows. Zero and the largest number are also taken to mean a single strip.
  for (const uint32_t rows : {0u, 2u, 0xFFFFFFFFu}) {
    EXPECT_THAT(Load(TinyTiff({{RowsPerStrip, rows}})).bytes, ElementsAre(1, 2, 3, 4));
  }
  // Predictor 2 stores each pixel as the difference from the one before, sample by sample, so the
  // second pixel is 2, 3, 4, 5. The fourth sample serves as alpha and the fifth is dropped, but it
  // still has to be counted to find the next pixel.
  const Bytes fiveSamples = {1, 2, 3, 4, 99, 1, 1, 1, 1, 99};
  EXPECT_THAT(
      Load(TinyTiff({{ImageLength, 1}, {SamplesPerPixel, 5}, {Predictor, 2}}, fiveSamples)).bytes,
      ElementsAre(3, 2, 1, 4, 4, 3, 2, 5));
  EXPECT_THAT(Load(TinyTiff({}, {1, 2, 3, 4}, {}, ByteOrder::Big)).bytes, ElementsAre(1, 2, 3, 4));

  // Without the tags: one bit a sample, black as zero, and colour from three samples on.
  EXPECT_THAT(Load(TinyTiff({}, {0x80, 0x40}, BitsPerSample)).bytes, ElementsAre(255, 0, 0, 255));
  // Red, green and blue in the file become blue, green and red in memory, with an alpha of 0.
  EXPECT_THAT(Load(TinyTiff({{ImageLength, 1}, {SamplesPerPixel, 3}}, {1, 2, 3, 4, 5, 6})).bytes,
              ElementsAre(3, 2, 1, 0, 6, 5, 4, 0));
  EXPECT_THAT(Load(TinyTiff({{PhotometricInterpretation, 0}})).bytes,
              ElementsAre(254, 253, 252, 251))
      << "white is zero";
  EXPECT_THAT(Load(TinyTiff({{SamplesPerPixel, 2}, {PlanarConfiguration, 2}})).bytes,
              ElementsAre(1, 2, 3, 4))
      << "the first of separate planes";
  // With alpha 128, 100 becomes 100 * 255 / 128 = 199 and 50 becomes 100. The second pixel has
  // full alpha and keeps its values.
  const Bytes associated = {100, 50, 0, 128, 10, 20, 30, 255};
  EXPECT_THAT(
      Load(TinyTiff({{ImageLength, 1}, {SamplesPerPixel, 4}, {ExtraSamples, 1}}, associated)).bytes,
      ElementsAre(0, 100, 199, 128, 30, 20, 10, 255))
      << "colours divided by their alpha";

  // Clear, 7 and the two strings that follow from it; no end code, and not a byte to spare.
  EXPECT_THAT(Load(TinyTiff({{Compression, 5}}, {0x80, 0x01, 0xE0, 0x50, 0x30})).bytes,
              ElementsAre(7, 7, 7, 7));
  // One changed byte turns the third code from 258 into 259. After the lone 7 the next entry is
  // 258, so 259 cannot be worked out. In the stream above, 7, 258 and 259 stand for 1 + 2 + 3
  // bytes, and the last string is cut where the strip is full.
  EXPECT_EQ(Load(TinyTiff({{Compression, 5}}, {0x80, 0x01, 0xE0, 0x70, 0x30})).status,
            NotThisFormat);

  EXPECT_EQ(Load(TinyTiff({}, {1, 2, 3})).status, NotThisFormat);
  EXPECT_EQ(Load(TinyTiff({}, {}, ImageWidth)).status, TiffBadTag);
  EXPECT_EQ(Load(TinyTiff({}, {}, StripOffsets)).status, TiffBadTag);
  // One row per strip would need two strips, but there is one offset. The width 0x10002 would look
  // like the valid 2 if it were cut to 16 bits. Interpretation 2 needs three samples where there
  // is one, and 3 needs a colour map that the file lacks.
  for (const TiffTags& refused : std::initializer_list<TiffTags>{{{RowsPerStrip, 1}},
                                                                 {{ImageWidth, 0}},
                                                                 {{ImageWidth, 0x10002}},
                                                                 {{SamplesPerPixel, 0}},
                                                                 {{SamplesPerPixel, 13}},
                                                                 {{PhotometricInterpretation, 2}},
                                                                 {{PhotometricInterpretation, 3}},
                                                                 {{Predictor, 3}},
                                                                 {{FillOrder, 2}}}) {
    EXPECT_EQ(Load(TinyTiff(refused)).status, TiffNotAccepted)
        << ToUnderlying(refused.begin()->first);
  }
}

TEST_F(FileLayoutTest, TiffLayout) {
  const Bytes rgb = Written(Type::Tiff, MakeTestPicture({3, 2}, Rgb32), Rgb32);
  EXPECT_THAT(Slice(rgb, 0, 8), ElementsAre('I', 'I', 42, 0, 64, 0, 0, 0));
  // The 18 bytes of pixels end at 26. Then come two strip offsets, 8 and 17, two lengths of 9,
  // three sample sizes of 8 bits, two resolutions of 72/1 at 48 and 56, and at 64 the count of 15
  // entries. Each row is a strip of its own.
  EXPECT_EQ(Slice(rgb, 26, 40), Bytes({8, 0, 0, 0, 17, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0}) +
                                    Bytes({8, 0, 8, 0, 8, 0, 72, 0, 0, 0, 1, 0, 0, 0}) +
                                    Bytes({72, 0, 0, 0, 1, 0, 0, 0, 15, 0}));
  // Each resolution is one rational, at the offset of its value.
  EXPECT_EQ(Slice(rgb, 64 + 2 + 12 * 10, 24), Bytes({0x1A, 1, 5, 0, 1, 0, 0, 0, 48, 0, 0, 0}) +
                                                  Bytes({0x1B, 1, 5, 0, 1, 0, 0, 0, 56, 0, 0, 0}));
  // The values after an odd number of bytes of pixels start on a word.
  EXPECT_THAT(Slice(Written(Type::Tiff, {{1, 1}, Grey8, {7}}, Grey8), 0, 8),
              ElementsAre('I', 'I', 42, 0, 26, 0, 0, 0));

  // The colour map comes first in the file and last in the directory.
  const Bytes indexed = Written(Type::Tiff, {{1, 1}, Indexed8, {7}}, Indexed8, SaveFlag::Compress);
  // The map is 3 * 256 values of two bytes, from 8 to 1544. The slice shows its last value,
  // 0xFF00, and then the codes 256, 7 and 257 in 9 bits each.
  EXPECT_THAT(Slice(indexed, 1542, 6), ElementsAre(0, 255, 0x80, 0x01, 0xE0, 0x20));
  // The last entry of 12 bytes is followed by the 4-byte offset of the next directory.
  const size_t lastEntry = indexed.size() - 16;
  EXPECT_THAT(Slice(indexed, lastEntry, 12), ElementsAre(0x40, 1, 3, 0, 0, 3, 0, 0, 8, 0, 0, 0));
  // A map for 8-bit pixels has 768 values; 771 would be 257 colours.
  EXPECT_EQ(Load(With<uint32_t>(indexed, lastEntry + 4, 771)).status, TiffNotAccepted);
}

/// The stream of a TIFF strip whose bytes are all literals, worked out from the rules of the
/// format: codes most significant bit first, 9 bits wide after a clear code, one bit wider as the
/// writer's next entry reaches 512, 1024 and 2048 (the reader, an entry behind, widens one early),
/// and a clear code in 12 bits once entry 4094 is made.
Bytes TiffLzwOfLiterals(const Bytes& literals) {
  constexpr unsigned kClear = 256, kEnd = 257, kFirstFree = 258, kWidest = 12, kLastEntry = 4095;
  Bytes stream;
  uint64_t bits = 0;
  unsigned bitCount = 0;
  const auto put = [&](unsigned code, unsigned width) {
    // Bits that were already written are shifted up and out of the way. They need no clearing,
    // since each push keeps just the 8 bits below the current count.
    bits = bits << width | code;
    for (bitCount += width; bitCount >= 8; bitCount -= 8) stream.push_back(bits >> (bitCount - 8));
  };
  unsigned width = 9, next = kFirstFree;
  put(kClear, width);
  for (const uint8_t literal : literals) {
    put(literal, width);
    // The first table takes 4095 - 258 = 3837 literals. The width grows after 254 of them, when
    // the next entry is 512, so the 255th literal is the first in 10 bits.
    if (++next < (width < kWidest ? 1u << width : kLastEntry)) continue;
    if (width < kWidest) {
      ++width;
    } else {
      // The clear code goes out in 12 bits, before the width falls back to 9.
      put(kClear, width);
      width = 9;
      next = kFirstFree;
    }
  }
  put(kEnd, width);
  // Zeros fill the last byte.
  if (bitCount > 0) put(0, 8 - bitCount);
  return stream;
}

TEST_F(FileLayoutTest, TiffLzwStartsATableAfreshBeforeItsLastEntry) {
  // No two neighbours come twice, so that every byte is a code of its own, past a full table.
  Bytes row = {0};
  std::set<std::pair<uint8_t, uint8_t>> pairs;
  // More than the 3837 codes that fit one table, so the stream has to contain a clear code and the
  // start of a second table.
  while (row.size() < 4500) {
    const uint8_t last = row.back();
    int step = 1;
    while (step < 256 && pairs.contains({last, static_cast<uint8_t>(last + step)})) ++step;
    // Fails if each of the 255 steps from this byte has been used, in which case no new pair could
    // be made.
    ASSERT_LT(step, 256);
    // The sum wraps at 256. The row runs 0, 1, 2 up to 255 and back to 0, and as the pair 0 1 has
    // been used, it goes on with 2.
    row.push_back(static_cast<uint8_t>(last + step));
    pairs.insert({last, row.back()});
  }
  const Bytes tiff = Written(Type::Tiff, {{4500, 1}, Indexed8, row}, Indexed8, SaveFlag::Compress);
  const Bytes expected = TiffLzwOfLiterals(row);
  // The strip starts after the 8-byte header and the colour map of 3 * 512 bytes.
  EXPECT_EQ(Slice(tiff, 8 + 3 * 512, expected.size()), expected);
}

// JPEG.

/// A picture of four components, which we do not read.
Bytes CmykJpeg() {
  jpeg_compress_struct compress{};
  jpeg_error_mgr errors{};
  // The error handler has to be in place before the compressor is created, since creating it can
  // already report errors.
  compress.err = jpeg_std_error(&errors);
  jpeg_create_compress(&compress);
  unsigned char* data = nullptr;
  unsigned long size = 0;
  // The library allocates the buffer and sets these two variables, which hold the final values
  // after jpeg_finish_compress.
  jpeg_mem_dest(&compress, &data, &size);
  compress.image_width = 8;
  compress.image_height = 8;
  compress.input_components = 4;
  // The colour space has to be set before jpeg_set_defaults, which chooses the components of the
  // file by it.
  compress.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&compress);
  jpeg_start_compress(&compress, TRUE);
  Bytes row(32, 100);
  // The library advances next_scanline with each row written, and the same row of 8 pixels in 4
  // samples is used each time.
  for (JSAMPROW samples = row.data(); compress.next_scanline < 8;) {
    jpeg_write_scanlines(&compress, &samples, 1);
  }
  jpeg_finish_compress(&compress);
  jpeg_destroy_compress(&compress);
  Bytes bytes(data, data + size);
  // Destroying the compressor does not release the output buffer. It comes from malloc, so it goes
  // back through free once the bytes are copied.
  std::free(data);
  return bytes;
}

TEST_F(FileLayoutTest, JpegFormatsAndErrors) {
  const TestPicture picture = MakeTestPicture({16, 16}, Argb32, Content::Noise);
  const Bytes bytes = Written(Type::Jpeg, picture, Rgb32);
  // The source has noise in its alpha as well, but JPEG stores none and each pixel reads back with
  // 0.
  EXPECT_THAT(Load(bytes).Colours(), testing::Each(testing::Field(&Pixel::alpha, 0)));
  EXPECT_EQ(Load(Slice(bytes, 0, bytes.size() - 2)).bytes, Load(bytes).bytes) << "no end marker";

  Bytes row(16);
  const std::unique_ptr<ImageFile> file = OpenForReading(bytes);
  // The buffer is large enough for 16 indices; it is the conversion of colours to indices that is
  // refused here, unlike for the BMP above.
  EXPECT_EQ(file->ReadRows(0, 1, row, Indexed8), BadArguments);
  EXPECT_EQ(file->ReadRows(0, 1, row, Grey8), Done) << "a colour file into one byte per pixel";

  EXPECT_EQ(WritePicture(*file, picture, Argb32), NotThisFormat);
  EXPECT_EQ(WritePicture(*file, MakeTestPicture({4, 4}, Grey8), Grey8), NotThisFormat);
  // 65535 fits the 16-bit size fields of JPEG but is above the 65500 that libjpeg accepts.
  EXPECT_EQ(WritePicture(*file, MakeTestPicture({65535, 1}, Rgb32), Rgb32), CannotOpen);
  folder_.Write("in", "not a picture");
  EXPECT_EQ(file->Open(OpenMode::Read), CannotOpen);

  // The same object is opened again after the failures. Four components do not prevent opening;
  // they are refused when the header is read.
  folder_.Write("in", CmykJpeg());
  ASSERT_EQ(file->Open(OpenMode::Read), Done);
  ImageFileInfo info;
  EXPECT_EQ(file->ReadInfo(info), NotThisFormat) << "four components";
}

// All of them.

TEST_F(FileLayoutTest, ATinyFileThatClaimsAHugePictureFailsBeforeAnyAllocation) {
  const TestPicture indexed = MakeTestPicture({2, 2}, Indexed8);
  const TestPicture colour = MakeTestPicture({2, 2}, Rgb32);
  constexpr uint32_t kHuge = 0x3E3E'3E3E;  // Two 16-bit sizes, in either byte order.
  const Bytes jpeg = Written(Type::Jpeg, colour, Rgb32);
  // The marker FF C0 begins the frame header. After it come two bytes of length and one of
  // precision, so the height is at + 5 and the width at + 7.
  const size_t frameHeader = std::ranges::search(jpeg, Bytes{0xFF, 0xC0}).begin() - jpeg.begin();
  // Just more blocks of luminance than the file has bits, when every block takes at least one.
  const auto side = static_cast<uint16_t>(8 * std::sqrt(8.0 * jpeg.size()) + 8);
  Bytes sparseJpeg = jpeg;
  // Both sizes are stored high byte first. A file of 800 bytes has 6400 bits and would get a side
  // of 8 * 80 + 8 = 648, which makes 81 * 81 = 6561 blocks.
  for (const size_t at : {frameHeader + 5, frameHeader + 7}) {
    sparseJpeg[at] = static_cast<uint8_t>(side >> 8);
    sparseJpeg[at + 1] = static_cast<uint8_t>(side);
  }

  // Each file is valid but for its sizes. The PCX also needs longer lines, 0x4000 bytes, or it
  // would be refused because its lines are too short for the width and not because its data is.
  for (const Bytes& bytes :
       {With<uint32_t>(Written(Type::Tga, colour, Rgb32), 12, kHuge),
        With<uint32_t>(Written(Type::Tga, colour, Rgb32, SaveFlag::Compress), 12, kHuge),
        With<uint64_t>(Written(Type::Bmp, colour, Rgb32), 18, 0x3E00'0000'3E00),
        With<uint32_t>(Written(Type::Gif, indexed, Indexed8), 13 + 768 + 5, kHuge),
        With<uint16_t>(With<uint32_t>(Written(Type::Pcx, indexed, Indexed8), 8, kHuge), 66, 0x4000),
        With<uint32_t>(jpeg, frameHeader + 5, kHuge), sparseJpeg,
        TinyTiff({{TiffTag::ImageWidth, 16000}, {TiffTag::ImageLength, 16000}}),
        TinyTiff({{TiffTag::ImageWidth, 16000},
                  {TiffTag::ImageLength, 16000},
                  {TiffTag::Compression, 5}})}) {
    const LoadedPicture picture = Load(bytes);
    EXPECT_EQ(picture.status, NotThisFormat) << ToUnderlying(picture.type);
    // A refused file must not report the size that it claimed.
    EXPECT_EQ(picture.size, PixelSize{}) << ToUnderlying(picture.type);
  }
}

}  // namespace
}  // namespace loomcast
