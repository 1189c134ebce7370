// render_scene as a user runs it: scene files in, picture files out, and a reason in words
// whenever it stops.
#include "tools/render_scene/render_scene.h"

#include <gmock/gmock.h>

#include <set>
#include <string>
#include <vector>

#include "engine/image/bitmap.h"
#include "engine/image/image_file.h"
#include "platform/file_system.h"
#include "tests/support/device/frame.h"
#include "tests/support/platform/temp_folder.h"
#include "tools/scene_writer/scene_writer.h"

namespace loomcast {
namespace {

namespace sw = scene_writer;
using testing::HasSubstr;
using testing::StartsWith;

constexpr PixelSize kSize{64, 48};
constexpr Pixel kBackground = Pixel::FromRgb(0, 0, 255);
constexpr Pixel kPanel = Pixel::FromRgb(255, 0, 0);

/// A red unlit panel of half the slide's width and height, in the middle of a blue background.
/// The engine's camera shows the whole slide, so the panel covers columns 16..47 and rows 12..35
/// of a 64 x 48 frame.
sw::Scene PanelScene() {
  sw::Scene scene;
  scene.settings.background = {0, 0, 255};
  scene.AddMesh("panel", sw::Quad(sw::kSlideWidth / 2, sw::kSlideHeight / 2))
      .Paint({255, 0, 0})
      .Unlit();
  return scene;
}

bool InPanel(int x, int y) { return x >= 16 && x < 48 && y >= 12 && y < 36; }
/// Within a pixel of the panel's outline, where coverage decides.
bool OnPanelEdge(int x, int y) {
  const auto near = [](int v, int edge) { return v >= edge - 1 && v <= edge; };
  return ((near(x, 16) || near(x, 48)) && y >= 11 && y <= 36) ||
         ((near(y, 12) || near(y, 36)) && x >= 15 && x <= 48);
}

class RenderScene : public testing::Test {
 protected:
  RenderScene() {
    const sw::Bytes bytes = sw::Encode(PanelScene());
    folder_.Write("panel.scn", bytes);
    scene_ = folder_.NativePathOf("panel.scn");
  }

  RenderSceneRun Run(std::vector<std::string> arguments) const { return RunRenderScene(arguments); }
  std::string Native(std::string_view name) const { return folder_.NativePathOf(name); }

  /// The picture file that the program wrote.
  Frame Read(std::string_view name) const {
    Bitmap file(folder_.PathOf(name));
    EXPECT_EQ(file.LoadFromSourceFile(), ImageStatus::Done) << name;
    std::vector<Pixel> pixels;
    const PixelSize size = file.GetSize();
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        pixels.push_back(*reinterpret_cast<const Pixel*>(file.PixelAddress(x, y)));
      }
    }
    return {size, pixels};
  }

  /// Every pixel off the panel's outline is the panel's colour or `background` (`background` at
  /// each pixel when it is a function of the position).
  template <typename Background>
  void ExpectPanelOver(const Frame& frame, Background background) const {
    ASSERT_EQ(frame.size, kSize);
    for (int y = 0; y < kSize.height; ++y) {
      for (int x = 0; x < kSize.width; ++x) {
        if (OnPanelEdge(x, y)) continue;
        ASSERT_THAT(frame.At(x, y), IsColour(InPanel(x, y) ? kPanel : background(x, y), 0))
            << x << ", " << y;
      }
    }
  }

  TempFolder folder_;
  std::string scene_;
};

TEST_F(RenderScene, SaysWhyItStops) {
  folder_.Write("garbage.scn", "not a scene at all");
  // The objects chunk ends before its records do.
  sw::ChunkFile cut = sw::EncodeChunks(PanelScene());
  cut.Body(sw::ChunkType::Objects).resize(6);
  folder_.Write("cut.scn", cut.Join());
  sw::Scene doubled = PanelScene();
  doubled.settings.edgeOptions = 2;  // 2 x 2 supersampling
  folder_.Write("doubled.scn", sw::Encode(doubled));
  const std::string out = Native("x.tga");
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string message;
  };
  const Case cases[] = {
      {{"--scene", Native("none.scn"), "--out", out},
       1,
       "render_scene: scene file " + Native("none.scn") + " does not exist\n"},
      {{"--scene", Native("garbage.scn"), "--out", out},
       1,
       "render_scene: scene file " + Native("garbage.scn") +
           " cannot be read: it is not a scene file of a format that can be read (reading "
           "stopped at byte 0)\n"},
      {{"--scene", Native("cut.scn"), "--out", out}, 1, "chunk, which starts at byte "},
      {{"--scene", scene_, "--size", "0x0", "--out", out},
       2,
       "render_scene: --size 0x0: the width and the height must be at least 1\nusage:"},
      {{"--scene", scene_, "--size", "20000x20000", "--out", out},
       2,
       "render_scene: --size 20000x20000: the renderer draws frames of at most 8192 x 8192 "
       "pixels\n"},
      {{"--scene", Native("doubled.scn"), "--size", "5000x4000", "--out", out},
       3,
       "render_scene: the renderer could not set the frame up (a frame drawn at double "
       "resolution may be at most 4096 x 4096 pixels)\n"},
      {{"--scene", scene_, "--size", "64x48", "--region", "0,0,65,10", "--out", out},
       2,
       "render_scene: --region must be a rectangle of at least one pixel within the frame of 64 "
       "x 48\n"},
      {{"--scene", scene_, "--views", "3", "--render-to", out},
       2,
       "render_scene: --views goes with --out: it draws the views\n"},
      {{"--scene", scene_, "--type", "1", "--render-to", out, "--over", Native("missing.tga")},
       1,
       "render_scene: picture to render over " + Native("missing.tga") + " does not exist\n"},
      {{"--scene", scene_, "--background", Native("nothing.bmp"), "--out", out},
       1,
       "render_scene: background picture " + Native("nothing.bmp") + " does not exist\n"},
      {{"--scene", scene_, "--type", "1", "--render-to", Native("none/x.tga")},
       1,
       "render_scene: cannot make " + Native("none/x.tga") + ", or memory ran short\n"},
      {{"--scene", scene_, "--placement", "middle", "--out", out},
       2,
       "render_scene: --placement wants letterbox, crop, stretch or tile, not middle\n"},
  };
  for (const Case& c : cases) {
    const RenderSceneRun run = Run(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments[1] << " " << c.arguments[2];
    if (c.exitCode == 2) {
      EXPECT_THAT(run.errors, StartsWith(c.message));
    } else if (c.message.starts_with("render_scene")) {
      EXPECT_EQ(run.errors, c.message);
    } else {
      EXPECT_THAT(run.errors, HasSubstr(c.message));
      EXPECT_THAT(run.errors, HasSubstr("is damaged or cut short (reading stopped at byte "));
    }
  }
  EXPECT_FALSE(FileExists(folder_.PathOf("x.tga")));
}

TEST_F(RenderScene, RendersIntoAFileInTheFormatAskedFor) {
  for (const auto& [format, name] : {std::pair{"tga", "frame.tga"}, {"bmp", "frame.bmp"}}) {
    const RenderSceneRun run = Run({"--scene", scene_, "--type", "1", "--size", "64x48",
                                    "--render-to", Native(name), "--format", format});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(ProbeImageFile(folder_.PathOf(name)).code,
              std::string(format) == "tga" ? ImageFileTypeCode::Tga : ImageFileTypeCode::Bmp);
    ExpectPanelOver(Read(name), [](int, int) { return kBackground; });
  }
}

TEST_F(RenderScene, RendersOverAFileButNeverIntoIt) {
  // A grey picture of the output's size to render over.
  Bitmap grey(kSize, PixelCode::Argb32);
  for (int y = 0; y < kSize.height; ++y) {
    for (int x = 0; x < kSize.width; ++x) {
      *reinterpret_cast<Pixel*>(grey.PixelAddress(x, y)) = Pixel::FromRgb(90, 90, 90);
    }
  }
  grey.SetSourceFile(
      CreateImageFile(ImageFileType{.code = ImageFileTypeCode::Tga}, folder_.PathOf("grey.tga")));
  ASSERT_EQ(grey.SaveToSourceFile(PixelCode::Argb32), ImageStatus::Done);
  const std::vector<uint8_t> before = folder_.Read("grey.tga");

  RenderSceneRun run = Run({"--scene", scene_, "--type", "1", "--size", "64x48", "--render-to",
                            Native("over.tga"), "--over", Native("grey.tga")});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  ExpectPanelOver(Read("over.tga"), [](int, int) { return Pixel::FromRgb(90, 90, 90); });

  run = Run({"--scene", scene_, "--type", "1", "--size", "64x48", "--render-to", Native("GREY.tga"),
             "--over", Native("grey.tga")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.errors, "render_scene: " + Native("GREY.tga") +
                            " is the picture it is rendered over: write another file\n");
  EXPECT_EQ(folder_.Read("grey.tga"), before);
}

/// A picture of four colours, one in each quarter.
void WriteQuarters(const TempFolder& folder, std::string_view name) {
  Bitmap picture(PixelSize{8, 8}, PixelCode::Argb32);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      *reinterpret_cast<Pixel*>(picture.PixelAddress(x, y)) =
          y < 4 ? (x < 4 ? kRed : kGreen) : (x < 4 ? kYellow : kWhite);
    }
  }
  picture.SetSourceFile(
      CreateImageFile(ImageFileType{.code = ImageFileTypeCode::Bmp}, folder.PathOf(name)));
  ASSERT_EQ(picture.SaveToSourceFile(PixelCode::Rgb32), ImageStatus::Done);
}

// Stretched over the frame, as the add-in places a background, each quarter of the picture covers
// a quarter of the frame, through the views and into a file alike.
TEST_F(RenderScene, StretchesABackgroundPictureOverTheFrame) {
  WriteQuarters(folder_, "quarters.bmp");
  const auto quarter = [](int x, int y) {
    return y < kSize.height / 2 ? (x < kSize.width / 2 ? kRed : kGreen)
                                : (x < kSize.width / 2 ? kYellow : kWhite);
  };
  for (const char* road : {"--out", "--render-to"}) {
    const RenderSceneRun run =
        Run({"--scene", scene_, "--type", "1", "--size", "64x48", "--background",
             Native("quarters.bmp"), road, Native("stretched.tga")});
    ASSERT_EQ(run.exitCode, 0) << road << ": " << run.errors;
    const Frame frame = Read("stretched.tga");
    ASSERT_EQ(frame.size, kSize);
    // On pixels that fall on whole pixels of the picture (every eighth), away from the lines
    // where the quarters meet, which the scaling blends.
    for (const auto& [x, y] : {std::pair{8, 6}, {56, 6}, {8, 42}, {56, 42}, {16, 18}, {48, 30}}) {
      EXPECT_THAT(frame.At(x, y), IsColour(quarter(x, y), 0)) << road << " " << x << ", " << y;
    }
    EXPECT_THAT(frame.At(32, 24), IsColour(kPanel, 0)) << road;
  }
}

TEST_F(RenderScene, RedrawsARegionAndThreeViews) {
  // Rows 8 to 29 from the top: the region lies above the middle of the frame.
  for (const char* type : {"0", "1", "2"}) {
    ASSERT_EQ(
        Run({"--scene", scene_, "--type", type, "--size", "64x48", "--out", Native("whole.tga")})
            .exitCode,
        0);
    const Frame whole = Read("whole.tga");
    if (std::string_view(type) != "0") ExpectPanelOver(whole, [](int, int) { return kBackground; });
    const RenderSceneRun run = Run({"--scene", scene_, "--type", type, "--size", "64x48",
                                    "--region", "10,8,40,30", "--out", Native("part.tga")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const Frame part = Read("part.tga");
    for (int y = 0; y < kSize.height; ++y) {
      for (int x = 0; x < kSize.width; ++x) {
        const bool inRegion = x >= 10 && x < 40 && y >= 8 && y < 30;
        ASSERT_EQ(part.At(x, y), inRegion ? whole.At(x, y) : Pixel{})
            << "type " << type << " at " << x << ", " << y;
      }
    }
  }

  // The three editing views at 640 x 480, in wireframe: the frame and the dividers are drawn in
  // the colour that stands out from the blue background, white.
  ASSERT_EQ(Run({"--scene", scene_, "--type", "0", "--size", "640x480", "--views", "3", "--out",
                 Native("views.tga")})
                .exitCode,
            0);
  const Frame views = Read("views.tga");
  // The dividing column x = 415, and the middle row y = 240 (rows count down from 479).
  EXPECT_THAT(views.At(415, 479 - 300), IsColour(kWhite, 0));
  EXPECT_THAT(views.At(500, 479 - 240), IsColour(kWhite, 0));
  EXPECT_THAT(views.At(31, 479 - 200), IsColour(kWhite, 0));
  EXPECT_THAT(views.At(10, 10), IsColour(kBackground, 0));
}

// A region rendered into a file is a file of the region's size, which holds the pixels that the
// whole frame rendered into a file has there, over the part of the stretched background that lies
// under them.
// A host redraws its views before it renders a frame into a file, and that redraw makes the
// reflections of mirrors; render_scene does the same, so that a frame in a file shows the mirror
// as the views do. A red box stands off centre before a black unlit mirror: in the shaded frame,
// which draws no reflections, red is the box alone; at full quality the mirror shows the box again
// beside it, and the file holds exactly what the views show.
TEST_F(RenderScene, AFrameInAFileShowsTheMirrorAsTheViewsDo) {
  sw::Scene scene;
  const sw::PictureNumber mirror = scene.AddPlaceholderPicture();
  scene.AddMesh("mirror", sw::Quad(600, 400))
      .Paint({0, 0, 0})
      .Unlit()
      .Layer({.picture = mirror, .reflection = sw::Reflection::Mirror})
      .At({0, 0, -150});
  scene.AddMesh("box", sw::Box(60, 60, 60)).Paint({255, 0, 0}).Unlit().At({150, 0, 0});
  folder_.Write("mirror.scn", sw::Encode(scene));
  const auto render = [&](std::string_view type, std::vector<std::string> road) {
    std::vector<std::string> arguments{
        "--scene", Native("mirror.scn"), "--type", std::string(type), "--size", "160x120"};
    arguments.insert(arguments.end(), road.begin(), road.end());
    const RenderSceneRun run = Run(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
  };
  render("1", {"--out", Native("shaded.tga")});
  render("2", {"--out", Native("views.tga")});
  render("2", {"--render-to", Native("file.bmp"), "--format", "bmp", "--bits", "24"});
  const Frame shaded = Read("shaded.tga"), views = Read("views.tga"), file = Read("file.bmp");
  ASSERT_EQ(file.size, views.size);
  int reflected = 0;
  for (int y = 0; y < views.size.height; ++y) {
    for (int x = 0; x < views.size.width; ++x) {
      ASSERT_THAT(file.At(x, y), IsColour(views.At(x, y), 0)) << x << ", " << y;
      const auto red = [](Pixel p) { return p.red > 200 && p.green < 40 && p.blue < 40; };
      if (red(views.At(x, y)) && !red(shaded.At(x, y))) ++reflected;
    }
  }
  EXPECT_GT(reflected, 20);
}

TEST_F(RenderScene, RendersARegionIntoAFileOfItsOwnSize) {
  WriteQuarters(folder_, "quarters.bmp");
  for (const char* type : {"1", "2"}) {
    const auto render = [&](std::vector<std::string> more, std::string_view name) {
      std::vector<std::string> arguments{
          "--scene",     scene_,      "--type",       type,
          "--size",      "64x48",     "--background", Native("quarters.bmp"),
          "--render-to", Native(name)};
      arguments.insert(arguments.end(), more.begin(), more.end());
      const RenderSceneRun run = Run(arguments);
      EXPECT_EQ(run.exitCode, 0) << run.errors;
      return Read(name);
    };
    const Frame whole = render({}, "whole.tga");
    const Frame part = render({"--region", "4,2,60,30"}, "part.tga");
    ASSERT_EQ(part.size, (PixelSize{56, 28})) << type;
    for (int y = 0; y < part.size.height; ++y) {
      for (int x = 0; x < part.size.width; ++x) {
        ASSERT_EQ(part.At(x, y), whole.At(x + 4, y + 2))
            << "type " << type << " at " << x << ", " << y;
      }
    }
    // By hand: the frame's pixels (8, 6) and (56, 6) show the picture's upper quarters, red and
    // green, and (32, 24) the panel.
    EXPECT_THAT(part.At(4, 4), IsColour(kRed, 0)) << type;
    EXPECT_THAT(part.At(52, 4), IsColour(kGreen, 0)) << type;
    EXPECT_THAT(part.At(28, 22), IsColour(kPanel, 0)) << type;
  }
}

// Zoomed out to a third, a redraw shows no picture background but black, and in the three views
// the upper small view marks the middle third with a grey frame, inset by an eighth.
TEST_F(RenderScene, ZoomingOutToAThirdRedrawsTheViews) {
  WriteQuarters(folder_, "quarters.bmp");
  RenderSceneRun run = Run({"--scene", scene_, "--type", "1", "--size", "64x48", "--background",
                            Native("quarters.bmp"), "--one-third", "--out", Native("third.tga")});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  ExpectPanelOver(Read("third.tga"), [](int, int) { return kBlack; });

  run = Run({"--scene", scene_, "--type", "0", "--size", "640x480", "--views", "3", "--one-third",
             "--out", Native("views.tga")});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const Frame views = Read("views.tga");
  // The upper small view spans x 415..606 and y 241..384 (y up); inset by an eighth of that, the
  // frame's left side is at x 438 and its top at y 367.
  const Pixel grey = Pixel::FromRgb(0xB3, 0xB3, 0xB3);
  EXPECT_THAT(views.At(438, 479 - 300), IsColour(grey, 0));
  EXPECT_THAT(views.At(500, 479 - 367), IsColour(grey, 0));
  EXPECT_THAT(views.At(500, 479 - 330), testing::Not(IsColour(grey, 0)));
}

// A host asks for video levels or a palette over the finished views. On a grey background, a
// colour inside both standards' range, NTSC levels give trunc(0.925 x 100) + 19 = 111 and PAL
// limits leave it; scaling to the top of the range keys clear pixels, as the background's are,
// to black. A palette of two colours leaves a frame of three two colours.
TEST_F(RenderScene, VideoLevelsAndAPaletteReachTheFinishedViews) {
  sw::Scene scene = PanelScene();
  scene.settings.background = {100, 100, 100};
  // A green card on the right, for a third colour.
  scene.AddMesh("card", sw::Quad(sw::kSlideWidth / 10, sw::kSlideHeight / 10))
      .Paint({0, 255, 0})
      .Unlit()
      .At({sw::kSlideWidth * 0.4f, 0, 1});
  folder_.Write("grey.scn", sw::Encode(scene));
  const auto render = [&](std::vector<std::string> options) {
    std::vector<std::string> arguments{
        "--scene", Native("grey.scn"), "--type", "1", "--size", "64x48", "--out", Native("v.tga")};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const RenderSceneRun run = Run(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    return Read("v.tga");
  };
  const struct {
    std::vector<std::string> options;
    int grey;
  } cases[] = {{{}, 100},
               {{"--video", "ntsc"}, 111},
               {{"--video", "pal"}, 100},
               {{"--video-level", "50"}, 0}};
  for (const auto& [options, grey] : cases) {
    const Pixel corner = render(options).At(2, 2);
    EXPECT_EQ((std::array{corner.red, corner.green, corner.blue}),
              (std::array<uint8_t, 3>{uint8_t(grey), uint8_t(grey), uint8_t(grey)}))
        << (options.empty() ? "plain" : options[0]);
  }
  const Frame plain = render({});
  const Frame reduced = render({"--palette", "2"});
  const auto colours = [](const Frame& frame) {
    std::set<std::array<uint8_t, 3>> found;
    for (const Pixel p : frame.pixels) found.insert({p.red, p.green, p.blue});
    return found.size();
  };
  EXPECT_GT(colours(plain), 2u);
  EXPECT_EQ(colours(reduced), 2u);
  EXPECT_EQ(Run({"--scene", scene_, "--video", "secam", "--out", Native("v.tga")}).exitCode, 2);
  EXPECT_EQ(
      Run({"--scene", scene_, "--video-level", "50", "--render-to", Native("v.bmp")}).exitCode, 2);
}

// A scene's foreground picture lies over every full-quality view through its matte, but the lines
// that the redraw draws (the frame and dividers of the three views, the one-third zoom's frame) and
// its clear around the views show as drawn: the picture does not lie over them.
TEST_F(RenderScene, AForegroundLiesOverTheViewsButNotOverTheirLines) {
  // Half transparent, by its own alpha, its colours premultiplied by it.
  constexpr Pixel kOver = Pixel::FromRgb(60, 20, 100, 128);
  Bitmap picture(PixelSize{4, 4}, PixelCode::Argb32);
  picture.Clear(kOver);
  picture.SetSourceFile(
      CreateImageFile(ImageFileType{.code = ImageFileTypeCode::Tga}, folder_.PathOf("fore.tga")));
  ASSERT_EQ(picture.SaveToSourceFile(PixelCode::Argb32), ImageStatus::Done);
  sw::Scene scene = PanelScene();
  scene.settings.foregroundMatte = sw::Matte::Alpha;
  scene.AddPicture({.path = folder_.PathOf("fore.tga"), .foreground = true});
  folder_.Write("fore.scn", sw::Encode(scene));

  // Porter-Duff over, by 256ths: c = (over x 255 + under x (255 - alpha)) >> 8.
  const auto under = [&](Pixel frame) {
    const auto mix = [&](int over, int below) { return (over * 255 + below * 127) >> 8; };
    return Pixel::FromRgb(mix(kOver.red, frame.red), mix(kOver.green, frame.green),
                          mix(kOver.blue, frame.blue));
  };
  ASSERT_EQ(under(kBackground), Pixel::FromRgb(59, 19, 226));

  for (const bool oneThird : {false, true}) {
    std::vector<std::string> arguments{"--scene", Native("fore.scn"), "--type",  "2",
                                       "--size",  "640x480",          "--views", "3",
                                       "--out",   Native("views.tga")};
    if (oneThird) arguments.push_back("--one-third");
    const RenderSceneRun run = Run(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const Frame views = Read("views.tga");
    SCOPED_TRACE(oneThird ? "one third" : "whole");
    // Rows count down from 479. The large view's background, the upper small view's, and the
    // panel in the large view.
    EXPECT_THAT(views.At(60, 479 - 120), IsColour(under(kBackground), 0));
    EXPECT_THAT(views.At(590, 479 - 260), IsColour(under(kBackground), 0));
    EXPECT_THAT(views.At(223, 239), IsColour(under(kPanel), 0));
    // The frame and the dividers, white on blue; the margin outside the frame, cleared blue.
    EXPECT_THAT(views.At(415, 479 - 300), IsColour(kWhite, 0));
    EXPECT_THAT(views.At(414, 479 - 300), IsColour(kWhite, 0));
    EXPECT_THAT(views.At(500, 479 - 240), IsColour(kWhite, 0));
    EXPECT_THAT(views.At(31, 479 - 200), IsColour(kWhite, 0));
    EXPECT_THAT(views.At(607, 479 - 200), IsColour(kWhite, 0));
    EXPECT_THAT(views.At(10, 10), IsColour(kBackground, 0));
    if (oneThird) {
      // The grey frame marking the middle third in the upper small view, at x 438 and y 367.
      const Pixel grey = Pixel::FromRgb(0xB3, 0xB3, 0xB3);
      EXPECT_THAT(views.At(438, 479 - 300), IsColour(grey, 0));
      EXPECT_THAT(views.At(500, 479 - 367), IsColour(grey, 0));
    }
  }
}

// In wireframe a face of its own colour is outlined in it, and the faces after it in the object's
// colour again.
TEST_F(RenderScene, WireframeOutlinesAFaceOfItsOwnColourInItAndTheRestInTheObjects) {
  sw::Scene scene;
  scene.settings.background = {0, 0, 255};
  scene.AddMesh("cells", sw::Grid(2, 1, sw::kSlideWidth / 2, sw::kSlideHeight / 2))
      .Paint({255, 0, 0})
      .PaintFace(0, {0, 255, 0});
  folder_.Write("cells.scn", sw::Encode(scene));
  ASSERT_EQ(Run({"--scene", Native("cells.scn"), "--type", "0", "--size", "64x48", "--out",
                 Native("cells.tga")})
                .exitCode,
            0);
  const Frame frame = Read("cells.tga");
  // Whether `colour` is drawn within a pixel of (x, y).
  const auto drawnNear = [&](int x, int y, Pixel colour) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (ColourDistance(frame.At(x + dx, y + dy), colour) == 0) return true;
      }
    }
    return false;
  };
  // The grid spans columns 16..48 and rows 12..36; its cells meet at column 32.
  EXPECT_TRUE(drawnNear(16, 24, kGreen));
  EXPECT_TRUE(drawnNear(24, 12, kGreen));
  EXPECT_TRUE(drawnNear(47, 24, kRed));
  EXPECT_TRUE(drawnNear(40, 12, kRed));
  EXPECT_TRUE(drawnNear(40, 35, kRed));
  EXPECT_FALSE(drawnNear(47, 24, kGreen));
}

}  // namespace
}  // namespace loomcast
