// The foreground picture, laid over a finished frame by its matte.
#include <gmock/gmock.h>

#include <algorithm>

#include "engine/image/bitmap.h"
#include "engine/image/image_registry.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/settings/render_settings.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/render/software_frame.h"
#include "tests/support/scene_file/scene_loading.h"

namespace loomcast {
namespace {

constexpr PixelSize kSize{8, 6};
constexpr Pixel kFrameColour = Pixel::FromRgb(200, 100, 40);

class Foreground : public DeviceTest {
 protected:
  Foreground() {
    SetViewportRect(Viewport::OfSize(kSize.width, kSize.height));
    UpdateProjection();
    RenderSettings().background = {.kind = BackgroundKind::Colour,
                                   .colour = {200 << 8, 100 << 8, 40 << 8, 0}};
  }

  /// A picture of one colour, so that every pixel of the frame meets the same one.
  static void Show(Pixel colour, Flags<ForegroundFlag> flags) {
    auto picture = std::make_unique<Bitmap>(PixelSize{2, 2}, PixelCode::Argb32);
    picture->Clear(colour);
    SetForegroundPicture(GetImageRegistry().RegisterImage(std::move(picture)));
    RenderSettings().foreground.flags = flags;
  }
};

/// Alpha aside.
Pixel ColourOf(Pixel pixel) { return Pixel::FromRgb(pixel.red, pixel.green, pixel.blue); }

/// The frame's channel under the picture's, `over` of which shows (0 to 255). `overFactor` is what
/// the picture's own channel is weighed by: 255 when its colours are premultiplied.
int Composed(int frame, int picture, int over, int overFactor) {
  return std::min((picture * overFactor + frame * (255 - over)) >> 8, 255);
}

TEST_F(Foreground, ALuminanceMatteShowsThePictureByItsBrightness) {
  constexpr int kGrey = 96;
  Show(Pixel::FromRgb(kGrey, kGrey, kGrey),
       {ForegroundFlag::Shown, ForegroundFlag::LuminanceMatte});
  const SoftwareFrame frame = RenderSoftwareFrame(kSize, RenderType::FullQuality);
  const int factor = kGrey * 255 >> 8;
  const Pixel expected = Pixel::FromRgb(Composed(kFrameColour.red, kGrey, kGrey, factor),
                                        Composed(kFrameColour.green, kGrey, kGrey, factor),
                                        Composed(kFrameColour.blue, kGrey, kGrey, factor));
  // A grey's luminance may come out a step below it.
  for (const Pixel pixel : frame.picture.pixels) {
    EXPECT_NEAR(pixel.red, expected.red, 1);
    EXPECT_NEAR(pixel.green, expected.green, 1);
    EXPECT_NEAR(pixel.blue, expected.blue, 1);
  }
}

TEST_F(Foreground, AnAlphaMatteShowsThePremultipliedPictureByItsAlpha) {
  const Pixel picture = Pixel::FromRgb(60, 20, 100, 128);
  Show(picture, {ForegroundFlag::Shown, ForegroundFlag::AlphaMatte});
  const SoftwareFrame frame = RenderSoftwareFrame(kSize, RenderType::FullQuality);
  const Pixel expected = Pixel::FromRgb(Composed(kFrameColour.red, picture.red, 128, 255),
                                        Composed(kFrameColour.green, picture.green, 128, 255),
                                        Composed(kFrameColour.blue, picture.blue, 128, 255));
  for (const Pixel pixel : frame.picture.pixels) EXPECT_EQ(ColourOf(pixel), ColourOf(expected));

  // Hidden, or in a quicker kind of frame, the picture is not laid over it.
  for (const auto& [flags, type] :
       {std::pair{Flags<ForegroundFlag>(ForegroundFlag::AlphaMatte), RenderType::FullQuality},
        std::pair{Flags<ForegroundFlag>(ForegroundFlag::Shown), RenderType::Shaded}}) {
    RenderSettings().foreground.flags = flags;
    const SoftwareFrame plain = RenderSoftwareFrame(kSize, type);
    EXPECT_EQ(ColourOf(plain.picture.At(3, 3)), ColourOf(kFrameColour)) << static_cast<int>(type);
  }
}

namespace sw = scene_writer;

using WrittenForeground = WrittenSceneTest;

TEST_F(WrittenForeground, TheFilesMatteSaysWhatOfTheForegroundShows) {
  // A grey foreground, half transparent, over a frame of the background's colour. By brightness
  // (which is also what a file that names no matte gets) it shows as much as its grey, its colour
  // weighed by that; by its alpha, half of it shows, its colour taken as premultiplied.
  constexpr int kGrey = 96;
  constexpr int kAlpha = 128;
  struct Case {
    sw::Matte matte;
    int over, factor;
  };
  for (const Case& c :
       {Case{sw::Matte::Unnamed, kGrey, kGrey * 255 >> 8},
        Case{sw::Matte::Luminance, kGrey, kGrey * 255 >> 8}, Case{sw::Matte::Alpha, kAlpha, 255}}) {
    SetUpStage();
    ASSERT_TRUE(RegisterPaintedPicture(
        "FORE.TGA", {4, 4}, [](int, int) { return Pixel::FromRgb(kGrey, kGrey, kGrey, kAlpha); }));
    sw::Scene scene;
    scene.settings.background = {kFrameColour.red, kFrameColour.green, kFrameColour.blue};
    scene.settings.foregroundMatte = c.matte;
    scene.AddPicture({.path = "FORE.TGA", .foreground = true});
    ASSERT_TRUE(OpenScene(scene));
    const SoftwareFrame frame = RenderSoftwareFrame(kTargetSize, RenderType::FullQuality);
    ASSERT_EQ(frame.redraw, RedrawResult::Done);
    const Pixel seen = frame.picture.FromCentre(0, 0);
    SCOPED_TRACE(static_cast<int>(c.matte));
    // A grey's brightness may come out a step below it.
    EXPECT_NEAR(seen.red, Composed(kFrameColour.red, kGrey, c.over, c.factor), 1);
    EXPECT_NEAR(seen.green, Composed(kFrameColour.green, kGrey, c.over, c.factor), 1);
    EXPECT_NEAR(seen.blue, Composed(kFrameColour.blue, kGrey, c.over, c.factor), 1);
  }
}

}  // namespace
}  // namespace loomcast
