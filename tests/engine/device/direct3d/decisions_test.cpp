// What the Direct3D device decides, for displays and drivers that no test machine has.
#include <gmock/gmock.h>

#include <bit>

#include "engine/device/direct3d/full_screen.h"
#include "engine/device/direct3d/power_vr.h"
#include "engine/device/direct3d/texture_formats.h"
#include "tests/support/core/recording_host.h"

namespace loomcast {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Kind = RenderPlace::Kind;

// An alpha mask of zero means the format has no alpha; k555 and k1555, or kX888 and k8888, differ
// in nothing else.
constexpr SurfaceFormat Rgb(int bits, uint32_t red, uint32_t green, uint32_t blue,
                            uint32_t alpha = 0) {
  return {SurfaceFormat::Kind::Rgb, bits, red, green, blue, alpha};
}
constexpr SurfaceFormat kIndexed{SurfaceFormat::Kind::Indexed8, 8};
constexpr SurfaceFormat k555 = Rgb(16, 0x7C00, 0x3E0, 0x1F);
constexpr SurfaceFormat k1555 = Rgb(16, 0x7C00, 0x3E0, 0x1F, 0x8000);
constexpr SurfaceFormat k565 = Rgb(16, 0xF800, 0x7E0, 0x1F);
constexpr SurfaceFormat k4444 = Rgb(16, 0xF00, 0xF0, 0xF, 0xF000);
constexpr SurfaceFormat k888 = Rgb(24, 0xFF0000, 0xFF00, 0xFF);
constexpr SurfaceFormat kX888 = Rgb(32, 0xFF0000, 0xFF00, 0xFF);
constexpr SurfaceFormat k8888 = Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);

// The three drivers differ in what the choice looks at: this one has neither hardware nor the RGB
// colour model, but it can draw at 8, 16 and 32 bits.
const D3DDriverRecord kRamp{.name = "ramp",
                            .renderDepths = {Depth::Bits8, Depth::Bits16, Depth::Bits32},
                            .zBufferDepths = Depth::Bits16,
                            .perspectiveTextures = true};
const D3DDriverRecord kSoftware{.name = "software",
                                .rgbColourModel = true,
                                .renderDepths = kRamp.renderDepths,
                                .zBufferDepths = Depth::Bits16,
                                .perspectiveTextures = true};
// Draws at 16 bits only. Many cases below rest on this, since the card cannot serve a 32-bit
// desktop in a window.
const D3DDriverRecord kCard{.name = "card",
                            .hardware = true,
                            .rgbColourModel = true,
                            .renderDepths = Depth::Bits16,
                            .zBufferDepths = {Depth::Bits8, Depth::Bits16},
                            .perspectiveTextures = true};

// Describes a display with twelve modes, four 4:3 sizes at each of three depths. The pitch is in
// bytes, so 800 pixels at 32 bits give 3200.
DisplayInfo MakeDisplay(PixelSize size, const SurfaceFormat& format,
                        std::vector<D3DDriverRecord> drivers = {kRamp, kSoftware, kCard}) {
  std::vector<DisplayModeRecord> modes;
  for (const int bits : {8, 16, 32}) {
    for (const int width : {512, 640, 800, 1024}) modes.push_back({{width, width * 3 / 4}, bits});
  }
  return {.size = size,
          .pitch = size.width * format.bitsPerPixel / 8,
          .format = format,
          .modes = {modes, false},
          .drivers = std::move(drivers)};
}

TEST(Direct3DModes, AreFilteredSortedAndLimited) {
  using Mode = DisplayModeRecord;
  // 1280 x 960 is too wide and 1024 x 800 too high, so both are dropped. The rest are sorted by
  // depth, deepest first, and within a depth from large to small.
  const Mode offered[] = {{{640, 400}, 16}, {{1280, 960}, 32}, {{640, 480}, 16}, {{800, 600}, 16},
                          {{640, 480}, 32}, {{1024, 768}, 8},  {{1024, 800}, 8}};
  const DisplayModeTable table(offered, false);
  EXPECT_THAT(table.Modes(),
              ElementsAre(offered[4], offered[3], offered[2], offered[0], offered[5]));
  // With the flag set, the 640 x 400 mode goes too.
  EXPECT_THAT(DisplayModeTable(offered, true).Modes(),
              ElementsAre(offered[4], offered[3], offered[2], offered[5]));
  // Equal modes are not merged; the table simply stops at 50 entries.
  EXPECT_EQ(DisplayModeTable(std::vector(60, kStandardMode), false).Modes().size(), 50u);

  // The standard mode wins although a 32-bit mode stands before it in the table. When 16 bits are
  // not allowed, 640 x 480 at 32 bits takes its place.
  EXPECT_EQ(table.FindCompatibleMode({Depth::Bits16, Depth::Bits32}), kStandardMode);
  EXPECT_EQ(table.FindCompatibleMode({Depth::Bits8, Depth::Bits32}), offered[4]);
  EXPECT_EQ(table.FindCompatibleMode(Depth::Bits24), std::nullopt);
  // Looks for a narrower mode of the same depth, so the step down from 800 x 600 does not end at
  // the 32-bit 640 x 480.
  EXPECT_EQ(table.NextSmallerMode(offered[3]), kStandardMode);
  EXPECT_EQ(table.NextSmallerMode(kStandardMode), std::nullopt) << "640 x 400 is no narrower";
}

TEST(Direct3DDrivers, CapableHardwareBeatsRgbBeatsTheFirst) {
  // Two cards that each lack one ability: the first has no z-buffer, the second no perspective
  // textures.
  D3DDriverRecord flat = kCard, affine = kCard;
  flat.name = "flat";
  flat.zBufferDepths = {};
  affine.perspectiveTextures = false;
  const auto pick = [](std::vector<D3DDriverRecord> drivers, int bits) {
    // No match comes back as null, which is turned into a name so that all cases compare as text.
    const D3DDriverRecord* driver = PickDriver(drivers, DepthToDDBD(bits));
    return std::string(driver ? driver->name.View() : "none");
  };
  EXPECT_EQ(pick({kRamp, kSoftware, kCard}, 16), "card");
  EXPECT_EQ(pick({kCard, kRamp, kSoftware}, 16), "card");
  // The card cannot draw at 32 bits, so the RGB driver is taken, and the ramp driver listed after
  // it does not replace it.
  EXPECT_EQ(pick({kRamp, kSoftware, kRamp, kCard}, 32), "software");
  D3DDriverRecord secondRgb = kSoftware;
  secondRgb.name = "second";
  // Between two equal RGB drivers the earlier one stays.
  EXPECT_EQ(pick({kSoftware, secondRgb}, 32), "software");
  // Neither card is taken, although both have the RGB colour model, so the first driver in the
  // list remains.
  EXPECT_EQ(pick({kRamp, flat, affine}, 16), "ramp");
  // At the head of the list such a card is the starting choice, and an RGB software driver after
  // it does not displace it.
  EXPECT_EQ(pick({flat, kSoftware}, 16), "flat");
  EXPECT_EQ(pick({kRamp, kSoftware, kCard}, 24), "none");
  EXPECT_EQ(pick({kRamp, kSoftware, kCard}, 15), "none");
}

TEST(Direct3DDrivers, ArePairedWithAPlaceToDraw) {
  const DisplayInfo desktop = MakeDisplay({800, 600}, kX888);
  // One display is not the primary, so nothing can be drawn in a window on it. The other has the
  // 16-bit card alone and no modes to switch to.
  DisplayInfo separate = desktop, bare = MakeDisplay({800, 600}, kX888, {kCard});
  separate.isPrimary = false;
  bare.modes = {};
  const RenderPlace window{Kind::Window}, standard{Kind::FullScreen, kStandardMode};
  const RenderPlace deep{Kind::FullScreen, {{640, 480}, 32}};

  // The desktop runs at 32 bits and the card draws at 16. A window therefore ends with the
  // software driver, while no wish at all leads to the card in the standard mode. A given driver
  // is kept, and the place gives way: asking for the card at 32 bits still yields the standard
  // mode.
  const struct {
    const DisplayInfo& display;
    RenderPlace wanted;
    // Null leaves the choice of driver to the function under test.
    const D3DDriverRecord* given;
    // Null marks a case in which no choice is possible and only the report counts.
    const char* driver;
    RenderPlace place;
    const char* report;
  } cases[] = {
      {desktop, window, nullptr, "software", window, "Could only find a s/w driver.\n"},
      {desktop, {}, nullptr, "card", standard, ""},
      {desktop, deep, nullptr, "software", deep, ""},
      {desktop, {}, &kRamp, "ramp", window, ""},
      {desktop, deep, &kCard, "card", standard, ""},
      {separate, {}, &kRamp, "ramp", standard, ""},
      {separate, window, nullptr, nullptr, {}, "DirectDraw device is not the primary.\n"},
      {bare, window, nullptr, nullptr, {}, "compatible with the current display depth.\n"},
      {bare, deep, nullptr, nullptr, {}, "the specified fullscreen mode.\n"},
      {bare, {}, nullptr, nullptr, {}, "depth or any supported fullscreen mode.\n"},
      {bare, window, &kCard, nullptr, {}, "The selected D3D device driver is not compatible"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(&each - cases);
    RecordingHost host;
    D3DErrorLog errors;
    const auto choice = ChooseDriverAndMode(each.display, each.wanted, errors, each.given);
    EXPECT_THAT(errors.LastText(), testing::HasSubstr(each.report));
    // Only the first case asks the host, as it is the one where a wanted window must make do with
    // software although the display has a hardware driver.
    EXPECT_EQ(host.questions.size(), &each == cases ? 1u : 0u);
    ASSERT_EQ(choice.has_value(), each.driver != nullptr);
    if (!choice) continue;
    EXPECT_EQ(choice->driver->name, each.driver);
    EXPECT_EQ(choice->place, each.place);
  }
}

TEST(Direct3DFullScreen, IsChosenWhenTheDesktopDoesNotSuitTheHardware) {
  // At 16 bits the card takes 6 bytes to a pixel.
  constexpr int kNeed800 = 800 * 600 * 6, kPlenty = 64 << 20, kStay = 0;
  // With 800 x 600 at 16 bits, 2,880,000 bytes are needed and the desktop itself holds 960,000.
  // Memory of 1,919,999 falls one byte short even with those added, so 640 x 480 is taken, which
  // needs 1,843,200. With 1000 bytes the sum is 961,000, too little even for 512 x 384, and the
  // desktop stays.
  const struct {
    PixelSize desktop;
    SurfaceFormat format;
    // The reserve is held back from the video memory: a reserve of 1 is enough to make an exact
    // fit fail.
    int videoMemory, reserve;
    bool probeFits;
    int width;
  } cases[] = {
      {{800, 600}, k565, kNeed800, 0, true, kStay},
      {{800, 600}, k565, kNeed800, 1, true, 800},  // The desktop's own memory makes up for it.
      {{800, 600}, k565, kNeed800 - 800 * 600 * 2 - 1, 0, true, 640},
      {{800, 600}, k565, 1000, 0, true, kStay},
      {{1024, 768}, k565, kPlenty, 0, true, kStay},
      {{1024, 768}, k565, kPlenty, 0, false, 800},
      {{1280, 1024}, k565, kPlenty, 0, true, 1024},
      {{800, 600}, kX888, kPlenty, 0, true, 800},
      {{800, 600}, kIndexed, kPlenty, 0, true, 800},
      {{800, 600}, kX888, 0, 0, true, kStay},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(&each - cases);
    const DisplayInfo display = MakeDisplay(each.desktop, each.format);
    const auto choice = ChooseFullScreenMode(
        display, *PickDriver(display.drivers, DepthToDDBD(each.format.bitsPerPixel)),
        each.videoMemory, each.reserve, [&](PixelSize size, const D3DDriverRecord&) {
          // A trial is expected at the largest size only; smaller modes are judged by the memory
          // figures alone.
          EXPECT_EQ(size, kLargestMode);
          return each.probeFits ? ProbeResult::Fits : ProbeResult::OutOfVideoMemory;
        });
    ASSERT_EQ(choice.has_value(), each.width != kStay);
    if (!choice) continue;
    EXPECT_EQ(choice->driver->name, "card");
    // The mode has 16 bits whatever the desktop uses, because the card draws at no other depth.
    EXPECT_EQ(choice->mode, (DisplayModeRecord{{each.width, each.width * 3 / 4}, 16}));
  }

  // Without a hardware driver there is nothing to switch for, and the answer comes before any
  // probe is needed.
  EXPECT_FALSE(
      ChooseFullScreenMode(MakeDisplay({800, 600}, kX888, {kSoftware}), kSoftware, kPlenty, 0, {}));

  // A failed probe at the largest size takes two columns off.
  DisplayInfo narrow = MakeDisplay(kLargestMode, k565);
  std::vector<DisplayModeRecord> modes(narrow.modes.Modes().begin(), narrow.modes.Modes().end());
  // A mode one column narrower than the largest. Two columns off make the limit 1022, so 1023 is
  // ruled out as well and 800 x 600 follows.
  modes.push_back({{kLargestMode.width - 1, kLargestMode.height}, 16});
  narrow.modes = {modes, false};
  const auto narrowChoice = ChooseFullScreenMode(
      narrow, kCard, kPlenty, 0,
      [](PixelSize, const D3DDriverRecord&) { return ProbeResult::OutOfVideoMemory; });
  ASSERT_TRUE(narrowChoice);
  EXPECT_EQ(narrowChoice->mode, (DisplayModeRecord{{800, 600}, 16}));

  // A 256-colour desktop looks only if some mode is deeper than 16 bits, and no hardware driver is
  // taken at 8 bits.
  DisplayInfo shallow = MakeDisplay({800, 600}, kIndexed);
  // Both modes are 16 bits deep, so none is deeper and the 256-colour desktop is left as it is.
  const DisplayModeRecord shallowModes[] = {{{800, 600}, 16}, {{640, 480}, 16}};
  shallow.modes = {shallowModes, false};
  EXPECT_FALSE(ChooseFullScreenMode(shallow, kSoftware, kPlenty, 0, {}));
  D3DDriverRecord indexedCard = kCard;
  // The card now draws at 8 bits only, which is not enough to make it a reason to leave the
  // desktop.
  indexedCard.renderDepths = Depth::Bits8;
  EXPECT_FALSE(ChooseFullScreenMode(MakeDisplay({800, 600}, k565, {kRamp, kSoftware, indexedCard}),
                                    kSoftware, kPlenty, 0, {}));
}

TEST(Direct3DTextureFormats, TheNearestWithinTheBudgetIsChosen) {
  using enum PixelCode;
  // The budget is in bits per pixel. It is not absolute: an Rgb32 picture with a budget of 8 gets
  // Rgb565 even though an indexed format is on offer, while an Argb32 picture gets Indexed8.
  // Formats with masks the table does not know, such as k4444, are passed over, and the last case
  // offers nothing else.
  const struct {
    std::vector<SurfaceFormat> offered;
    PixelCode picture;
    int budget;
    PixelCode chosen, smaller;
  } cases[] = {
      {{k555, k1555, k565, kX888, k8888, kIndexed}, Argb32, 32, Argb32, Argb1555},
      {{k565, k555, k8888, kX888}, Rgb32, 32, Rgb32, Rgb555},
      {{k888, k565}, Argb32, 32, Rgb24, None},
      {{k4444, k565, kIndexed, k8888}, Argb32, 16, Rgb565, None},
      {{k4444, k565, kIndexed}, Argb32, 8, Indexed8, None},
      {{kIndexed, k565, k555}, Rgb32, 8, Rgb565, None},
      {{kIndexed}, Rgb32, 32, Indexed8, None},
      {{k4444, Rgb(8, 0xC0, 0x38, 7), Rgb(16, 0xE0, 0x1C, 3, 0xFF00), {SurfaceFormat::Kind::Other}},
       Argb32,
       32,
       None,
       None},
  };
  const auto code = [](const TextureFormatRecord* format) { return format ? format->code : None; };
  for (const auto& each : cases) {
    SCOPED_TRACE(&each - cases);
    const TextureFormatTable table(each.offered);
    EXPECT_EQ(code(table.Choose(each.picture, each.budget)), each.chosen);
    // Starts from the format just chosen. None means there is no smaller one to fall back on, as
    // after Rgb24, even with a 16-bit format on offer.
    EXPECT_EQ(code(table.ChooseSmaller(each.chosen, each.budget)), each.smaller);
  }

  // Fills the table to its limit, so the better format behind it is not seen.
  std::vector<SurfaceFormat> many(TextureFormatTable::kMaxFormats, k555);
  many.push_back(k8888);
  EXPECT_EQ(code(TextureFormatTable(many).Choose(Argb32, 32)), Rgb555) << "past the table's end";

  // The first argument is shared out over the second. Five each allow 16 bits, and just under two
  // allow 8. Below one each the answer returns to 16, and with nothing to share among it is 32.
  EXPECT_EQ(TextureBitBudget(5000, 0), 32);
  EXPECT_EQ(TextureBitBudget(5000, 1000), 16);
  EXPECT_EQ(TextureBitBudget(1999, 1000), 8);
  EXPECT_EQ(TextureBitBudget(999, 1000), 16);
}

TEST(Direct3DTextureFormats, SizesKeepToTheDriversLimits) {
  // A limit of zero means none, so a height of 1024 passes while the width is cut to 512.
  D3DDriverRecord driver{.smallestTexture = {8, 4}, .largestTexture = {512, 0}};
  EXPECT_EQ(ApplyDeviceTextureLimits({1, 1}, driver, false), (PixelSize{8, 4}));
  EXPECT_EQ(ApplyDeviceTextureLimits({1024, 1024}, driver, false), (PixelSize{512, 1024}));
  // The last argument brings in further rules: 16 x 128 becomes 32 x 32 and 512 x 16 becomes 256 x
  // 256, yet 256 x 16 passes unchanged.
  EXPECT_EQ(ApplyDeviceTextureLimits({16, 128}, driver, true), (PixelSize{32, 32}));
  EXPECT_EQ(ApplyDeviceTextureLimits({512, 16}, driver, true), (PixelSize{256, 256}));
  EXPECT_EQ(ApplyDeviceTextureLimits({256, 16}, driver, true), (PixelSize{256, 16}));
  driver.squareTexturesOnly = true;
  // A square takes the shorter side, 64, not the longer.
  EXPECT_EQ(ApplyDeviceTextureLimits({256, 64}, driver, false), (PixelSize{64, 64}));
}

TEST(Direct3DSurfaceFormats, FillWordsAgreeWithTheEnginesConversions) {
  // Each channel is a multiple of 8, so five or six bits hold it without loss and both conversions
  // can be compared exactly.
  const Pixel colour[] = {Pixel::FromRgb(0xF8, 0x80, 0x18)};
  for (const SurfaceFormat& format : {k555, k565, k888, kX888}) {
    // Zeroed because a 16-bit format writes only two of the four bytes, and all four are compared.
    std::array<uint8_t, 4> stored{};
    ASSERT_TRUE(PixelFormat(DisplayPixelCode(format))
                    .StoreRow(stored, AsRowView(colour), PixelCode::Argb32, 1, 0));
    // The fill colour has 16 bits per channel, so 0xF8 is passed as 0xF800. In k565 the parts are
    // 31, 32 and 3, which make 0xFC03.
    EXPECT_EQ(FillWord({0xF800, 0x8000, 0x1800}, format), std::bit_cast<uint32_t>(stored));
  }
  EXPECT_EQ(FillWord({0xF800, 0x8000, 0x1800}, kIndexed), 0u);
}

TEST(Direct3DErrors, AreWordedCutAndNotRepeated) {
  RecordingHost host;
  D3DErrorLog errors;
  constexpr auto kGeneric = static_cast<DirectXResult>(0x80004005);
  EXPECT_FALSE(errors.Check(kGeneric, "CreateClipper failed.\n%s"));
  // A positive code counts as success and leaves the last error as it was, which the next lines
  // rely on.
  EXPECT_TRUE(errors.Check(1, "unused"));
  EXPECT_EQ(errors.LastText(), "CreateClipper failed.\nGeneric failure.\r\n");
  EXPECT_EQ(errors.LastCode(), kGeneric);
  EXPECT_EQ(D3DErrorText(-1), "Unrecognized error value.");
  // The text is cut at 255 characters: 250 from the message and five from the error text.
  EXPECT_EQ(FormatD3DError(std::string(250, 'x') + "%s", 0), std::string(250, 'x') + "No er");

  using enum HostQuestionCode;
  // The third report repeats the first and is dropped, although another question came between
  // them.
  for (const auto question : {LinkMaterialFailed, TextureSurfaceFailed, LinkMaterialFailed}) {
    errors.ReportOnce("", question);
  }
  errors.RearmReports();
  // Reported again after the rearming, which makes three questions in all.
  errors.ReportOnce("", LinkMaterialFailed);
  EXPECT_THAT(host.questions,
              ElementsAre(LinkMaterialFailed, TextureSurfaceFailed, LinkMaterialFailed));
}

// Answers the detection's questions from its fields and notes them in the order asked. Chip
// searches go into a list of their own, so the tests can tell how far a detection went.
struct StagedMachine : BoardProbe {
  bool FindPciDevice(int vendorId, int deviceId) override {
    searched.push_back(deviceId);
    return vendorId == 0x1033 && deviceId == chip;
  }
  bool IsPC98() override { return Ask("PC-98", false); }
  bool DetectMatroxM3D() override { return Ask("maker", true); }
  bool GetHALDLLVersion(PowerVRBoardInfo*) override { return Ask("library", hasLibrary); }
  bool TestPowerVRTexture(PowerVRBoardInfo*) override { return Ask("texture", texturesWork); }
  bool Ask(const char* question, bool answer) {
    asked.push_back(question);
    return answer;
  }

  // Zero matches none of the chips searched for, so a new machine has no board.
  int chip = 0;
  bool hasLibrary = false;
  bool texturesWork = true;
  std::vector<int> searched;
  std::vector<std::string> asked;
};

TEST(PowerVR, DetectionStopsAtTheFirstThingMissing) {
  StagedMachine machine;
  EXPECT_FALSE(DetectPowerVRBoard(machine));
  EXPECT_THAT(machine.searched, ElementsAre(0x61, 0x46, 0x2A, 0x1F));
  EXPECT_THAT(machine.asked, ElementsAre("PC-98")) << "once for all the chips";

  machine.chip = 0x46;
  // The notes pile up over several detections and are emptied before the next one is checked.
  machine.asked.clear();
  EXPECT_FALSE(DetectPowerVRBoard(machine));
  // The search ends at the missing library, so neither the maker nor the texture test is asked
  // about.
  EXPECT_THAT(machine.asked, ElementsAre("PC-98", "library"));

  machine.hasLibrary = true;
  // The machine would say yes to the maker question for either chip, yet chip 0x1F comes out as
  // generic, so that answer does not count for it.
  for (const auto& [chip, maker] : {std::pair{0x46, "Matrox"}, std::pair{0x1F, "Generic"}}) {
    machine.chip = chip;
    PowerVRBoardInfo info;
    EXPECT_TRUE(DetectPowerVRBoard(machine, &info));
    EXPECT_EQ(info.stage, PowerVRStage::TextureTestPassed);
    EXPECT_EQ(info.deviceId, chip);
    EXPECT_EQ(info.maker, maker);
  }

  machine.texturesWork = false;
  PowerVRBoardInfo info;
  EXPECT_FALSE(DetectPowerVRBoard(machine, &info));
  // The chip is still 0x1F from the loop. A failed texture test leaves the stage at the last step
  // that succeeded.
  EXPECT_EQ(info.stage, PowerVRStage::DriverFound);
}

}  // namespace
}  // namespace loomcast
