// Redraws of the views as a host runs them: a scene file in, the host's bitmaps out. The video
// levels of the finished frame against their definitions; the background picture in a region, in a
// frame narrower than the view, on two outputs and in the three-view layout; the layout's lines
// where the layout puts them, and lens flares over them.
#include <gmock/gmock.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/stop_flag.h"
#include "engine/image/bitmap.h"
#include "engine/image/image_handle.h"
#include "engine/render/view_layout.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "engine/system/engine_system.h"
#include "tests/support/core/matchers.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/image/picture_files.h"
#include "tests/support/platform/temp_folder.h"
#include "tests/support/scene_file/scene_loading.h"

namespace loomcast {
namespace {

namespace sw = scene_writer;

/// What the host's bitmaps held before the redraw: a reused bitmap shows it wherever the redraw
/// writes nothing.
constexpr Pixel kStale = Pixel::FromRgb(1, 2, 3);
constexpr sw::Colour kSceneBackground{40, 60, 80};
constexpr Pixel kSceneBackgroundPixel = Pixel::FromRgb(40, 60, 80);

struct HostRedraw {
  RenderType type = RenderType::FullQuality;
  RenderRequests requests{};
  std::optional<PixelRect> region{};
  int outputs = 1;
  PixelSize size = kTargetSize;
};

/// Runs the redraw into fresh bitmaps of `kStale`, and gives what each of them then holds.
std::vector<Frame> Redraw(const HostRedraw& redraw) {
  std::vector<std::unique_ptr<Bitmap>> bitmaps;
  ViewRenderTarget target;
  for (int i = 0; i < redraw.outputs; ++i) {
    bitmaps.push_back(std::make_unique<Bitmap>(redraw.size, PixelCode::Argb32));
    bitmaps.back()->Clear(kStale);
    target.AddFilterOutput(bitmaps.back().get());
  }
  target.requests = redraw.requests;
  target.region = redraw.region;
  SetViewportRect(Viewport::OfSize(redraw.size.width, redraw.size.height));
  UpdateProjection();
  SetRenderType(redraw.type);
  EngineStopFlag::Clear();
  EXPECT_EQ(target.Render(), RedrawResult::Done);
  std::vector<Frame> frames;
  for (const auto& bitmap : bitmaps) {
    const std::span<const Pixel> pixels = AsPixels(bitmap->GetPixelBuffer());
    frames.push_back({redraw.size, {pixels.begin(), pixels.end()}});
  }
  return frames;
}

/// Fails for each pixel (at most a few) where `frame` is not `expected` (x, y) in red, green and
/// blue; `expected` gives nothing for a pixel that is not to be compared. Returns how many were.
template <typename Expected>
int ExpectPixels(const Frame& frame, Expected expected, const std::string& what) {
  int compared = 0, wrong = 0;
  for (int y = 0; y < frame.size.height; ++y) {
    for (int x = 0; x < frame.size.width; ++x) {
      const std::optional<Pixel> want = expected(x, y);
      if (!want) continue;
      ++compared;
      if (ColourDistance(frame.At(x, y), *want) != 0 && ++wrong <= 5) {
        ADD_FAILURE() << what << " at " << x << ", " << y << ": "
                      << testing::PrintToString(frame.At(x, y)) << " where "
                      << testing::PrintToString(*want) << " belongs";
      }
    }
  }
  EXPECT_EQ(wrong, 0) << what;
  return compared;
}

class Redraws : public testing::Test {
 protected:
  Redraws() {
    EXPECT_TRUE(engine.Initialize());
    SetUpStage();
  }
  ~Redraws() override {
    SetRenderType(RenderType::Wireframe);
    EngineStopFlag::Clear();
  }

  EngineSystem engine;
  TempFolder folder;
};

constexpr PixelSize kLayoutSize{640, 480};

/// The share of a view's pixels that a region of the target stands for, rows top-down: the same
/// fractions of the view's width and height as the region has of the target's, every pixel that
/// they touch. The views, in rows: the large one (33, 97) to (413, 381), 381 x 285; the small ones
/// 190 x 141 from (416, 97), the upper, and from (416, 241).
PixelRect ShareOfView(int view, const PixelRect& region) {
  const PixelRect views[] = {{33, 97, 414, 382}, {416, 97, 606, 238}, {416, 241, 606, 382}};
  const PixelRect& v = views[view - 1];
  const auto at = [](int start, int length, int part, int whole, bool up) {
    const double edge = start + static_cast<double>(part) * length / whole;
    return static_cast<int>(up ? std::ceil(edge) : std::floor(edge));
  };
  const int w = kLayoutSize.width, h = kLayoutSize.height;
  return {at(v.left, v.Width(), region.left, w, false), at(v.top, v.Height(), region.top, h, false),
          at(v.left, v.Width(), region.right, w, true),
          at(v.top, v.Height(), region.bottom, h, true)};
}

// --- Video levels --------------------------------------------------------------------------------

/// The composite signal of a standard: its gamma and the rows luma, first and second chroma of its
/// matrix, over red, green and blue, all in single precision.
struct VideoDefinition {
  float gamma;
  float matrix[9];
};
constexpr VideoDefinition kNtscYiq{
    2.2f, {0.2989f, 0.5866f, 0.1144f, 0.5959f, -0.2741f, -0.3218f, 0.2113f, -0.5227f, 0.3113f}};
constexpr VideoDefinition kPalYuv{
    2.8f, {0.2989f, 0.5866f, 0.1144f, -0.1473f, -0.2891f, 0.4364f, 0.6149f, -0.5145f, -0.1004f}};
/// 1 / 255 in single precision.
constexpr float kLevel = 0.0039215689f;

/// Each channel c becomes trunc(c x factor) + trunc(offset + 1/2), in a byte.
Pixel ScaledLevels(Pixel p, double factor, double offset) {
  const auto scale = [&](uint8_t c) {
    return static_cast<uint8_t>(static_cast<int>(c * factor) + static_cast<int>(offset + 0.5));
  };
  return Pixel::FromRgb(scale(p.red), scale(p.green), scale(p.blue), p.alpha);
}

/// The colour as the signal can carry it, from tables of the matrix's terms in 1/8192: a chroma
/// amplitude of at most 4428 and luma plus chroma of at most 9078; beyond either, the colour keeps
/// its luminance and loses just so much saturation as the nearer limit asks.
Pixel LegalColour(Pixel p, const VideoDefinition& standard) {
  const auto term = [&](int k, uint8_t level) {
    const double power = std::pow(double{level * kLevel}, double{standard.gamma}) * 8192;
    return static_cast<int64_t>(std::trunc(standard.matrix[k] * power + 0.5));
  };
  const auto row = [&](int k) {
    return term(3 * k, p.red) + term(3 * k + 1, p.green) + term(3 * k + 2, p.blue);
  };
  const int64_t luma = row(0), c1 = row(1), c2 = row(2);
  const int64_t chroma = c1 * c1 + c2 * c2;
  if (chroma <= 19'607'184 && (9078 - luma) * (9078 - luma) >= chroma) return p;
  const double t = std::hypot(c1 * 0.0001220703125, c2 * 0.0001220703125);
  const auto k =
      static_cast<float>(std::min(0.5405405 / t, (1.108108108 - luma * 0.00012207031) / t));
  const auto linear = [](uint8_t c) { return std::pow(double{c * kLevel}, 2.2); };
  const double r = linear(p.red), g = linear(p.green), b = linear(p.blue);
  const auto l = static_cast<float>(0.2989f * r + 0.5866f * g + 0.1144f * b);
  const auto back = [&](double c) {
    return static_cast<uint8_t>(
        std::trunc(std::pow(l + (c - l) * k, 0.45454545454545453) * 255 + 0.5));
  };
  return Pixel::FromRgb(back(r), back(g), back(b), p.alpha);
}

enum class Levels { None, Ntsc, Pal, User };

/// What a video-level request makes of a pixel of the frame.
Pixel VideoPixel(Pixel p, Levels levels, double userPercent) {
  switch (levels) {
    case Levels::None:
      return p;
    case Levels::Ntsc:
      return LegalColour(ScaledLevels(p, 0.925, 19), kNtscYiq);
    case Levels::Pal:
      return LegalColour(p, kPalYuv);
    case Levels::User:
      // The frame's own background (alpha 0) goes below black, for a mixer to key on.
      if (p.alpha == 0) return kBlack;
      return LegalColour(userPercent > 0
                             ? ScaledLevels(p, userPercent / 100, 256 - 2.56 * userPercent)
                             : ScaledLevels(p, 0.88, 31),
                         kNtscYiq);
  }
  return p;
}

/// Opening a scene file adds to the scene: this opens one on an empty stage.
bool OpenNewScene(const sw::Scene& scene) {
  ResetWholeScene();
  SetUpStage();
  return OpenScene(scene);
}

/// Unlit panels of saturated and mild colours, one beyond what either signal carries.
sw::Scene PanelScene() {
  sw::Scene scene;
  scene.settings.background = kSceneBackground;
  const struct {
    Vec3 at;
    sw::Colour colour;
  } panels[] = {{{-50, 25, 0}, {200, 30, 30}},
                {{35, 25, 0}, {255, 0, 0}},
                {{-50, -30, 0}, {120, 100, 80}},
                {{35, -30, 0}, {255, 255, 255}}};
  int n = 0;
  for (const auto& panel : panels) {
    scene.AddMesh("Panel" + std::to_string(n++), sw::Quad(60, 40))
        .Paint(panel.colour)
        .Unlit()
        .At(panel.at);
  }
  return scene;
}

struct VideoCase {
  const char* name;
  RenderType type;
  RenderRequests requests;
  bool blackBackground = false;  ///< Which asks for level scaling at full quality.
  double userPercent = 0;
  Levels levels = Levels::User;
  bool threeViews = false;  ///< In 640 x 480, with the layout's lines and margins.
  int outputs = 1;          ///< Every output shows what the first does.
  /// Only the region's pixels are redrawn, and levelled: the rest keep what the bitmap held.
  std::optional<PixelRect> region{};
};
void PrintTo(const VideoCase& c, std::ostream* out) { *out << c.name; }

class VideoLevelsInARedraw : public Redraws, public testing::WithParamInterface<VideoCase> {};

TEST_P(VideoLevelsInARedraw, TurnEveryPixelOfTheFrameAsTheDefinitionsHaveIt) {
  const VideoCase& c = GetParam();
  // The frame without levels: the same scene over plain black where the case has black.
  sw::Scene scene = PanelScene();
  if (c.blackBackground) scene.settings.background = {0, 0, 0};
  ASSERT_TRUE(OpenScene(scene));
  const PixelSize size = c.threeViews ? PixelSize{640, 480} : kTargetSize;
  GetViewSettings().threeViewLayout = c.threeViews;
  const Frame plain = Redraw({.type = c.type, .size = size})[0];

  scene.settings.blackBackground = c.blackBackground;
  ASSERT_TRUE(OpenNewScene(scene));
  GetViewSettings().videoLevelPercent = c.userPercent;
  GetViewSettings().threeViewLayout = c.threeViews;
  GetViewLayoutState().regionViewNumber = 1;
  const std::vector<Frame> outputs = Redraw({.type = c.type,
                                             .requests = c.requests,
                                             .region = c.region,
                                             .outputs = c.outputs,
                                             .size = size});
  const Frame& levelled = outputs[0];
  // In the three views a region stands for its share of the view that it draws, the large one.
  const PixelRect drawn =
      c.region ? (c.threeViews ? ShareOfView(1, *c.region) : *c.region) : PixelRect{};
  ExpectPixels(
      levelled,
      [&](int x, int y) {
        if (c.region && !drawn.Contains(x, y)) return std::optional(kStale);
        return std::optional(VideoPixel(plain.At(x, y), c.levels, c.userPercent));
      },
      c.name);
  for (size_t i = 1; i < outputs.size(); ++i) {
    EXPECT_EQ(outputs[i].pixels, levelled.pixels) << c.name << ", output " << i;
  }
  // A panel seen, by hand: (200, 30, 30) scaled to the default user levels is (207, 57, 57).
  if (c.levels == Levels::User && c.userPercent == 0 && !c.threeViews) {
    EXPECT_EQ(ColourDistance(levelled.FromCentre(-50, 25), Pixel::FromRgb(207, 57, 57)), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    , VideoLevelsInARedraw,
    testing::Values(
        VideoCase{"BlackBackgroundAtFullQuality", RenderType::FullQuality, {}, true},
        VideoCase{"BlackBackgroundAtHalfTheRange", RenderType::FullQuality, {}, true, 50},
        // Only a full-quality frame over black asks for the levels of itself.
        VideoCase{"BlackBackgroundShaded", RenderType::Shaded, {}, true, 0, Levels::None},
        VideoCase{"NtscOnTwoOutputs", RenderType::FullQuality, RenderRequest::NtscLevels, false, 0,
                  Levels::Ntsc, false, 2},
        VideoCase{"NtscInARegion", RenderType::Shaded, RenderRequest::NtscLevels, false, 0,
                  Levels::Ntsc, false, 1, PixelRect{30, 20, 120, 90}},
        VideoCase{"LevelScalingShaded", RenderType::Shaded, RenderRequest::LevelScaling},
        VideoCase{"NtscShaded", RenderType::Shaded, RenderRequest::NtscLevels, false, 0,
                  Levels::Ntsc},
        VideoCase{"PalAtFullQuality", RenderType::FullQuality, RenderRequest::PalLimits, false, 0,
                  Levels::Pal},
        VideoCase{"NtscWireframe", RenderType::Wireframe, RenderRequest::NtscLevels, false, 0,
                  Levels::Ntsc},
        VideoCase{"NtscInThreeViews", RenderType::Shaded, RenderRequest::NtscLevels, false, 0,
                  Levels::Ntsc, true},
        VideoCase{"PalInThreeViewsWireframe", RenderType::Wireframe, RenderRequest::PalLimits,
                  false, 0, Levels::Pal, true},
        VideoCase{"NtscInARegionOfTheThreeViews", RenderType::FullQuality,
                  RenderRequest::NtscLevels, false, 0, Levels::Ntsc, true, 1,
                  PixelRect{200, 60, 420, 200}}),
    [](const testing::TestParamInfo<VideoCase>& param) { return std::string(param.param.name); });

TEST_F(Redraws, APaletteOfFewColoursShowsOnEveryOutputAsOnTheFirst) {
  // Four panels over the background, reduced to the default palette of 256 colours, whose entries
  // come within a few levels of the colours they stand for: the second output shows the reduced
  // frame as the first does.
  ASSERT_TRUE(OpenScene(PanelScene()));
  const std::vector<Frame> outputs =
      Redraw({.type = RenderType::Shaded, .requests = RenderRequest::Palette, .outputs = 2});
  EXPECT_EQ(outputs[1].pixels, outputs[0].pixels);
  EXPECT_LE(ColourDistance(outputs[0].FromCentre(90, 60), kSceneBackgroundPixel), 8);
  EXPECT_LE(ColourDistance(outputs[0].FromCentre(-50, 25), Pixel::FromRgb(200, 30, 30)), 8);
}

// --- The background picture ----------------------------------------------------------------------

/// Four flat quarters, red, green, blue and yellow from the top left, in the frame's shape: cropped
/// into a frame of 4 x 3 they fill it, a quarter to each quarter of the frame.
constexpr PixelSize kPictureSize{8, 6};

/// The picture's colour at the target's pixel (x, y) of `frame`, where the target's rows run
/// top-down; nothing within a pixel of a quarter's edge.
std::optional<Pixel> PictureAt(const PixelRect& frame, int x, int y) {
  const int midX = (frame.left + frame.right) / 2, midY = (frame.top + frame.bottom) / 2;
  if (x < frame.left || x >= frame.right || y < frame.top || y >= frame.bottom) return {};
  if (std::abs(2 * x + 1 - 2 * midX) <= 2 || std::abs(2 * y + 1 - 2 * midY) <= 2) return {};
  return kFourColours[(y >= midY ? 2 : 0) + (x >= midX ? 1 : 0)];
}

/// A scene file over that picture with one small unlit panel, which gives the frame something to
/// draw, at the lower left.
class PictureBackground : public Redraws {
 protected:
  PictureBackground() {
    std::vector<Pixel> pixels;
    for (int y = 0; y < kPictureSize.height; ++y) {
      for (int x = 0; x < kPictureSize.width; ++x) {
        pixels.push_back(kFourColours[(2 * y >= kPictureSize.height ? 2 : 0) +
                                      (2 * x >= kPictureSize.width ? 1 : 0)]);
      }
    }
    scene.settings.background = kSceneBackground;
    scene.AddPicture(
        {.path = folder.Write("BACK.TGA", MakeTga(kPictureSize, pixels)), .background = true});
    scene.AddMesh("Panel", sw::Quad(20, 20)).Paint({255, 255, 255}).Unlit().At({-80, -60, 0});
    EXPECT_TRUE(OpenScene(scene));
    EXPECT_EQ(RenderSettings().background.kind, BackgroundKind::Picture);
  }

  sw::Scene scene;

  /// In a `kTargetSize` view, where one unit is one pixel: the picture over the whole frame, but
  /// for the panel and a pixel around it.
  static std::optional<Pixel> WholeFrameAt(int x, int y) {
    if (x >= 8 && x < 32 && y >= 123 && y < 147) return {};
    return PictureAt(kTargetSize.ToRect(), x, y);
  }
};

constexpr RenderType kAllTypes[] = {RenderType::Wireframe, RenderType::Shaded,
                                    RenderType::FullQuality};

std::string NameOf(RenderType type) { return "render type " + std::to_string(int(type)); }

TEST_F(PictureBackground, ARegionRedrawsItsOwnPixelsAsTheWholeFrameHasThemAndNoOthers) {
  const PixelRect region{40, 30, 150, 110};
  for (const RenderType type : kAllTypes) {
    const Frame whole = Redraw({.type = type})[0];
    EXPECT_GT(ExpectPixels(whole, WholeFrameAt, NameOf(type)), 25'000);
    const Frame part = Redraw({.type = type, .region = region})[0];
    ExpectPixels(
        part,
        [&](int x, int y) {
          return std::optional(region.Contains(x, y) ? whole.At(x, y) : kStale);
        },
        NameOf(type) + ", region");
  }
}

TEST_F(PictureBackground, HiddenByTheFileItShowsNowhereInAShadedFrame) {
  // A file that hides its background leaves the frame's lines black wherever nothing is drawn,
  // picture or not.
  scene.settings.showBackground = false;
  ASSERT_TRUE(OpenScene(scene));
  for (const RenderType type : {RenderType::Shaded, RenderType::FullQuality}) {
    const Frame frame = Redraw({.type = type})[0];
    EXPECT_GT(ExpectPixels(
                  frame,
                  [](int x, int y) {
                    return WholeFrameAt(x, y) ? std::optional(Pixel::FromRgb(0, 0, 0))
                                              : std::nullopt;
                  },
                  NameOf(type)),
              25'000);
  }
}

TEST_F(PictureBackground, ASecondOutputShowsItAsTheFirstDoes) {
  for (const RenderType type : kAllTypes) {
    const std::vector<Frame> frames = Redraw({.type = type, .outputs = 2});
    ExpectPixels(frames[0], WholeFrameAt, NameOf(type));
    EXPECT_EQ(frames[1].pixels, frames[0].pixels) << NameOf(type);
  }
}

TEST_F(PictureBackground, AroundAFrameNarrowerThanTheViewLiesTheBackgroundColour) {
  // A 4 x 3 frame in a view of 200 x 100 is 133 1/3 pixels wide, from 33 1/3 on.
  constexpr PixelSize kWide{200, 100};
  for (const BackgroundPlacement placement :
       {BackgroundPlacement::Crop, BackgroundPlacement::Tile}) {
    RenderSettings().background.placement = placement;
    for (const RenderType type : kAllTypes) {
      const std::string what = NameOf(type) + ", placement " + std::to_string(int(placement));
      const Frame frame = Redraw({.type = type, .size = kWide})[0];
      ExpectPixels(
          frame,
          [](int x, int) -> std::optional<Pixel> {
            if (x <= 32 || x >= 167) return kSceneBackgroundPixel;
            return {};
          },
          what);
      if (placement == BackgroundPlacement::Tile) continue;
      // Away from the panel, which lies further in at the lower left.
      EXPECT_EQ(frame.At(60, 20), kRed) << what;
      EXPECT_EQ(frame.At(140, 20), kGreen) << what;
      EXPECT_EQ(frame.At(140, 80), kYellow) << what;
    }
  }
}

TEST_F(PictureBackground, TheOneThirdZoomRedrawsOverBlackAndKeepsThePicture) {
  const ImageHandle picture = RenderSettings().background.picture;
  SetOneThirdZoom(true);
  for (const RenderType type : kAllTypes) {
    // The middle third, where the frame now lies, and beside it.
    const Frame frame = Redraw({.type = type})[0];
    EXPECT_EQ(frame.At(80, 60), kBlack) << NameOf(type);
    EXPECT_EQ(frame.At(120, 90), kBlack) << NameOf(type);
    EXPECT_EQ(RenderSettings().background.kind, BackgroundKind::Picture);
    EXPECT_EQ(ResolveImageHandle(RenderSettings().background.picture), ResolveImageHandle(picture));
  }
}

// --- The three-view layout -----------------------------------------------------------------------

/// The target's row of the drawing calls' y, which grows upwards.
constexpr int RowOf(int y) { return kLayoutSize.height - 1 - y; }

class ThreeViews : public Redraws {
 protected:
  ThreeViews() { GetViewSettings().threeViewLayout = true; }
};

TEST_F(ThreeViews, TheFrameAndTheDividersAreDrawnInTheColourThatShowsOnTheBackground) {
  // Shaded; and at full quality, on two outputs, under a foreground picture that shows by its own
  // alpha, half of it, its colours premultiplied. The picture lies over what the views render, by
  // Porter-Duff over in 256ths: c = (picture x 255 + frame x (255 - 128)) >> 8; the lines and the
  // clear around the views stay as drawn.
  constexpr Pixel kOver = Pixel::FromRgb(60, 20, 100, 128);
  const Pixel underForeground = Pixel::FromRgb(
      (60 * 255 + 40 * 127) >> 8, (20 * 255 + 60 * 127) >> 8, (100 * 255 + 80 * 127) >> 8);
  ASSERT_EQ(underForeground, Pixel::FromRgb(79, 49, 139));
  for (const bool foreground : {false, true}) {
    ResetWholeScene();
    SetUpStage();
    sw::Scene scene = PanelScene();
    if (foreground) {
      ASSERT_TRUE(RegisterPaintedPicture("FORE.TGA", {4, 4}, [&](int, int) { return kOver; }));
      scene.settings.foregroundMatte = sw::Matte::Alpha;
      scene.AddPicture({.path = "FORE.TGA", .foreground = true});
    }
    ASSERT_TRUE(OpenScene(scene));
    GetViewSettings().threeViewLayout = true;
    const std::vector<Frame> frames =
        Redraw({.type = foreground ? RenderType::FullQuality : RenderType::Shaded,
                .outputs = foreground ? 2 : 1,
                .size = kLayoutSize});
    for (const Frame& frame : frames) {
      SCOPED_TRACE(foreground ? "under a foreground" : "shaded");
      // White shows on a dark background. The layout spans (31, 96) to (607, 384), twice drawn;
      // its middle column is 31 + 576 x 2 / 3 = 415 and its middle row 240.
      const struct {
        int x, y;
      } lines[] = {{31, 150},  {32, 150},  {607, 150}, {606, 150}, {200, 96},  {200, 97},
                   {200, 384}, {200, 383}, {414, 150}, {415, 150}, {414, 300}, {500, 239},
                   {500, 240}, {500, 241}, {416, 240}, {605, 240}};
      for (const auto& [x, y] : lines) {
        EXPECT_EQ(frame.At(x, RowOf(y)), kWhite) << x << ", " << y;
      }
      for (const auto& [x, y] : {std::pair{30, 150}, {200, 95}, {608, 300}, {200, 385}}) {
        EXPECT_EQ(frame.At(x, RowOf(y)), kSceneBackgroundPixel) << x << ", " << y;
      }
      // The background inside the upper small view.
      EXPECT_THAT(frame.At(590, RowOf(300)),
                  IsColour(foreground ? underForeground : kSceneBackgroundPixel, 0));
    }
  }
}

TEST_F(ThreeViews, TheOneThirdZoomMarksTheMiddleOfTheUpperRightViewAnEighthIn) {
  ASSERT_TRUE(OpenScene(PanelScene()));
  SetOneThirdZoom(true);
  const Frame frame = Redraw({.type = RenderType::Shaded, .size = kLayoutSize})[0];
  // The area (415, 241) to (606, 384), an eighth in on each side, truncated: x from 415 + 23 to
  // 606 - 23, y from 241 + 17 to 384 - 17.
  const Pixel grey = Pixel::FromRgb(0xB3, 0xB3, 0xB3);
  for (const auto& [x, y] :
       {std::pair{438, 300}, {583, 300}, {500, 258}, {500, 367}, {438, 258}, {583, 367}}) {
    EXPECT_EQ(frame.At(x, RowOf(y)), grey) << x << ", " << y;
  }
  for (const auto& [x, y] : {std::pair{437, 300}, {439, 300}, {500, 257}, {500, 368}}) {
    EXPECT_NE(frame.At(x, RowOf(y)), grey) << x << ", " << y;
  }
}

class PictureInThreeViews : public PictureBackground {
 protected:
  PictureInThreeViews() { GetViewSettings().threeViewLayout = true; }
};

TEST_F(PictureInThreeViews, ShowsInTheLargeViewOnly) {
  for (const RenderType type : kAllTypes) {
    const Frame frame = Redraw({.type = type, .size = kLayoutSize})[0];
    // The picture lies over the whole target; the large view shows its part of it.
    EXPECT_EQ(frame.At(100, 150), kRed) << NameOf(type);
    EXPECT_EQ(frame.At(100, 300), kBlue) << NameOf(type);
    EXPECT_EQ(frame.At(380, 150), kGreen) << NameOf(type);
    // The small views, and the margin, show the colour.
    EXPECT_EQ(frame.At(500, 150), kSceneBackgroundPixel) << NameOf(type);
    EXPECT_EQ(frame.At(500, 300), kSceneBackgroundPixel) << NameOf(type);
    EXPECT_EQ(frame.At(10, 10), kSceneBackgroundPixel) << NameOf(type);
    EXPECT_EQ(RenderSettings().background.kind, BackgroundKind::Picture);
  }
}

TEST_F(ThreeViews, LensFlaresOnlyBrightenTheLayoutAndStayInsideTheShareOfARegion) {
  // A shiny ball in a bright light whose stars reach past the large view into the margin, over
  // the frame's lines and into the small views. Rays add light: no pixel of the redraw, the lines
  // and the margin's background colour among them, may come out darker than without them.
  sw::Scene scene = PanelScene();
  scene.AddMesh("Ball", sw::Sphere(40, 24, 12))
      .Paint({200, 200, 230})
      .Highlight(1, 20)
      .At({-80, 40, 20});
  scene.AddDistantLight("Sun", {-300, 300, 600});
  ASSERT_TRUE(OpenNewScene(scene));
  GetViewSettings().threeViewLayout = true;
  const Frame plain = Redraw({.size = kLayoutSize})[0];
  scene.settings.flares = {.enabled = true, .size = 400, .intensity = 20, .count = 8};
  ASSERT_TRUE(OpenNewScene(scene));
  GetViewSettings().threeViewLayout = true;
  const Frame flared = Redraw({.size = kLayoutSize})[0];
  int brighter = 0, brighterOutsideViews = 0;
  for (int y = 0; y < kLayoutSize.height; ++y) {
    for (int x = 0; x < kLayoutSize.width; ++x) {
      const Pixel a = plain.At(x, y), b = flared.At(x, y);
      ASSERT_TRUE(b.red >= a.red && b.green >= a.green && b.blue >= a.blue)
          << x << ", " << y << ": " << testing::PrintToString(b) << " under a ray where "
          << testing::PrintToString(a) << " was";
      if (b == a) continue;
      ++brighter;
      // Off the large view, which spans (33, 97) to (413, 381) in rows.
      if (x < 33 || x > 413 || y < 97 || y > 381) ++brighterOutsideViews;
    }
  }
  EXPECT_GT(brighter, 200);
  EXPECT_GT(brighterOutsideViews, 20);

  // A region redraw of the lower small view about the star's centre: its rays stay inside the
  // view's share of the region.
  const PixelRect region{120, 40, 280, 160};
  const PixelRect drawn = ShareOfView(3, region);
  GetViewLayoutState().regionViewNumber = 3;
  const Frame part = Redraw({.region = region, .size = kLayoutSize})[0];
  GetViewLayoutState().regionViewNumber = 1;
  int raised = 0;
  ExpectPixels(
      part,
      [&](int x, int y) -> std::optional<Pixel> {
        if (!drawn.Contains(x, y)) return kStale;
        raised += part.At(x, y) != plain.At(x, y) ? 1 : 0;
        return {};
      },
      "flares in a region");
  EXPECT_GT(raised, 20);
}

// --- Regions -------------------------------------------------------------------------------------

/// Panels, and a lit box turned so that its edges cross the regions below at a slant.
sw::Scene RegionScene() {
  sw::Scene scene = PanelScene();
  scene.AddMesh("Box", sw::Box(90, 70, 60))
      .Paint({90, 160, 220})
      .TurnY(30)
      .TurnX(20)
      .At({-20, 10, 40});
  scene.AddDistantLight("Sun", {200, 300, 600});
  return scene;
}

/// Regions of a 640 x 480 target, rows top-down: one about the middle, one nearer the top and one
/// nearer the bottom, so that a region counted from the bottom would miss.
constexpr PixelRect kRegions[] = {{200, 150, 420, 330}, {200, 60, 420, 200}, {90, 300, 330, 470}};

/// A region redraw writes exactly the pixels of `drawn` and leaves the rest as the bitmap held
/// them. At full quality and in wireframe they are the whole redraw's pixels; the shaded frame cuts
/// its polygons at the region's edges, where an edge pixel or a shade may come out a step apart.
void ExpectRegionRedraw(const Frame& whole, const Frame& part, const PixelRect& drawn,
                        RenderType type, const std::string& what) {
  PixelRect written{part.size.width, part.size.height, 0, 0};
  for (int y = 0; y < part.size.height; ++y) {
    for (int x = 0; x < part.size.width; ++x) {
      if (part.At(x, y) != kStale) written.UnionWith({x, y, x + 1, y + 1});
    }
  }
  EXPECT_EQ(written, drawn) << what;
  ExpectPixels(
      part,
      [&](int x, int y) -> std::optional<Pixel> {
        if (!drawn.Contains(x, y)) return kStale;
        if (type == RenderType::Shaded) return {};
        return whole.At(x, y);
      },
      what);
}

TEST_F(Redraws, ARegionRedrawsItsOwnRowsAndColumnsAsTheWholeRedrawHasThem) {
  ASSERT_TRUE(OpenScene(RegionScene()));
  for (const RenderType type : kAllTypes) {
    const Frame whole = Redraw({.type = type, .size = {640, 480}})[0];
    for (const PixelRect& region : kRegions) {
      const Frame part = Redraw({.type = type, .region = region, .size = {640, 480}})[0];
      ExpectRegionRedraw(whole, part, region, type,
                         NameOf(type) + ", region " + testing::PrintToString(region));
    }
  }
}

TEST_F(ThreeViews, ARegionRendersTheViewsPixelsAsTheWholeRedrawHasThem) {
  ASSERT_TRUE(OpenScene(RegionScene()));
  // By hand, for the first region: the large view's columns 33 + 200 x 381 / 640 = 152.06 to
  // 33 + 420 x 381 / 640 = 283.03 and rows 97 + 150 x 285 / 480 = 186.06 to 97 + 330 x 285 / 480
  // = 292.94; the upper small view's columns 475.38 to 540.69 and rows 141.06 to 193.94. The
  // second lies nearer the top: rows 97 + 60 x 285 / 480 = 132.63 to 97 + 200 x 285 / 480 =
  // 215.75 of the large view.
  EXPECT_EQ(ShareOfView(1, kRegions[0]), (PixelRect{152, 186, 284, 293}));
  EXPECT_EQ(ShareOfView(2, kRegions[0]), (PixelRect{475, 141, 541, 194}));
  EXPECT_EQ(ShareOfView(1, kRegions[1]), (PixelRect{152, 132, 284, 216}));
  for (const RenderType type : kAllTypes) {
    const Frame whole = Redraw({.type = type, .size = kLayoutSize})[0];
    for (const PixelRect& region : kRegions) {
      for (int view = 1; view <= 3; ++view) {
        GetViewLayoutState().regionViewNumber = view;
        const Frame part = Redraw({.type = type, .region = region, .size = kLayoutSize})[0];
        ExpectRegionRedraw(whole, part, ShareOfView(view, region), type,
                           NameOf(type) + ", view " + std::to_string(view) + ", region " +
                               testing::PrintToString(region));
      }
    }
  }
  GetViewLayoutState().regionViewNumber = 1;
}

TEST_F(PictureInThreeViews, ARegionShowsThePictureAsTheWholeRedrawDoes) {
  // The region reaches above the layout and into the small views; each view's share of it shows
  // what the whole redraw shows there: the picture in the large view, the colour in the others.
  const PixelRect region = kRegions[1];
  for (const RenderType type : kAllTypes) {
    const Frame whole = Redraw({.type = type, .size = kLayoutSize})[0];
    for (int view = 1; view <= 3; ++view) {
      GetViewLayoutState().regionViewNumber = view;
      const Frame part = Redraw({.type = type, .region = region, .size = kLayoutSize})[0];
      ExpectRegionRedraw(whole, part, ShareOfView(view, region), type,
                         NameOf(type) + ", view " + std::to_string(view));
    }
  }
  GetViewLayoutState().regionViewNumber = 1;
}

}  // namespace
}  // namespace loomcast
