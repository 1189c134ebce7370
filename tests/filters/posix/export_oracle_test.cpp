// Pictures saved through the export filters: the rows the filter is sent against ImageMagick's raw
// RGB of the same picture.

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/byte_order.h"
#include "engine/image/bitmap.h"
#include "engine/image/palette.h"
#include "filters/exp_file/export_file.h"
#include "filters/options_store.h"
#include "tests/support/filters/filter_rig.h"

namespace loomcast {
namespace {

using enum PixelCode;
using Type = ImageFileTypeCode;

// Both sides are odd and unequal, so swapped axes or missing row padding show up. A row of 13
// pixels takes 39 bytes at 24 bits, 26 at 16 bits and 2 at 1 bit, none of them a multiple of 4.
constexpr PixelSize kSize{13, 7};
// 91 pixels, so a picture with a different colour in every pixel still fits a palette of 256
// entries.
constexpr size_t kPixels = size_t(kSize.width) * kSize.height;

// The helpers pass the picture along through files in the rig's folder: `MakeSource` leaves
// "source" there and `Reference` reads it again. A test therefore makes its source first, saves
// the bitmap, and compares `SentBytes` with a reference taken from that same file.
class ExportOracleTest : public testing::Test {
 protected:
  // Runs shell commands inside the rig's folder, so they can name files without a path. What they
  // print as errors lands in the file "errors" there. A failed assertion returns from this helper
  // only; the calling test goes on and then compares stale or empty files.
  void Run(const std::string& commands) {
    const std::string script =
        "cd '" + rig_.folder.NativePathOf("") + "' && (" + commands + ") </dev/null 2>errors";
    ASSERT_EQ(std::system(script.c_str()), 0);
  }

  std::string Geometry() const {
    return std::to_string(kSize.width) + "x" + std::to_string(kSize.height);
  }

  /// Random colours as raw RGB; grey levels for `Grey8`.
  std::vector<uint8_t> MakeSource(PixelCode code) {
    // The fixed seed gives the same picture on each call. Grey yields one byte a pixel, 91 in all;
    // every other code yields three, 273 in all, whatever its own pixel size.
    const std::string kind = code == Grey8 ? "gray" : "rgb";
    Run("convert -size " + Geometry() + " xc: -seed 16 +noise Random -depth 8 " + kind + ":source");
    return rig_.folder.Read("source");
  }

  /// ImageMagick's raw bytes of the source, in the given channel order.
  std::vector<uint8_t> Reference(PixelCode code, std::string_view order) {
    // A raw file has no header, so size and channel count must be given again as they were when
    // "source" was written. A `code` of the other kind would misread the bytes.
    const std::string kind = code == Grey8 ? "gray" : "rgb";
    Run("convert -size " + Geometry() + " -depth 8 " + kind + ":source -depth 8 " +
        std::string(order) + ":reference");
    return rig_.folder.Read("reference");
  }

  // Takes raw bytes as `MakeSource` returns them: one a pixel for `Grey8`, otherwise red, green,
  // blue. Colour rows are handed over as `Argb32` even when the bitmap itself is `Rgb32`.
  static std::unique_ptr<Bitmap> MakeBitmap(PixelCode code, const std::vector<uint8_t>& bytes) {
    auto bitmap = std::make_unique<Bitmap>(kSize, PixelFormat(code));
    const bool grey = code == Grey8;
    for (int y = 0; y < kSize.height; ++y) {
      std::vector<Pixel> row(kSize.width);
      for (int x = 0; x < kSize.width; ++x) {
        // The rows follow each other without padding: pixel x = 2 of row 1 is number 15, so its
        // colour starts at byte 45.
        const size_t i = static_cast<size_t>(y * kSize.width + x) * (grey ? 1 : 3);
        row[x] = grey ? Pixel::FromRgb(bytes[i], bytes[i], bytes[i])
                      : Pixel::FromRgb(bytes[i], bytes[i + 1], bytes[i + 2]);
      }
      if (grey) {
        bitmap->WriteRow(y, {&bytes[static_cast<size_t>(y) * kSize.width], size_t(kSize.width)},
                         Grey8);
      } else {
        bitmap->WriteRow(y, AsRowView(row), Argb32);
      }
    }
    return bitmap;
  }

  ImageStatus Save(Bitmap& bitmap, Type type, const FilePixelFormat& saved) {
    bitmap.SetSourceFile(std::make_unique<FilterImageFile>(rig_.folder.PathOf("out.pic"), type));
    return bitmap.SaveToSourceFile(saved);
  }

  /// The rows sent, top row first, joined.
  static std::vector<uint8_t> SentBytes() {
    std::vector<uint8_t> bytes;
    // Each recorded row must cover exactly one line of the picture, in order and without gaps: the
    // third one has p and r at y = 2, q at y = 3 and x = 12. The count at the end catches an
    // export that stopped early or sent nothing.
    int expectedRow = 0;
    for (const RecordedRow& row : StandIns().rows) {
      EXPECT_EQ(row.corners.py.value, expectedRow);
      EXPECT_EQ(row.corners.qy.value, expectedRow + 1);
      EXPECT_EQ(row.corners.ry.value, expectedRow);
      EXPECT_EQ(row.corners.qx.value, kSize.width - 1);
      EXPECT_EQ(row.size.height, 1);
      ++expectedRow;
      bytes.insert(bytes.end(), row.bytes.begin(), row.bytes.end());
    }
    EXPECT_EQ(expectedRow, kSize.height);
    return bytes;
  }

  FilterRig rig_;
};

// The channel order depends on the file type, not on the source: PNG and TIFF are sent blue first,
// the others red first. Every source format is tried with every class.
TEST_F(ExportOracleTest, ColourClassesSendTheRowsOfEverySourceFormatAsRgb) {
  struct Case {
    PixelCode saved;
    Type type;
    std::string_view order;
  };
  for (const PixelCode source : {Argb32, Rgb32, Grey8}) {
    for (const Case& c : {Case{Rgb32, Type::Bmp, "rgb"}, Case{Rgb32, Type::Png, "bgr"},
                          Case{Rgb32, Type::Tiff, "bgr"}, Case{Argb32, Type::Tga, "rgb"},
                          Case{Argb1555, Type::Gif, "rgb"}}) {
      SCOPED_TRACE(testing::Message() << "source " << int(source) << ", saved " << int(c.saved)
                                      << ", type " << int(c.type));
      // This overwrites "source", so the reference below has to be made after it and with the same
      // `source` code.
      const std::unique_ptr<Bitmap> bitmap = MakeBitmap(source, MakeSource(source));
      ResetStandIns();
      ASSERT_EQ(Save(*bitmap, c.type, c.saved), ImageStatus::Done);
      // For a grey source the reference holds each level three times, so the order makes no
      // difference there.
      EXPECT_EQ(SentBytes(), Reference(source, c.order));
      EXPECT_EQ(StandIns().rows.front().colourMode, -24);
    }
  }
}

// Palette bitmaps are built from a file that ImageMagick wrote, so indices and colours come from
// outside the code under test.
TEST_F(ExportOracleTest, PaletteSourcesOfEveryDepthSendTheirColours) {
  struct Case {
    PixelCode code;
    int depth;
    int colours;
  };
  // The colour counts lead ImageMagick to the wanted depth: 12 colours are too many for 1 bit and
  // fit in 4, and 50 need 8. The depth read from the file is asserted below.
  for (const Case& c : {Case{Indexed1, 1, 2}, Case{Indexed4, 4, 12}, Case{Indexed8, 8, 50}}) {
    SCOPED_TRACE(c.depth);
    // ImageMagick writes the picture as a palette file of that depth, and reads it back as RGB.
    Run("convert -size " + Geometry() + " xc: -seed 16 +noise Random +dither -colors " +
        std::to_string(c.colours) +
        " -type Palette -compress None BMP3:source.bmp && convert source.bmp " +
        "-depth 8 rgb:reference");
    const std::vector<uint8_t> file = rig_.folder.Read("source.bmp");
    const std::vector<uint8_t> reference = rig_.folder.Read("reference");

    // The file's rows and colour table, as they stand: bottom row first, each padded to 4 bytes.
    ASSERT_GT(file.size(), 54u);
    const uint32_t offset = LoadLittle<uint32_t>(&file[10]);
    ASSERT_EQ(LoadLittle<int32_t>(&file[18]), kSize.width);
    // A positive height also means that the bottom row is stored first, which the copying loop
    // relies on; a file stored top row first would hold -7.
    ASSERT_EQ(LoadLittle<int32_t>(&file[22]), kSize.height);
    ASSERT_EQ(LoadLittle<uint16_t>(&file[28]), c.depth);
    // The rows are copied byte for byte, which works only for uncompressed pixels.
    ASSERT_EQ(LoadLittle<uint32_t>(&file[30]), 0u) << "compressed";
    const uint32_t used = LoadLittle<uint32_t>(&file[46]);
    // The colour table follows the 14-byte file header and the information header, whose own size
    // is stored at its start.
    const size_t tableStart = 14 + LoadLittle<uint32_t>(&file[14]);
    // A count of zero stands for a full table, for example 16 entries at 4 bits.
    std::vector<Pixel> entries(used != 0 ? used : 1u << c.depth);
    for (size_t i = 0; i < entries.size(); ++i) {
      const uint8_t* entry = &file[tableStart + 4 * i];
      // A table entry is four bytes: blue, green, red and one unused.
      entries[i] = Pixel::FromRgb(entry[2], entry[1], entry[0]);
    }
    const PixelFormat format(c.code, std::make_shared<Palette>(entries));
    // Bits rounded up to whole 32-bit words: 13 pixels take 4 bytes at 1 bit, 8 at 4 bits (52
    // bits) and 16 at 8 bits (104 bits).
    const size_t stride = (size_t(kSize.width) * c.depth + 31) / 32 * 4;
    ASSERT_GE(file.size(), offset + stride * kSize.height);
    Bitmap bitmap(kSize, format);
    for (int y = 0; y < kSize.height; ++y) {
      // A bitmap keeps a byte a pixel, whatever the depth: the packed row fills the front.
      std::vector<uint8_t> row(size_t(kSize.width), 0);
      const uint8_t* stored = &file[offset + stride * size_t(kSize.height - 1 - y)];
      // At 1 and 4 bits the stored row is shorter than the 13-byte buffer and the rest stays zero.
      // At 8 bits it is 16 bytes long, and the minimum cuts off its 3 bytes of padding.
      std::copy(stored, stored + std::min(stride, row.size()), row.begin());
      bitmap.WriteRow(y, row, format);
    }

    ResetStandIns();
    ASSERT_EQ(Save(bitmap, Type::Bmp, Rgb32), ImageStatus::Done);
    EXPECT_EQ(SentBytes(), reference);
  }
}

/// A bitmap file of 16-bit words with the channel masks of `code`, bottom row first. `words`
/// holds the rows top row first, two bytes a pixel.
std::vector<uint8_t> SixteenBitFile(PixelCode code, std::span<const uint8_t> words) {
  using Masks = std::array<uint32_t, 3>;
  // `Rgb555` and `Argb1555` share the last set of masks: the top bit lies in no mask, so alpha has
  // no influence on the reference colours.
  const Masks masks = code == Rgb565     ? Masks{0xF800, 0x07E0, 0x001F}
                      : code == Argb4444 ? Masks{0x0F00, 0x00F0, 0x000F}
                                         : Masks{0x7C00, 0x03E0, 0x001F};
  const size_t rowBytes = 2 * size_t(kSize.width);
  // 26 bytes a row become 28. The file starts out zeroed, so the padding and the header fields not
  // set below stay zero.
  const size_t stride = (rowBytes + 3) / 4 * 4;
  // File header, information header and three 4-byte masks: the pixels start at byte 66, right
  // behind the masks written at 54.
  const uint32_t offset = 14 + 40 + 12;
  std::vector<uint8_t> file(offset + stride * kSize.height);
  file[0] = 'B';
  file[1] = 'M';
  StoreLittle<uint32_t>(&file[2], uint32_t(file.size()));
  StoreLittle<uint32_t>(&file[10], offset);
  StoreLittle<uint32_t>(&file[14], 40);
  StoreLittle<int32_t>(&file[18], kSize.width);
  StoreLittle<int32_t>(&file[22], kSize.height);
  StoreLittle<uint16_t>(&file[26], 1);
  StoreLittle<uint16_t>(&file[28], 16);
  StoreLittle<uint32_t>(&file[30], 3);  // Bit fields.
  for (int i = 0; i < 3; ++i) StoreLittle<uint32_t>(&file[54 + 4 * i], masks[i]);
  for (int y = 0; y < kSize.height; ++y) {
    // Only the first 182 bytes of `words` are read; the caller passes 273, and the rest is
    // ignored.
    const auto row = words.subspan(rowBytes * y, rowBytes);
    std::ranges::copy(row, file.begin() + offset + stride * (kSize.height - 1 - y));
  }
  return file;
}

// The same random bytes serve as pixels of each format. The three branches get the expected
// colours in different ways, but all leave them in "reference", which is read at the end.
TEST_F(ExportOracleTest, SixteenAndTwentyFourBitSourcesSendTheirColoursWidened) {
  for (const PixelCode source : {Rgb555, Argb1555, Rgb565, Argb4444, Rgb24}) {
    SCOPED_TRACE(int(source));
    // Random bytes are random words too; ImageMagick reads the same words from a bitmap file.
    const std::vector<uint8_t> bytes = MakeSource(Argb32);
    if (source == Argb4444) {
      // Its reader of bitmap files does not widen 4-bit fields, but its raw reader does: the red,
      // green and blue nibbles of every pixel go to it as one row of 4-bit grey levels.
      std::vector<uint8_t> nibbles;
      // Stops after 91 words, since the source has three bytes a pixel and only two are used.
      for (size_t i = 0; i + 1 < 2 * kPixels; i += 2) {
        const int word = LoadLittle<uint16_t>(&bytes[i]);
        // The word 0xA5C3 gives 0x5C here and 0x30 next: red 5, green C, blue 3 and a zero nibble.
        // The alpha nibble A is dropped.
        nibbles.push_back(uint8_t((word >> 8 & 15) << 4 | (word >> 4 & 15)));
        nibbles.push_back(uint8_t((word & 15) << 4));
      }
      rig_.folder.Write("nibbles", nibbles);
      // 364 levels in a single row, so no padding can fall between the rows of the picture.
      Run("convert -size " + std::to_string(4 * kPixels) +
          "x1 -depth 4 gray:nibbles -depth 8 gray:levels");
      std::vector<uint8_t> levels = rig_.folder.Read("levels");
      // Each pixel gave four nibbles, the last of them padding.
      std::vector<uint8_t> reference;
      // The word 0xA5C3 comes back as 0x55, 0xCC, 0x33 and 0x00, of which the first three are
      // kept.
      for (size_t i = 0; i + 3 < levels.size(); i += 4) {
        reference.insert(reference.end(), levels.begin() + i, levels.begin() + i + 3);
      }
      rig_.folder.Write("reference", reference);
    } else if (source != Rgb24) {
      rig_.folder.Write("source.bmp", SixteenBitFile(source, bytes));
      Run("convert source.bmp -depth 8 rgb:reference");
    } else {
      // A 24-bit pixel keeps its blue byte first, so the raw bytes are read as bgr.
      Run("convert -size " + Geometry() + " -depth 8 bgr:source -depth 8 rgb:reference");
    }
    const PixelFormat format(source);
    const size_t rowBytes = format.RowBytes(kSize.width);
    Bitmap bitmap(kSize, format);
    for (int y = 0; y < kSize.height; ++y) {
      // The rows are packed without padding, as the references assume: 26 bytes each for words and
      // 39 for 24-bit pixels, which uses up all 273 bytes.
      bitmap.WriteRow(y, RowView(bytes).subspan(rowBytes * y, rowBytes), format);
    }
    ResetStandIns();
    ASSERT_EQ(Save(bitmap, Type::Bmp, Rgb32), ImageStatus::Done);
    EXPECT_EQ(SentBytes(), rig_.folder.Read("reference"));
  }
}

// Both cases fail before any row is sent. In the first the setup is still destroyed, as the last
// recorded call.
TEST_F(ExportOracleTest, SourceRowsThatCannotBeConvertedFailTheExport) {
  // Raw bytes are no colours.
  Bitmap bitmap(kSize, PixelFormat(Raw8));
  ResetStandIns();
  EXPECT_EQ(Save(bitmap, Type::Bmp, Rgb32), ImageStatus::ReadFailure);
  EXPECT_TRUE(StandIns().rows.empty());
  EXPECT_EQ(StandIns().calls.back(), "DestroySetup");
  EXPECT_EQ(rig_.host.questions.back(), HostQuestionCode::FilterFailed);

  // Nor is a surface narrower than the picture it is written as: its rows would end in bytes that
  // no pixel filled.
  Bitmap narrow(kSize, PixelFormat(Argb32));
  FilterImageFile file(rig_.folder.PathOf("out.pic"), Type::Bmp);
  ResetStandIns();
  // `Save` has no way to state a size, so the file is driven directly here: it is created 17
  // pixels wide and then given a surface of 13.
  const ImageFileInfo info{.size = {kSize.width + 4, kSize.height},
                           .format = FilePixelFormat(Rgb32)};
  ASSERT_EQ(file.CreateForWrite(info, SaveFlags{}, ImageFile::kDefaultDotsPerInch),
            ImageStatus::Done);
  EXPECT_EQ(file.ExportSurface(narrow, PixelFormat(Argb32)), ImageStatus::ReadFailure);
  EXPECT_TRUE(StandIns().rows.empty());
}

TEST_F(ExportOracleTest, GreyClassSendsEachLevelThreeTimes) {
  const std::unique_ptr<Bitmap> bitmap = MakeBitmap(Grey8, MakeSource(Grey8));
  ASSERT_EQ(Save(*bitmap, Type::Jpeg, Grey8), ImageStatus::Done);
  EXPECT_EQ(SentBytes(), Reference(Grey8, "rgb"));
  // Unlike the 24-bit export in the call order test, which calls BackgroundColour, the grey class
  // sends no background.
  EXPECT_TRUE(StandIns().backgrounds.empty());
}

TEST_F(ExportOracleTest, GreyClassTakesTheLevelsOfColourSources) {
  // The picture library's grey: 76, 150 and 28 parts in 256 of red, green and blue, each part
  // rounded down on its own.
  const std::string grey =
      "convert -size " + Geometry() +
      " -depth 8 rgb:source -fx '(floor(76*r*255/256+1e-6)+floor(150*g*255/256+1e-6)+"
      "floor(28*b*255/256+1e-6))/255' -depth 8 gray:levels";
  const std::vector<uint8_t> colours = MakeSource(Argb32);
  // Needs the "source" that `MakeSource` has just written. White shows the separate rounding: 75 +
  // 149 + 27 = 251, where rounding the sum once would give 253. The 1e-6 keeps a product that
  // should be whole from being rounded down to the number below.
  Run(grey);
  std::vector<uint8_t> reference;
  for (const uint8_t level : rig_.folder.Read("levels"))
    reference.insert(reference.end(), 3, level);

  // The same colours as 32-bit pixels and through a palette.
  std::vector<Pixel> entries;
  std::vector<uint8_t> indices;
  for (size_t i = 0; i < colours.size(); i += 3) {
    entries.push_back(Pixel::FromRgb(colours[i], colours[i + 1], colours[i + 2]));
    // Pixel n simply gets entry n, from 0 to 90, and repeated colours keep entries of their own.
    indices.push_back(static_cast<uint8_t>(indices.size()));
  }
  // With more than 256 pixels the one-byte indices would wrap around and name wrong entries.
  ASSERT_LE(entries.size(), 256u);
  const PixelFormat indexed(Indexed8, std::make_shared<Palette>(entries));
  Bitmap palette(kSize, indexed);
  for (int y = 0; y < kSize.height; ++y) {
    palette.WriteRow(y, RowView(indices).subspan(size_t(y) * kSize.width, size_t(kSize.width)),
                     indexed);
  }
  const std::unique_ptr<Bitmap> direct = MakeBitmap(Argb32, colours);
  for (Bitmap* bitmap : {direct.get(), &palette}) {
    SCOPED_TRACE(int(bitmap->GetPixelFormat().Code()));
    ResetStandIns();
    ASSERT_EQ(Save(*bitmap, Type::Jpeg, Grey8), ImageStatus::Done);
    EXPECT_EQ(SentBytes(), reference);
  }
}

// The indices are checked by the colours they lead to, so the export may choose any index whose
// slot in the sent table holds the right colour.
TEST_F(ExportOracleTest, IndexedClassSendsIndicesAndThePalette) {
  Run("convert -size " + Geometry() +
      " xc: -seed 16 +noise Random +dither -colors 50 -depth 8 "
      "rgb:source");
  // The picture in 50 colours, as ImageMagick chose them, and its raw RGB.
  const std::vector<uint8_t> colours = rig_.folder.Read("source");
  std::vector<Pixel> entries;
  std::vector<uint8_t> indices;
  for (size_t i = 0; i < colours.size(); i += 3) {
    const Pixel colour = Pixel::FromRgb(colours[i], colours[i + 1], colours[i + 2]);
    auto it = std::ranges::find(entries, colour);
    // `insert` returns the place of the new entry, so `it` stays valid even when the vector moves.
    // Colours are numbered as they first appear: A, B, A gives 0, 1, 0.
    if (it == entries.end()) it = entries.insert(entries.end(), colour);
    indices.push_back(static_cast<uint8_t>(it - entries.begin()));
  }
  const auto palette = std::make_shared<Palette>(entries);
  const PixelFormat indexed(Indexed8, palette);

  // The picture as indices, and as 32-bit pixels of the palette's colours, which the picture
  // library maps back to their entries.
  Bitmap fromIndices(kSize, indexed);
  Bitmap from32(kSize, PixelFormat(Argb32));
  for (int y = 0; y < kSize.height; ++y) {
    const size_t first = size_t(y) * kSize.width;
    fromIndices.WriteRow(y, RowView(indices).subspan(first, size_t(kSize.width)), indexed);
    std::vector<Pixel> row(kSize.width);
    for (int x = 0; x < kSize.width; ++x) {
      const uint8_t* c = &colours[3 * (first + x)];
      row[x] = Pixel::FromRgb(c[0], c[1], c[2]);
    }
    from32.WriteRow(y, AsRowView(row), Argb32);
  }

  for (Bitmap* bitmap : {&fromIndices, &from32}) {
    SCOPED_TRACE(int(bitmap->GetPixelFormat().Code()));
    ResetStandIns();
    // The saved format carries the same palette object, so the 32-bit source has entries to be
    // mapped to.
    ASSERT_EQ(Save(*bitmap, Type::Gif, FilePixelFormat(Indexed8, palette)), ImageStatus::Done);
    const std::vector<uint8_t> sent = SentBytes();
    EXPECT_EQ(StandIns().rows.front().colourMode, -8);
    // The table is sent with all 256 slots, although the picture has at most 50 colours.
    ASSERT_EQ(StandIns().colourTable.size(), 256u);
    std::vector<uint8_t> looked;
    for (uint8_t index : sent) {
      const ColourSlots slot = StandIns().colourTable[index];
      looked.insert(looked.end(), {uint8_t(slot.red), uint8_t(slot.green), uint8_t(slot.blue)});
    }
    EXPECT_EQ(looked, Reference(Argb32, "rgb"));
  }
}

// The list is compared whole, so an added, missing or moved call fails the test. InquireError has
// to follow OpenDevice, BeginPicture and BeginPictureBody, and the closing calls undo the opening
// ones, with the setup destroyed last.
TEST_F(ExportOracleTest, OneExportCallsTheFilterAndTheSessionInOrder) {
  const std::unique_ptr<Bitmap> bitmap = MakeBitmap(Argb32, MakeSource(Argb32));
  ResetStandIns();
  ASSERT_EQ(Save(*bitmap, Type::Bmp, Rgb32), ImageStatus::Done);

  std::vector<std::string> expected = {"CreateSetup",       "IMSGetFilterVersion",
                                       "EscapeSetup",       "C_OpenCGI",
                                       "C_GetGDSFAddr",     "SetPaths",
                                       "Initialise",        "OpenDevice",
                                       "InquireError",      "BeginPicture",
                                       "InquireError",      "VdcType",
                                       "IntegerPrecision",  "IndexPrecision",
                                       "ColourPrecision",   "ColourIndexPrecision",
                                       "ColourValueExtent", "ScaleMode",
                                       "VdcExtent",         "DeviceViewport",
                                       "BeginPictureBody",  "InquireError",
                                       "BeginSymbol",       "BackgroundColour",
                                       "BeginCellArray"};
  // One call for each of the 7 rows.
  expected.insert(expected.end(), kSize.height, "CellArrayRow");
  expected.insert(expected.end(), {"EndCellArray", "EndSymbol", "EndPicture", "CloseDevice",
                                   "Terminate", "CloseSession", "DestroySetup"});
  EXPECT_EQ(StandIns().calls, expected);
  // The bitmap mode of the 24-bit class, the picture's extent and 72 dots per inch.
  ASSERT_EQ(StandIns().escapes.size(), 1u);
  EXPECT_EQ(StandIns().escapes[0].first, 9);
  EXPECT_EQ(StandIns().escapes[0].second, (std::vector<uint8_t>{146, 0, 0, 0}));
  // The extent names the last row and column, 6 and 12, not the height and width.
  EXPECT_EQ(StandIns().extent.y1.value, kSize.height - 1);
  EXPECT_EQ(StandIns().extent.x2.value, kSize.width - 1);
  // Millimetres a pixel: an inch of 25.4 mm over 72 dots, about 0.353.
  EXPECT_DOUBLE_EQ(StandIns().scale, 25.4 / 72);
  // The raster entry takes the place of the plain one.
  EXPECT_NE(StandIns().driverSeen.pictureEntry, nullptr);
}

}  // namespace
}  // namespace loomcast
