// The exact bytes that we write, and files made by hand that no tool would write.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "engine/core/byte_order.h"
#include "engine/image/bitmap.h"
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

Bytes operator+(Bytes a, const Bytes& b) {
  std::ranges::copy(b, std::back_inserter(a));
  return a;
}

Bytes Text(std::string_view text) { return {text.begin(), text.end()}; }

Bytes Slice(const Bytes& bytes, size_t offset, size_t count) {
  const auto slice = std::span(bytes).subspan(offset, count);
  return {slice.begin(), slice.end()};
}

template <typename T>
Bytes With(Bytes bytes, size_t offset, std::type_identity_t<T> value) {
  StoreLittle<T>(&bytes.at(offset), value);
  return bytes;
}

class FileLayoutTest : public testing::Test {
 protected:
  ~FileLayoutTest() override { GetImageSystem().Reset(); }

  Bytes Written(Type type, const TestPicture& picture, PixelCode code, SaveFlags flags = {}) {
    EXPECT_EQ(WritePicture(*CreateImageFile({type}, folder_.PathOf("out")), picture, code, flags),
              Done);
    return folder_.Read("out");
  }

  LoadedPicture Load(const Bytes& bytes) { return LoadPicture(folder_.Write("in", bytes)); }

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
  return {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, width, 0, height, 0, depth, descriptor};
}

TEST_F(FileLayoutTest, TgaEndsWithExtensionAreaAndFooter) {
  const TestPicture picture = MakeTestPicture({2, 2}, Argb32, Content::Noise);
  Bytes extension = With<uint16_t>(Bytes(426), 0, 495) + Text("Tavim 6.0") + Bytes(60);
  extension = With<uint16_t>(With<uint16_t>(extension, 474, 1000), 476, 1000);
  extension[494] = 3;
  EXPECT_EQ(Written(Type::Tga, picture, Argb32),
            TgaHeader(2, 2, 2, 32, 8) + Slice(picture.bytes, 8, 8) + Slice(picture.bytes, 0, 8) +
                extension + With<uint32_t>(Bytes(8), 0, 34) + Text("TRUEVISION-XFILE.") + Bytes(1));

  Bitmap narrow({2, 2}, Argb32, 0.9);
  narrow.SetSourceFile(CreateImageFile({Type::Tga}, folder_.PathOf("out")),
                       {SaveFlag::Compress, SaveFlag::PremultipliedAlpha});
  ASSERT_EQ(narrow.SaveToSourceFile(Argb32), Done);
  const Bytes bytes = folder_.Read("out");
  extension = With<uint16_t>(extension, 474, 900);
  extension[494] = 4;
  EXPECT_EQ(Slice(bytes, bytes.size() - 26 - 495, 495), extension);
  ASSERT_EQ(narrow.LoadFromSourceFile(), Done);
  EXPECT_EQ(narrow.SourcePixelAspect(), 1.0);
}

TEST_F(FileLayoutTest, RunsAreCutAtThePacketLimit) {
  const TestPicture tga{{203, 1}, Grey8, Bytes(200, 9) + Bytes{1, 2, 3}};
  EXPECT_THAT(Slice(Written(Type::Tga, tga, Grey8, SaveFlag::Compress), 18, 8),
              ElementsAre(0xFF, 9, 0xC7, 9, 2, 1, 2, 3));
  const TestPicture pcx{{72, 1}, Indexed8, Bytes(70, 5) + Bytes{0xC5, 6}};
  EXPECT_THAT(Slice(Written(Type::Pcx, pcx, Indexed8), 128, 8),
              ElementsAre(0xFF, 5, 0xC7, 5, 0xC1, 0xC5, 6, 12));
}

TEST_F(FileLayoutTest, RewindingForgetsAPacketThatSpansRows) {
  const Bytes tga = TgaHeader(11, 2, 3, 8, 0x20) + Bytes{0, 1, 0x83, 7, 0, 9};
  Bytes pcx = Written(Type::Pcx, {{2, 3}, Indexed8, Bytes(6)}, Indexed8);
  pcx = Slice(pcx, 0, 128) + Bytes{1, 0xC4, 7, 9} + Slice(pcx, pcx.size() - 769, 769);

  for (const auto& [bytes, code] : {std::pair(tga, Grey8), std::pair(pcx, Indexed8)}) {
    const std::unique_ptr<ImageFile> file = OpenForReading(bytes);
    Bytes row(2);
    EXPECT_THAT(file->ReadRow(row, 1, code), ElementsAre(7, 7));
    EXPECT_THAT(file->ReadRow(row, 0, code), ElementsAre(1, 7));
    EXPECT_THAT(file->ReadRow(row, 2, code), ElementsAre(7, 9));
  }
}

TEST_F(FileLayoutTest, TgaOddities) {
  const Bytes grey = TgaHeader(3, 1, 1, 8) + Bytes{77};
  const auto footer = [](uint32_t extensionOffset) {
    return With<uint32_t>(Bytes(8), 0, extensionOffset) + Text("TRUEVISION-XFILE.") + Bytes(1);
  };
  EXPECT_EQ(Load(grey).bytes, Bytes{77}) << "too short for a footer";
  EXPECT_EQ(Load(grey + footer(0)).status, Done);
  EXPECT_EQ(Load(grey + footer(5000)).status, NotThisFormat);
  EXPECT_EQ(Load(TgaHeader(4, 1, 1, 8) + Bytes(20)).status, NotThisFormat);
  EXPECT_EQ(Load(TgaHeader(2, 1, 1, 15) + Bytes(20)).status, NotThisFormat);

  // 8-bit true colour shows the default palette; the top bit of 16-bit pixels is all of alpha.
  EXPECT_THAT(Load(TgaHeader(2, 1, 1, 8) + Bytes{0xE0}).bytes, ElementsAre(0, 0, 255, 0));
  EXPECT_THAT(Load(TgaHeader(2, 2, 1, 16) + Bytes{0x1F, 0x80, 0x00, 0x7C}).bytes,
              ElementsAre(248, 0, 0, 255, 0, 0, 248, 0));

  // An identifier, and a colour map of 300 16-bit entries, whether the pixels use it or not.
  for (const uint8_t type : {1, 3}) {
    Bytes header = With<uint16_t>(TgaHeader(type, 1, 1, 8), 5, 300);
    header[0] = 2;
    header[1] = 1;
    header[7] = 16;
    const LoadedPicture picture =
        Load(header + Text("id") + With<uint16_t>(Bytes(600), 2 * 255, 0x03E0) + Bytes{255});
    EXPECT_THAT(picture.Colours(),
                ElementsAre(type == 1 ? Pixel::FromRgb(0, 248, 0) : Pixel::FromRgb(255, 255, 255)));
  }
}

TEST_F(FileLayoutTest, TgaGreyWithAlpha) {
  // The level, then the alpha.
  const Bytes pixels = {10, 255, 100, 128, 200, 0, 200, 0};
  for (const uint8_t type : {3, 11}) {
    const Bytes data = type == 3 ? pixels : Bytes{0x01, 10, 255, 100, 128, 0x81, 200, 0};
    const LoadedPicture picture = Load(TgaHeader(type, 2, 2, 16, 8 | 0x20) + data);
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
  EXPECT_EQ(LoadPicture(folder_.PathOf("a.tga")).Colours(), pixels);
}

TEST_F(FileLayoutTest, TgaRectanglesFillTheirRowExceptInAnEnvironmentMapPass) {
  const std::unique_ptr<ImageFile> file = CreateImageFile({Type::Tga}, folder_.PathOf("out"));
  ASSERT_EQ(file->Open(OpenMode::Write), Done);
  ASSERT_EQ(file->CreateForWrite({{4, 1}, Grey8}, {}), Done);
  file->WriteRect({1, 0, 3, 1}, Bytes{5, 6}, Grey8);
  GetImageSystem().GetRenderPass().environmentMap = true;
  file->WriteRect({0, 0, 4, 1}, Bytes(4, 9), Grey8);
  ASSERT_EQ(file->Close(), Done);
  EXPECT_THAT(LoadPicture(folder_.PathOf("out")).bytes, ElementsAre(0, 5, 6, 0));
}

TEST_F(FileLayoutTest, ConvertsBetweenTheCallersFormatAndTheFiles) {
  // Colours become their nearest indices, undithered.
  const TestPicture colours{{40, 1}, Argb32, Bytes(160, 0x70)};
  Bytes row(40);
  EXPECT_THAT(OpenForReading(Written(Type::Bmp, colours, Rgb32))->ReadRow(row, 0, Indexed8),
              testing::Each(0b011'011'01));

  // Indices become the grey of their colour, and grey levels are not taken for indices.
  const TestPicture red{{1, 1}, Indexed8, {0xE0}};
  EXPECT_THAT(OpenForReading(Written(Type::Gif, red, Indexed8))->ReadRow(row, 0, Grey8),
              ElementsAre(75));
  EXPECT_THAT(Load(Written(Type::Tga, {{1, 1}, Grey8, {0xE0}}, Rgb32)).bytes,
              ElementsAre(0xE0, 0xE0, 0xE0, 0));
}

// BMP.

TEST_F(FileLayoutTest, BmpHasPaddedRowsAndOnlyTheColoursInUse) {
  const std::vector<Pixel> colours(16, Pixel::FromRgb(1, 2, 3));
  const TestPicture picture{{5, 1}, {Indexed8, std::make_shared<Palette>(colours)}, Bytes(5, 7)};
  const Bytes bytes = Written(Type::Bmp, picture, Indexed8);
  const Bytes header = With<uint32_t>(With<uint32_t>(MakeDibHeader({5, 1}, 8, 16), 20, 8), 36, 16);
  EXPECT_EQ(Slice(bytes, 0, 58), Text("BM") + Bytes({126, 0, 0, 0, 0, 0, 0, 0, 118, 0, 0, 0}) +
                                     header + Bytes({3, 2, 1, 0}));
  EXPECT_EQ(Slice(bytes, 118, 8), Bytes(5, 7) + Bytes(3));
}

TEST_F(FileLayoutTest, BmpOddities) {
  const TestPicture picture = MakeTestPicture({1, 2}, Indexed8, Content::Noise);
  const Bytes bytes = Written(Type::Bmp, picture, Indexed8);
  for (const uint32_t coloursUsed : {0u, 257u, 0xFFFFFFFFu}) {
    EXPECT_EQ(Load(With<uint32_t>(bytes, 46, coloursUsed)).Colours(), picture.Colours());
  }
  EXPECT_THAT(Load(With<int32_t>(bytes, 22, -2)).bytes,
              ElementsAre(picture.bytes[1], picture.bytes[0]));
  EXPECT_EQ(Load(With<int32_t>(bytes, 22, INT32_MIN)).status, NotThisFormat);
}

// PCX.

TEST_F(FileLayoutTest, PcxHeaderAndOddities) {
  const Bytes bytes = Written(Type::Pcx, {{3, 2}, Indexed8, {1, 2, 3, 4, 5, 6}}, Indexed8);
  EXPECT_EQ(Slice(bytes, 0, 135), Bytes({10, 5, 1, 8, 0, 0, 0, 0, 2, 0, 1, 0, 72, 0, 72, 0}) +
                                      Bytes(49) + Bytes({1, 3, 0}) + Bytes(60) +
                                      Bytes({1, 2, 3, 4, 5, 6, 12}));
  EXPECT_EQ(Load(With<uint8_t>(bytes, 134, 0)).status, NotThisFormat) << "no palette mark";
  EXPECT_EQ(Load(With<uint16_t>(bytes, 66, 2)).status, NotThisFormat) << "lines too short";

  // Version 3 has no palette of its own.
  const Bytes old = With<uint8_t>(With<uint8_t>(Slice(bytes, 0, 128), 1, 3), 3, 4);
  EXPECT_THAT(Load(old + Bytes{0x04, 0x80, 0, 0x9E, 0xC1, 0xF0, 0}).Colours(),
              ElementsAre(Pixel{}, Pixel::FromRgb(127, 0, 0), Pixel::FromRgb(63, 63, 63),
                          Pixel::FromRgb(0, 0, 255), Pixel::FromRgb(255, 255, 0),
                          Pixel::FromRgb(255, 255, 255)));
}

// GIF.

/// A picture of one row with four colours, whose data is `codes` in the width that the minimum code
/// size starts with.
Bytes TinyGif(uint8_t width, std::initializer_list<unsigned> codes, uint8_t minimumCodeSize = 2) {
  const unsigned codeBits = std::min(minimumCodeSize + 1, 16);
  Bytes data;
  uint64_t bits = 0;
  unsigned bitCount = 0;
  for (const unsigned code : codes) {
    bits |= uint64_t{code} << bitCount;
    for (bitCount += codeBits; bitCount >= 8; bitCount -= 8, bits >>= 8) data.push_back(bits);
  }
  if (bitCount > 0) data.push_back(bits);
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
  EXPECT_THAT(Load(TinyGif(3, {kClear, kClear, 1, 6})).bytes, ElementsAre(1, 1, 1));
  EXPECT_THAT(Load(TinyGif(2, {3, 2})).bytes, ElementsAre(3, 2)) << "no clear code";
  EXPECT_EQ(Load(TinyGif(3, {kClear, 1, kEnd})).status, NotThisFormat) << "ends early";
  EXPECT_EQ(Load(TinyGif(3, {kClear, 1, 7})).status, NotThisFormat) << "beyond the table";
  EXPECT_EQ(Load(TinyGif(3, {kClear, 6})).status, NotThisFormat) << "a string after a clear code";

  // Literals wider than a byte leave room for fewer strings, but the codes still fit 12 bits.
  for (const uint8_t size : {8, 9, 10, 11}) {
    const unsigned clear = 1u << size;
    EXPECT_THAT(Load(TinyGif(4, {clear, 1, 2, clear + 2, clear + 1}, size)).bytes,
                ElementsAre(1, 2, 1, 2))
        << int{size};
  }
  // Literals of one bit still leave room for a clear and an end code.
  EXPECT_THAT(Load(TinyGif(2, {2, 1, 0}, 1)).bytes, ElementsAre(1, 0));
  for (const uint8_t size : {0, 12, 255}) {
    ImageFileInfo info;
    EXPECT_EQ(OpenForReading(TinyGif(1, {0}, size))->ReadInfo(info), NotThisFormat) << int{size};
  }
  EXPECT_EQ(Load(Slice(TinyGif(1, {0}), 0, 25) + Bytes{0x3B}).status, NotThisFormat) << "no image";
}

/// A picture of one row of 8-bit literals whose data is `codes`, each as wide as a reader's table
/// then makes it: the width grows as the next free entry passes it, up to 12 bits.
Bytes GifOfCodes(uint16_t width, std::span<const unsigned> codes) {
  constexpr unsigned kClear = 256, kFirstFree = 258, kTableSize = 4096;
  Bytes data;
  uint64_t bits = 0;
  unsigned bitCount = 0, codeBits = 9, nextFree = kFirstFree;
  bool afterClear = false;
  for (const unsigned code : codes) {
    if (nextFree >= 1u << codeBits && codeBits < 12) ++codeBits;
    bits |= uint64_t{code} << bitCount;
    for (bitCount += codeBits; bitCount >= 8; bitCount -= 8, bits >>= 8) data.push_back(bits);
    if (code == kClear) {
      codeBits = 9;
      nextFree = kFirstFree;
    } else if (!std::exchange(afterClear, false) && nextFree < kTableSize) {
      ++nextFree;
    }
    afterClear |= code == kClear;
  }
  if (bitCount > 0) data.push_back(bits);

  const auto little = [](uint16_t value) {
    return Bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  };
  // No colour table: the indices are what is read.
  Bytes gif = Text("GIF89a") + little(width) + Bytes{1, 0, 0, 0, 0} + Bytes{0x2C, 0, 0, 0, 0} +
              little(width) + Bytes{1, 0, 0, 8};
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
    const auto literal = static_cast<uint8_t>(i * 7 % 251);
    codes.push_back(literal);
    expected.push_back(literal);
  }
  // The full table still expands a string, now read in 12 bits: entry 258, the first two literals.
  codes.push_back(258);
  expected.insert(expected.end(), {expected[0], expected[1]});
  const LoadedPicture loaded = Load(GifOfCodes(static_cast<uint16_t>(expected.size()), codes));
  ASSERT_EQ(loaded.status, Done);
  EXPECT_EQ(loaded.bytes, expected);
}

TEST_F(FileLayoutTest, ALocalGifTableReplacesTheFirstColours) {
  const Bytes gif = TinyGif(2, {1, 2});
  const LoadedPicture picture =
      Load(Slice(gif, 0, 34) + Bytes{0x80} + Bytes(6, 99) + Slice(gif, 35, gif.size() - 35));
  EXPECT_THAT(picture.Colours(),
              ElementsAre(Pixel::FromRgb(99, 99, 99), Pixel::FromRgb(50, 50, 50)));
  EXPECT_EQ(picture.format.EffectivePalette().Count(), 2);
}

TEST_F(FileLayoutTest, GifHeaderAndData) {
  const Bytes bytes = Written(Type::Gif, {{1, 1}, Indexed8, {0xFF}}, Indexed8);
  EXPECT_EQ(Slice(bytes, 0, 13), Text("GIF87a") + Bytes({1, 0, 1, 0, 0xD7, 0, 0}));
  EXPECT_THAT(
      std::span(bytes).subspan(13 + 768),
      ElementsAreArray({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 8, 4, 0, 0xFF, 0x05, 0x04, 0, 0x3B}));
}

TEST_F(FileLayoutTest, InterlacedGifRowsOfEveryHeight) {
  for (uint8_t height = 1; height <= 18; ++height) {
    // Each row shows its place in the file.
    TestPicture numbered{{1, height}, Indexed8};
    for (uint8_t i = 0; i < height; ++i) numbered.bytes.push_back(i);
    const Bytes bytes = With<uint8_t>(Written(Type::Gif, numbered, Indexed8), 13 + 768 + 9, 0x40);
    Bytes expected(height);
    uint8_t place = 0;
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
    EXPECT_EQ(folder_.Read("again"), bytes);
  }
}

// TIFF.

using TiffTags = std::map<TiffTag, uint32_t>;

/// A grey picture of 2 x 2 with `changes` to its tags. The strip is the end of the file.
Bytes TinyTiff(TiffTags changes, const Bytes& strip = {1, 2, 3, 4}, TiffTag dropped = {}) {
  using enum TiffTag;
  changes.insert({{ImageWidth, 2}, {ImageLength, 2}, {BitsPerSample, 8}, {StripOffsets, 200}});
  changes.erase(dropped);
  Bytes bytes = Text("II*") + Bytes{0, 8, 0, 0, 0, static_cast<uint8_t>(changes.size()), 0};
  for (const auto& [tag, value] : changes) {
    const Bytes entry = With<uint16_t>({0, 0, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 0, ToUnderlying(tag));
    bytes = bytes + With<uint32_t>(entry, 8, value);
  }
  bytes.resize(200);
  return bytes + strip;
}

TEST_F(FileLayoutTest, TiffTagsAndStrips) {
  using enum TiffTag;
  for (const uint32_t rows : {0u, 2u, 0xFFFFFFFFu}) {
    EXPECT_THAT(Load(TinyTiff({{RowsPerStrip, rows}})).bytes, ElementsAre(1, 2, 3, 4));
  }
  const Bytes fiveSamples = {1, 2, 3, 4, 99, 1, 1, 1, 1, 99};
  EXPECT_THAT(
      Load(TinyTiff({{ImageLength, 1}, {SamplesPerPixel, 5}, {Predictor, 2}}, fiveSamples)).bytes,
      ElementsAre(3, 2, 1, 4, 4, 3, 2, 5));

  // Clear, 7 and the two strings that follow from it; no end code, and not a byte to spare.
  EXPECT_THAT(Load(TinyTiff({{Compression, 5}}, {0x80, 0x01, 0xE0, 0x50, 0x30})).bytes,
              ElementsAre(7, 7, 7, 7));
  EXPECT_EQ(Load(TinyTiff({{Compression, 5}}, {0x80, 0x01, 0xE0, 0x70, 0x30})).status,
            NotThisFormat);

  EXPECT_EQ(Load(TinyTiff({}, {1, 2, 3})).status, NotThisFormat);
  EXPECT_EQ(Load(TinyTiff({}, {}, ImageWidth)).status, TiffBadTag);
  EXPECT_EQ(Load(TinyTiff({}, {}, StripOffsets)).status, TiffBadTag);
  for (const TiffTags& refused : std::initializer_list<TiffTags>{{{RowsPerStrip, 1}},
                                                                 {{ImageWidth, 0}},
                                                                 {{ImageWidth, 0x10002}},
                                                                 {{SamplesPerPixel, 0}},
                                                                 {{SamplesPerPixel, 13}},
                                                                 {{PhotometricInterpretation, 2}},
                                                                 {{PhotometricInterpretation, 3}},
                                                                 {{Predictor, 3}}}) {
    EXPECT_EQ(Load(TinyTiff(refused)).status, TiffNotAccepted)
        << ToUnderlying(refused.begin()->first);
  }
}

TEST_F(FileLayoutTest, TiffLayout) {
  const Bytes rgb = Written(Type::Tiff, MakeTestPicture({3, 2}, Rgb32), Rgb32);
  EXPECT_THAT(Slice(rgb, 0, 8), ElementsAre('I', 'I', 42, 0, 64, 0, 0, 0));
  EXPECT_EQ(Slice(rgb, 26, 40), Bytes({8, 0, 0, 0, 17, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0}) +
                                    Bytes({8, 0, 8, 0, 8, 0, 72, 0, 0, 0, 1, 0, 0, 0}) +
                                    Bytes({72, 0, 0, 0, 1, 0, 0, 0, 15, 0}));

  // The colour map comes first in the file and last in the directory.
  const Bytes indexed = Written(Type::Tiff, {{1, 1}, Indexed8, {7}}, Indexed8, SaveFlag::Compress);
  EXPECT_THAT(Slice(indexed, 1542, 6), ElementsAre(0, 255, 0x80, 0x01, 0xE0, 0x20));
  const size_t lastEntry = indexed.size() - 16;
  EXPECT_THAT(Slice(indexed, lastEntry, 12), ElementsAre(0x40, 1, 3, 0, 0, 3, 0, 0, 8, 0, 0, 0));
  EXPECT_EQ(Load(With<uint32_t>(indexed, lastEntry + 4, 771)).status, TiffNotAccepted);
}

// JPEG.

TEST_F(FileLayoutTest, JpegFormatsAndErrors) {
  const TestPicture picture = MakeTestPicture({16, 16}, Argb32, Content::Noise);
  const Bytes bytes = Written(Type::Jpeg, picture, Rgb32);
  EXPECT_THAT(Load(bytes).Colours(), testing::Each(testing::Field(&Pixel::alpha, 0)));
  EXPECT_EQ(Load(Slice(bytes, 0, bytes.size() - 2)).bytes, Load(bytes).bytes) << "no end marker";

  Bytes row(16);
  const std::unique_ptr<ImageFile> file = OpenForReading(bytes);
  EXPECT_EQ(file->ReadRows(0, 1, row, Indexed8), BadArguments);
  EXPECT_EQ(file->ReadRows(0, 1, row, Grey8), Done) << "a colour file into one byte per pixel";

  EXPECT_EQ(WritePicture(*file, picture, Argb32), NotThisFormat);
  EXPECT_EQ(WritePicture(*file, MakeTestPicture({4, 4}, Grey8), Grey8), NotThisFormat);
  EXPECT_EQ(WritePicture(*file, MakeTestPicture({65535, 1}, Rgb32), Rgb32), CannotOpen);
  folder_.Write("in", "not a picture");
  EXPECT_EQ(file->Open(OpenMode::Read), CannotOpen);
}

// All of them.

TEST_F(FileLayoutTest, ATinyFileThatClaimsAHugePictureFailsBeforeAnyAllocation) {
  const TestPicture indexed = MakeTestPicture({2, 2}, Indexed8);
  const TestPicture colour = MakeTestPicture({2, 2}, Rgb32);
  constexpr uint32_t kHuge = 0x3E3E'3E3E;  // Two 16-bit sizes, in either byte order.
  const Bytes jpeg = Written(Type::Jpeg, colour, Rgb32);
  const size_t frameHeader = std::ranges::search(jpeg, Bytes{0xFF, 0xC0}).begin() - jpeg.begin();

  for (const Bytes& bytes :
       {With<uint32_t>(Written(Type::Tga, colour, Rgb32), 12, kHuge),
        With<uint32_t>(Written(Type::Tga, colour, Rgb32, SaveFlag::Compress), 12, kHuge),
        With<uint64_t>(Written(Type::Bmp, colour, Rgb32), 18, 0x3E00'0000'3E00),
        With<uint32_t>(Written(Type::Gif, indexed, Indexed8), 13 + 768 + 5, kHuge),
        With<uint16_t>(With<uint32_t>(Written(Type::Pcx, indexed, Indexed8), 8, kHuge), 66, 0x4000),
        With<uint32_t>(jpeg, frameHeader + 5, kHuge),
        TinyTiff({{TiffTag::ImageWidth, 16000}, {TiffTag::ImageLength, 16000}}),
        TinyTiff({{TiffTag::ImageWidth, 16000},
                  {TiffTag::ImageLength, 16000},
                  {TiffTag::Compression, 5}})}) {
    const LoadedPicture picture = Load(bytes);
    EXPECT_EQ(picture.status, NotThisFormat) << ToUnderlying(picture.type);
    EXPECT_EQ(picture.size, PixelSize{}) << ToUnderlying(picture.type);
  }
}

}  // namespace
}  // namespace loomcast
