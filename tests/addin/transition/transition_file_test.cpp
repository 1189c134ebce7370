/*
 * Tests the reader of transition files on bytes that are built in memory, written to a temporary
 * folder and opened through the fixture. One file is laid out by hand; the others come from
 * `Encode`, with records appended or bytes spoilt. A file is a fixed header followed by records of
 * type, length and payload. `Open` accepts files with damaged records, and the damage shows later,
 * as reads that yield nothing or a default.
 */
#include "addin/transition/transition_file.h"

#include <gmock/gmock.h>

#include "tests/support/platform/temp_folder.h"
#include "tools/transition_writer/transition_writer.h"

namespace loomcast {
namespace {

using namespace transition_writer;
using enum TransitionRecordType;
using testing::ElementsAre;
using testing::Optional;

constexpr size_t kHeaderSize = 292;

class TransitionFileTest : public testing::Test {
 protected:
  bool Open(const Bytes& bytes) {
    return file_.Open(folder_.Write(FormatInteger(++count_) + ".vtd", bytes));
  }
  TransitionStyleInfo Assets() {
    TransitionStyleInfo style;
    file_.ReadStyleAssets(style);
    return style;
  }

  TempFolder folder_;
  TransitionFile file_;
  int count_ = 0;
};

// Laid out by hand, so that the writer and the reader cannot share a mistake.
TEST_F(TransitionFileTest, ReadsEveryFieldAtItsOffset) {
  // The header is at 0 and the records at 292, 384 and 556, each with 8 bytes of type and length
  // before its payload. The 0xEE filling exposes a field that is read from a wrong offset.
  Bytes bytes(kHeaderSize + (8 + 84) + (8 + 164) + (8 + 20), 0xEE);
  const auto text = [&](size_t offset, std::string value) {
    std::ranges::copy(value + '\0', &bytes[offset]);
  };
  const auto words = [&](size_t offset, std::initializer_list<uint32_t> values) {
    for (const uint32_t value : values) StoreLittle<uint32_t>(&bytes[(offset += 4) - 4], value);
  };
  words(4, {0x00330056});
  text(12, "Style");
  text(92, "Volume");
  text(172, "Sound");
  words(252, {0x801, 0xF2});
  words(292, {1, 84});
  text(300, "1,2,3");
  // This call runs across a record border: 5 is the background's flag word at 380, then 11 and 164
  // open the image slot's record at 384.
  words(380, {5, 11, 164});
  text(392, "Label");
  text(472, "Logo.bmp");
  // Again a flag word comes first, at 552, then the settings record at 556: type 2, length 20 and
  // five words, the last three being light masks (1 diffuse, 2 specular, 3 both).
  words(552, {1, 2, 20, 7, 0, 1, 2, 3});
  ASSERT_TRUE(Open(bytes));

  const TransitionFileHeader& header = file_.Header();
  EXPECT_EQ(header.styleName, "Style");
  EXPECT_EQ(header.volumeName, "Volume");
  EXPECT_EQ(header.defaultSound, "Sound");
  EXPECT_EQ(header.directions,
            DirectionMask(DirectionFlag::Left, DirectionFlag::TopRightAndBottomLeft));
  EXPECT_EQ(header.culling, CullingMode::All);

  const TransitionStyleInfo style = Assets();
  EXPECT_EQ(style.background.name, "1,2,3");
  EXPECT_TRUE(style.background.present);
  EXPECT_EQ(style.imageSlots[0].defaultFile, "");
  EXPECT_EQ(style.imageSlots[1].label, "Label");
  EXPECT_EQ(style.imageSlots[1].defaultFile, "Logo.bmp");

  const TransitionSettingsRecord settings = file_.ReadSettings().value();
  EXPECT_EQ(settings.diffuseSwitch, 7);
  EXPECT_EQ(settings.specularSwitch, 0);
  EXPECT_EQ(settings.pointLights, LightTerm::Diffuse);
  EXPECT_EQ(settings.spotLights, LightTerm::Specular);
  EXPECT_EQ(settings.distantLights, Flags(LightTerm::Diffuse, LightTerm::Specular));
}

TEST_F(TransitionFileTest, NeedsAWholeHeaderWithTheMagic) {
  Bytes bytes = Encode({});
  ASSERT_EQ(bytes.size(), kHeaderSize);
  EXPECT_TRUE(Open(bytes));
  EXPECT_FALSE(Open({bytes.begin(), bytes.end() - 1}));
  bytes[7] = 1;
  EXPECT_FALSE(Open(bytes));
  EXPECT_FALSE(file_.Open(folder_.PathOf("missing.vtd")));
}

TEST_F(TransitionFileTest, CutsTextsThatLackATerminator) {
  Bytes bytes = Encode({});
  // Runs over the texts at 12, 92 and 172 and the words behind them. Each text field has 80 bytes,
  // of which the reader keeps at most 79.
  std::fill(bytes.begin() + 12, bytes.end(), 'x');
  AppendRecord(bytes, Background, Bytes(BackgroundRecord::kSize, 'y'));
  AppendRecord(bytes, FirstImageSlot, Bytes(ImageSlotRecord::kSize, 'z'));
  ASSERT_TRUE(Open(bytes));
  EXPECT_EQ(file_.Header().defaultSound, std::string(79, 'x'));
  EXPECT_EQ(Assets().background.name, std::string(79, 'y'));
  EXPECT_EQ(Assets().imageSlots[0].defaultFile, std::string(79, 'z'));
  // An even flag word gives no label.
  EXPECT_EQ(Assets().imageSlots[0].label, "");
}

TEST_F(TransitionFileTest, TakesTheFirstRecordOfATypeAndSkipsTheUnknown) {
  Bytes bytes = Encode({});
  AppendRecord(bytes, TransitionRecordType{500}, Bytes(5000, 0xFF));
  // The first record decides even when its size is wrong: 24 bytes are not the 20 of a settings
  // record, and the good one after it is not tried.
  AppendRecord(bytes, Settings, Bytes(24));
  AppendRecord(bytes, Settings, Bytes(20));
  AppendRecord(bytes, Background, Bytes(83, 'x'));
  AppendRecord(bytes, FirstScript, {});
  AppendRecord(bytes, FirstScene + 2, Bytes{1, 2});
  AppendRecord(bytes, FirstScene + 2, Bytes{3});
  AppendRecord(bytes, FirstScene + 8, Bytes{4});
  ASSERT_TRUE(Open(bytes));

  EXPECT_THAT(file_.ReadTransitionRecord(FirstScene + 2), Optional(ElementsAre(1, 2)));
  EXPECT_FALSE(file_.ReadTransitionRecord(FirstScene));
  EXPECT_FALSE(file_.ReadTransitionRecord(FirstScript));
  EXPECT_FALSE(file_.ReadSettings());
  EXPECT_FALSE(Assets().background.present);
  // There are three scene records, but the two for `FirstScene + 2` count as one direction.
  EXPECT_EQ(file_.CountDirections(), 2);
}

TEST_F(TransitionFileTest, ALengthBeyondTheFileEndsIt) {
  Bytes bytes = Encode({});
  AppendRecord(bytes, FirstScene, Bytes{1});
  // The length sits 4 bytes into the 8-byte record header. One byte of payload follows, so even a
  // length of 2 overruns the file.
  const size_t lengthAt = bytes.size() + 4;
  AppendRecord(bytes, FirstScene + 1, Bytes{2});
  // Taken as signed, the last would lead back to its own record for ever.
  for (const uint32_t length : {2u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFF8u}) {
    StoreLittle<uint32_t>(&bytes[lengthAt], length);
    ASSERT_TRUE(Open(bytes));
    EXPECT_FALSE(file_.ReadTransitionRecord(FirstScene + 1));
    EXPECT_FALSE(file_.ReadTransitionRecord(FirstScript));
    EXPECT_EQ(file_.CountDirections(), 1);
    EXPECT_TRUE(file_.ReadTransitionRecord(FirstScene));
  }
  // So does half a record header.
  bytes.resize(lengthAt + 2);
  ASSERT_TRUE(Open(bytes));
  EXPECT_EQ(file_.CountDirections(), 1);
  EXPECT_TRUE(file_.ReadTransitionRecord(FirstScene));
}

TEST_F(TransitionFileTest, ABackgroundThatIsNotOfferedIsNoDefault) {
  ASSERT_TRUE(Open(Encode({.background = BackgroundRecord{"1,2,3", false},
                           .imageSlots = {std::nullopt, ImageSlotRecord{"Label", "Logo.bmp"}}})));
  EXPECT_EQ(Assets().background.name, "1,2,3");
  // The old values show that defaults replace what was there, with an empty text where the file
  // offers nothing.
  TagState tags{.background = "old", .images = {"old", "old", "old"}, .sound = "old"};
  file_.ReadDefaultAssets(tags);
  EXPECT_EQ(tags, (TagState{.images = {"", "Logo.bmp", ""}}));
}

}  // namespace
}  // namespace loomcast
