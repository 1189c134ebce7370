// Half see-through surfaces written as scene files, in every way a surface can be shaded and in
// every render type: what the frame shows of the surface and of the background behind it, worked
// out from the compositing rules by hand.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/render/software_frame.h"
#include "tests/support/scene_file/scene_loading.h"

namespace loomcast {
namespace {

namespace sw = scene_writer;

using TranslucentFrame = WrittenSceneTest;

struct Surface {
  const char* name;
  sw::Shading shading;
};
void PrintTo(const Surface& surface, std::ostream* out) { *out << surface.name; }

class TranslucentSurface : public TranslucentFrame, public testing::WithParamInterface<Surface> {};

/// A frame's pixel as a host's picture holds it: colour, and alpha 255 for opaque.
struct Shown {
  int red, green, blue, alpha;
  bool operator==(const Shown&) const = default;
};
void PrintTo(const Shown& s, std::ostream* out) {
  *out << "rgba(" << s.red << ", " << s.green << ", " << s.blue << ", " << s.alpha << ')';
}
Shown ShownAt(const Frame& frame, int right, int up) {
  const Pixel p = frame.FromCentre(right, up);
  return {p.red, p.green, p.blue, p.alpha};
}

TEST_P(TranslucentSurface, ShowsHalfOfWhatLiesBehindItAsTheRenderTypeComposes) {
  // An unlit white quad of transparency h = 128 over a background of (0, 0, 134), which the frame
  // keeps clear (line alpha 255). At full quality the quad is a fragment that the line composes
  // over the background, in sixteenths of a level over the 16 samples: what lies behind is
  // S = 16 x 134 in blue and 0 in red and green, of which the quad lets vc = (h S) >> 8 through,
  // and its own colour adds (255 m >> 8) = 127 (m = 256 - h) over what vc leaves of the
  // 16 x 4080 that the samples can hold: blue (1072 + 127 x (65280 - 1072) x 16 / 65280) >> 4 =
  // (1072 + 1998) >> 4 = 191, red and green 127. Its alpha is the background's clear 16 x 255
  // scaled by h, (4080 x 128 >> 8) >> 4 = 127, which a picture holds as 255 - 127 = 128. With
  // the background hidden, the quad keeps its whole colour and the same alpha, for a host to lay
  // over its own. Shaded (render type 1) surfaces are not composed: the quad's colour replaces the
  // background's, and only its alpha, 255 - 128 = 127, says that it is half clear. A wireframe
  // shows the background through the quad's middle. The way the quad is shaded changes none of
  // it.
  struct Case {
    RenderType type;
    bool backgroundShown;
    Shown centre;
  };
  const Case cases[] = {
      {RenderType::FullQuality, true, {127, 127, 191, 128}},
      {RenderType::FullQuality, false, {255, 255, 255, 128}},
      {RenderType::Shaded, true, {255, 255, 255, 127}},
      {RenderType::Shaded, false, {255, 255, 255, 127}},
      {RenderType::Wireframe, true, {0, 0, 134, 0}},
  };
  for (const Case& c : cases) {
    sw::Scene scene;
    scene.settings.background = {0, 0, 134};
    scene.settings.showBackground = c.backgroundShown;
    scene.AddMesh("Pane", sw::Quad(100, 80))
        .Paint({255, 255, 255})
        .Unlit()
        .Shade(GetParam().shading)
        .Transparency(128);
    const Frame frame = Render(scene, c.type);
    const std::string label = "render type " + std::to_string(static_cast<int>(c.type)) +
                              (c.backgroundShown ? ", background shown" : ", background hidden");
    EXPECT_EQ(ShownAt(frame, 0, 0), c.centre) << label;
    EXPECT_EQ(ShownAt(frame, 20, -15), c.centre) << label;
    // Beside the quad the background shows, clear, or nothing where it is hidden.
    const Shown beside = c.backgroundShown ? Shown{0, 0, 134, 0} : Shown{0, 0, 0, 0};
    EXPECT_EQ(ShownAt(frame, 80, 60), beside) << label;
  }
}

INSTANTIATE_TEST_SUITE_P(Shadings, TranslucentSurface,
                         testing::Values(Surface{"Faceted", sw::Shading::Faceted},
                                         Surface{"PerVertex", sw::Shading::PerVertex},
                                         Surface{"PerPixel", sw::Shading::PerPixel}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace loomcast
