// What an export tells its filter besides the rows: the ini entries, the escapes and the options
// of the file's type.

#include <gtest/gtest.h>

#include "engine/image/bitmap.h"
#include "filters/exp_file/export_file.h"
#include "filters/options_store.h"
#include "tests/support/filters/filter_rig.h"

namespace loomcast {
namespace {

using Type = ImageFileTypeCode;
using enum PixelCode;

// Tests name just the options they change, as in {.interlace = true, .quality = 0}. Designated
// initialisers must follow the order of declaration, so reordering these members breaks such
// calls.
struct Settings {
  bool compress = true;
  bool interlace = false;
  bool transparent = false;
  int quality = 100;
};

/// A file of `type` with the options set as a host sets them, before saving.
class OptionFile : public FilterImageFile {
 public:
  OptionFile(std::string_view name, Type type, const Settings& settings)
      : FilterImageFile(name, type) {
    SetCompression(settings.compress);
    SetInterlace(settings.interlace);
    // The colour is set even when transparency is off, since the background test expects its blue,
    // 9, from such a file. Three different channel values make a swapped order show up.
    SetTransparency(settings.transparent, Pixel::FromRgb(7, 8, 9));
    SetQuality(settings.quality);
  }
};

class ExportOptionsTest : public testing::Test {
 protected:
  // Resetting first means that the checks after a call see this run alone, even when a test
  // exports several times. The bitmap is Argb32 whatever is saved, so only the type, the saved
  // format and the options vary. The ASSERT leaves just this helper on failure; the calling test
  // goes on.
  void Export(Type type, PixelCode saved, const Settings& options = {}, PixelSize size = {4, 2}) {
    ResetStandIns();
    Bitmap bitmap(size, Argb32);
    bitmap.SetSourceFile(std::make_unique<OptionFile>("C:\\OUT.PIC", type, options));
    ASSERT_EQ(bitmap.SaveToSourceFile(saved), ImageStatus::Done);
  }

  // An empty optional equals no string, so a missing entry fails the comparison instead of passing
  // as an empty value.
  std::optional<std::string> Entry(std::string_view ini, std::string_view key) const {
    return ReadFilterOption(rig_.Folder() + std::string(ini), kStandardOptions, key);
  }

  // Order and repeats are kept, so comparing the list also checks the sequence in which the
  // escapes were recorded.
  static std::vector<int32_t> EscapeCodes() {
    std::vector<int32_t> codes;
    for (const auto& [code, data] : StandIns().escapes) codes.push_back(code);
    return codes;
  }

  FilterRig rig_;
};

TEST_F(ExportOptionsTest, IniEntriesFollowTheClassTheTypeAndTheOptions) {
  Export(Type::Jpeg, Rgb32);
  EXPECT_EQ(Entry("ebjpg2.ini", "Color Format"), "212");
  EXPECT_EQ(Entry("ebjpg2.ini", "Quality"), "100");
  EXPECT_EQ(Entry("ebjpg2.ini", "Operation"), "245");
  // A quality of 0 must still be written as "0", not dropped as if unset, and interlacing alone
  // moves the operation from 245 to 246.
  Export(Type::Jpeg, Rgb32, {.interlace = true, .quality = 0});
  EXPECT_EQ(Entry("ebjpg2.ini", "Quality"), "0");
  EXPECT_EQ(Entry("ebjpg2.ini", "Operation"), "246");

  Export(Type::Tga, Argb32, {.compress = false});
  EXPECT_EQ(Entry("ebtga2.ini", "Bitmap Mode"), "214");
  EXPECT_EQ(Entry("ebtga2.ini", "Compression Mode"), "0");
  Export(Type::Tga, Argb1555);
  EXPECT_EQ(Entry("ebtga2.ini", "Bitmap Mode"), "213");
  EXPECT_EQ(Entry("ebtga2.ini", "Compression Mode"), "228");
  Export(Type::Tiff, Grey8);
  EXPECT_EQ(Entry("ebtif2.ini", "Compression Mode"), "225");
  // BMP files are never compressed.
  Export(Type::Bmp, Rgb32);
  // Compression is on in the default settings, so 224 has to come from the type.
  EXPECT_EQ(Entry("ebbmp2.ini", "Compression Mode"), "224");
  // The classes write nothing for GIF and PNG.
  Export(Type::Gif, Rgb32);
  EXPECT_TRUE(rig_.folder.Read("ebgif2.ini").empty());
}

TEST_F(ExportOptionsTest, EscapesFollowTheClassAndTheType) {
  // The bitmap mode is compared only when escape 9 was recorded, so cases without a 9 leave it at
  // 0.
  struct Case {
    Type type;
    PixelCode saved;
    Settings options;
    std::vector<int32_t> escapes;
    int32_t bitmapMode = 0;
  };
  // The order belongs to the expectation: with transparency on, the Rgb32 PNG gives 65, 63, 9, the
  // Grey8 GIF 9, 65, 63.
  const Case cases[] = {
      {Type::Tga, Argb32, {}, {65}},
      {Type::Bmp, Argb32, {}, {9, 65}, 146},
      {Type::Jpeg, Rgb32, {}, {}},
      {Type::Png, Rgb32, {.transparent = true}, {65, 63, 9}, 146},
      {Type::Jpeg, Grey8, {}, {9}, 147},
      {Type::Gif, Grey8, {.transparent = true}, {9, 65, 63}, 146},
      {Type::Gif, Indexed8, {}, {9, 63}, 145},
      {Type::Bmp, Argb1555, {.transparent = true}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.type) << " " << int(c.saved));
    Export(c.type, c.saved, c.options);
    // The loop below looks only at escapes that arrived; this comparison is what catches a missing
    // one.
    EXPECT_EQ(EscapeCodes(), c.escapes);
    for (const auto& [code, data] : StandIns().escapes) {
      if (code == 9) {
        // The mode is read low byte first, the shift binding tighter than the or: bytes 146 and 0
        // give 146.
        EXPECT_EQ(data[0] | data[1] << 8, c.bitmapMode);
      }
      // On, then red, green and blue of the transparent colour, which only GIF and PNG pass on.
      const bool coloured = c.type == Type::Png || c.type == Type::Gif;
      if (code == 65) {
        // For PNG and GIF the eight bytes are 1, 0, 0, 0, 7, 8, 9, 0; for TGA and BMP all after
        // the first are 0.
        EXPECT_EQ(data,
                  (std::vector<uint8_t>{1, 0, 0, 0, uint8_t(coloured ? 7 : 0),
                                        uint8_t(coloured ? 8 : 0), uint8_t(coloured ? 9 : 0), 0}));
      }
    }
  }
}

TEST_F(ExportOptionsTest, TransparencyAndBackgroundDependOnTheClass) {
  // The 32-bit class always says it is transparent.
  Export(Type::Bmp, Argb32);
  EXPECT_EQ(StandIns().cellArrayTransparency, 1);
  Export(Type::Png, Rgb32);
  EXPECT_EQ(StandIns().cellArrayTransparency, 0);
  ASSERT_EQ(StandIns().backgrounds.size(), 1u);
  EXPECT_EQ(StandIns().backgrounds[0].blue, 9);
  Export(Type::Png, Rgb32, {.transparent = true});
  EXPECT_EQ(StandIns().cellArrayTransparency, 1);
  // The indexed class takes its background from the palette, the grey class sends none.
  Export(Type::Gif, Indexed8, {.transparent = true});
  ASSERT_EQ(StandIns().backgrounds.size(), 1u);
  // No palette is set on the bitmap, so the last entry of the default one is expected, not the 7,
  // 8, 9 of the options.
  const Pixel last = DefaultPalette()[255];
  EXPECT_EQ(StandIns().backgrounds[0].red, last.red);
  Export(Type::Gif, Grey8);
  EXPECT_TRUE(StandIns().backgrounds.empty());
}

TEST_F(ExportOptionsTest, APictureOneRowHighSendsOneRow) {
  Export(Type::Bmp, Rgb32, {}, {1, 1});
  ASSERT_EQ(StandIns().rows.size(), 1u);
  const BitmapCorners& corners = StandIns().rows[0].corners;
  EXPECT_EQ(corners.px.value, 0);
  EXPECT_EQ(corners.py.value, 0);
  EXPECT_EQ(corners.qx.value, 0);
  // With a single row every other coordinate is 0; a 1 here keeps the corners P and Q apart.
  EXPECT_EQ(corners.qy.value, 1);
  EXPECT_EQ(corners.rx.value, 0);
  EXPECT_EQ(corners.ry.value, 0);
}

TEST_F(ExportOptionsTest, OptionsReachTheDelegateInTheOrderOfTheType) {
  // Interlacing changes the row order of the file, except for JPEG.
  OptionFile gif("C:\\A.GIF", Type::Gif, {.interlace = true});
  EXPECT_TRUE(gif.GetImageFileMode().Has(TransferFlag::Interlaced));
  gif.StoreInterlaceFlag(false);
  // The flag stored as false after the option was set to true must leave the file's mode
  // interlaced.
  EXPECT_TRUE(gif.GetImageFileMode().Has(TransferFlag::Interlaced));
  EXPECT_TRUE(gif.GetImageFileMode().Has(TransferFlag::WholeSurface));
}

}  // namespace
}  // namespace loomcast
