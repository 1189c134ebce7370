// render_scene renders one frame into a file of every format and depth that the format holds, and
// programs that are not ours read back the frame that a 32-bit TGA file of it holds. A depth that
// a format cannot hold is refused before any file is made.
#include "tools/render_scene/render_scene.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "tests/support/platform/temp_folder.h"
#include "tools/scene_writer/scene_writer.h"

namespace loomcast {
namespace {

namespace sw = scene_writer;

constexpr int kWidth = 96;
constexpr int kHeight = 72;

// Commands that decode the file $f to the bytes red, green, blue, top row first.
constexpr std::string_view kMagick = "convert \"$f\" -auto-orient -depth 8 rgb:-";
constexpr std::string_view kDjpeg = "djpeg $f | convert - -depth 8 rgb:-";
constexpr std::string_view kNetpbmPcx = "pcxtoppm $f | convert - -depth 8 rgb:-";

/// A white ball and a yellow box, lit by a bulb, over blue: shaded gradients, and few enough
/// colours at 5 bits a channel for an 8-bit palette to have an entry for each.
sw::Scene LitScene() {
  sw::Scene scene;
  scene.settings.background = {20, 40, 120};
  scene.settings.ambient = {60, 60, 60};
  scene.AddBulb("Lamp", {-100, 200, 300}).Paint({255, 255, 255});
  scene.AddMesh("Ball", sw::Sphere(70, 24, 12)).Paint({230, 230, 230}).At({-60, 0, 0});
  scene.AddMesh("Box", sw::Box(80, 80, 80)).Paint({230, 200, 40}).TurnY(30).At({90, -20, 0});
  return scene;
}

class RenderSceneFormats : public testing::Test {
 protected:
  RenderSceneFormats() { folder_.Write("lit.scn", sw::Encode(LitScene())); }

  RenderSceneRun RenderTo(const std::string& name, const std::string& format,
                          const std::string& bits) const {
    const std::vector<std::string> arguments{
        "--scene",     folder_.NativePathOf("lit.scn"),
        "--type",      "1",
        "--size",      std::to_string(kWidth) + "x" + std::to_string(kHeight),
        "--render-to", folder_.NativePathOf(name),
        "--format",    format,
        "--bits",      bits};
    return RunRenderScene(arguments);
  }

  /// The file as `decoder` reads it: red, green, blue bytes, top row first.
  std::vector<uint8_t> Decode(std::string_view decoder, const std::string& name) const {
    const std::string script = "cd '" + folder_.NativePathOf("") + "' && (f=" + name + "; (" +
                               std::string(decoder) + ") >decoded) </dev/null 2>errors";
    EXPECT_EQ(std::system(script.c_str()), 0) << name;
    return folder_.Read("decoded");
  }

  TempFolder folder_;
};

/// What a file's colours are, from the frame's.
enum class Fidelity {
  Exact,
  /// Each colour is its 5-bit cell's low corner, the palette entry that stands for the cell.
  Cell,
  /// As `Cell`, but a TIFF colour map keeps 8-bit components as 16-bit values times 256, which
  /// other programs scale back by 65535, so that a component may come out one lower.
  CellOrOneBelow,
  /// What another program's JPEG writer makes of the frame at quality 95, with the colour sampled
  /// in 2 x 2 blocks, within 2 levels. (At the edges of this frame that is up to 120 levels from
  /// the frame's own colours, and 7 levels root-mean-square.)
  LikeAnotherJpegWriter,
};

TEST_F(RenderSceneFormats, EveryFormatAndDepthThatTheFormatHoldsShowsTheFramesColours) {
  ASSERT_EQ(RenderTo("frame.tga", "tga", "32").exitCode, 0);
  const std::vector<uint8_t> frame = Decode(kMagick, "frame.tga");
  ASSERT_EQ(frame.size(), size_t{3} * kWidth * kHeight);
  std::vector<uint8_t> cells;
  for (const uint8_t channel : frame) cells.push_back(channel & 0xF8);
  const std::vector<uint8_t> theirJpeg = Decode(
      "convert frame.tga -auto-orient -alpha off -quality 95 -sampling-factor 2x2 their.jpg && "
      "djpeg their.jpg | convert - -depth 8 rgb:-",
      "frame.tga");

  struct Case {
    std::string format;
    std::string bits;
    std::string_view decoder;
    Fidelity fidelity;
  };
  const Case cases[] = {
      {"tga", "24", kMagick, Fidelity::Exact},
      {"tga", "8", kMagick, Fidelity::Cell},
      {"bmp", "24", kMagick, Fidelity::Exact},
      {"bmp", "8", kMagick, Fidelity::Cell},
      {"tiff", "32", kMagick, Fidelity::Exact},
      {"tiff", "24", kMagick, Fidelity::Exact},
      {"tiff", "8", kMagick, Fidelity::CellOrOneBelow},
      {"pcx", "8", kNetpbmPcx, Fidelity::Cell},
      {"gif", "8", kMagick, Fidelity::Cell},
      {"jpeg", "24", kDjpeg, Fidelity::LikeAnotherJpegWriter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format + " " + c.bits);
    const std::string name = "out." + c.format;
    const RenderSceneRun run = RenderTo(name, c.format, c.bits);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_THAT(run.output, testing::StartsWith("result 0 "));
    const std::vector<uint8_t> decoded = Decode(c.decoder, name);
    ASSERT_EQ(decoded.size(), frame.size());
    const bool jpeg = c.fidelity == Fidelity::LikeAnotherJpegWriter;
    const std::vector<uint8_t>& expected = c.fidelity == Fidelity::Exact ? frame
                                           : jpeg                        ? theirJpeg
                                                                         : cells;
    const int lower = jpeg ? 2 : c.fidelity == Fidelity::CellOrOneBelow ? 1 : 0;
    const int above = jpeg ? 2 : 0;
    for (size_t i = 0; i < frame.size(); ++i) {
      const int off = decoded[i] - expected[i];
      ASSERT_TRUE(off >= -lower && off <= above)
          << "byte " << i << " of pixel " << i / 3 << " is " << int(decoded[i]) << " for "
          << int(expected[i]) << ", from the frame's " << int(frame[i]);
    }
    // The copy staged for a file that stores its top row first, or in 8 bits, is gone.
    EXPECT_FALSE(FileExists(folder_.PathOf(name + "~.tga")));
  }
}

TEST_F(RenderSceneFormats, ADepthThatTheFormatCannotHoldIsRefusedBeforeAnyFileIsMade) {
  struct Case {
    std::string format;
    std::string bits;
    std::string held;
  };
  const Case cases[] = {
      {"bmp", "32", "24 or 8"}, {"pcx", "32", "8"},   {"pcx", "24", "8"},
      {"gif", "24", "8"},       {"jpeg", "32", "24"}, {"jpeg", "8", "24"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format + " " + c.bits);
    const std::string name = "refused." + c.format;
    const RenderSceneRun run = RenderTo(name, c.format, c.bits);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "render_scene: " + c.format + " files cannot hold " + c.bits +
                              "-bit pixels: give --bits " + c.held + "\n");
    // No frame was rendered, so none is reported as if it had been.
    EXPECT_EQ(run.output, "");
    EXPECT_FALSE(FileExists(folder_.PathOf(name)));
  }
}

}  // namespace
}  // namespace loomcast
