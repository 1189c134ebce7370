// Coverage at the outlines of polygons, written as scene files and rendered at full quality: which
// samples a polygon takes where its corners and edges lie exactly on sample centres, how surfaces
// of two objects that touch in depth share a pixel, and what the scene's precise-edge option adds
// to a span.
//
// The engine's camera sees the plane z = 0 one unit to a pixel, with the frame's centre at
// (100, 75) pixels, so a point (x, y) of the plane lies at screen (100 + x, 75 + y). Lines count
// up the screen from line 0, the frame's bottom row; a pixel's 4 x 4 samples sit at the centres of
// its quarter columns and of its four sub-lines.
#include <gtest/gtest.h>

#include <vector>

#include "engine/image/bitmap.h"
#include "engine/image/image_handle.h"

#include "tests/support/device/device_fixture.h"
#include "tests/support/render/software_frame.h"
#include "tests/support/scene_file/scene_loading.h"

namespace loomcast {
namespace {

namespace sw = scene_writer;

constexpr double kCentreX = 100, kCentreY = 75;

class EdgeCoverageFrame : public DeviceTest {
 protected:
  ~EdgeCoverageFrame() override { SetRenderType(RenderType::Wireframe); }

  /// The full-quality frame of `scene`.
  static Frame Render(const sw::Scene& scene) {
    StartNewScene();
    EXPECT_TRUE(OpenScene(scene));
    const SoftwareFrame frame = RenderSoftwareFrame(kTargetSize, RenderType::FullQuality);
    EXPECT_EQ(frame.redraw, RedrawResult::Done);
    return frame.picture;
  }

  /// The colour of pixel `x` of line `line`, without its alpha.
  static Pixel AtLine(const Frame& frame, int x, int line) {
    return Opaque(frame.At(x, frame.size.height - 1 - line));
  }
  static Pixel Opaque(Pixel p) { return Pixel::FromRgb(p.red, p.green, p.blue); }
};

/// The rectangle [x0, x1] x [y0, y1] of the plane, cut into a fan of triangles around `hub` by
/// corners on its sides. Every corner lies on a sample centre, so every triangle has corners
/// whose y is exactly that of a sub-line's centre, most of them between the triangle's other two.
sw::Mesh SampleCentredFan(double x0, double y0, double x1, double y1, Vec2d hub) {
  // The rim anticlockwise from the bottom-left corner, with corners along each side.
  const std::vector<Vec2d> rim = {{x0, y0},     {-4.625, y0}, {12.125, y0}, {x1, y0},
                                  {x1, -7.625}, {x1, hub.y},  {x1, y1},     {9.875, y1},
                                  {-8.125, y1}, {x0, y1},     {x0, 5.125},  {x0, -3.375}};
  sw::Mesh mesh;
  const auto vertex = [](Vec2d p) {
    return Vec3{static_cast<float>(p.x), static_cast<float>(p.y), 0};
  };
  mesh.vertices.push_back(vertex(hub));
  for (const Vec2d& corner : rim) mesh.vertices.push_back(vertex(corner));
  for (size_t i = 0; i < rim.size(); ++i) {
    const auto corner = static_cast<uint16_t>(i + 1);
    const auto next = static_cast<uint16_t>(i + 1 == rim.size() ? 1 : i + 2);
    mesh.faces.push_back({{{0}, {corner}, {next}}});
  }
  return mesh;
}

TEST_F(EdgeCoverageFrame, AMeshOnSampleCentresCoversEachSampleOnceAndItsOutlineFromOneSide) {
  // A half-clear white fan over black, so that a sample covered twice would show as well as one
  // left out: n samples covered once give (255 x 128 >> 8) x n >> 4 = 127 n >> 4 in each channel.
  // A sample on the outline belongs to the fan when it lies on its right or its upper side (the
  // larger x or line), not on its left or lower side: an edge that starts on a sub-line's centre
  // does not cross it, one that ends there does.
  constexpr double kX0 = -20.375, kY0 = -12.625, kX1 = 21.125, kY1 = 13.875;
  sw::Scene scene;
  scene.AddMesh("Fan", SampleCentredFan(kX0, kY0, kX1, kY1, {1.375, 0.875}))
      .Paint({255, 255, 255})
      .Transparency(128)
      .Unlit();
  const Frame frame = Render(scene);
  int wrong = 0;
  for (int line = 0; line < frame.size.height; ++line) {
    for (int x = 0; x < frame.size.width; ++x) {
      int samples = 0;
      for (int k = 0; k < 4; ++k) {
        const double sy = line + (k + 0.5) / 4 - kCentreY;
        for (int q = 0; q < 4; ++q) {
          const double sx = x + (q + 0.5) / 4 - kCentreX;
          samples += sx > kX0 && sx <= kX1 && sy > kY0 && sy <= kY1;
        }
      }
      const auto level = static_cast<uint8_t>(127 * samples >> 4);
      const Pixel p = AtLine(frame, x, line);
      if (p.red == level && p.green == level && p.blue == level) continue;
      if (++wrong <= 5) {
        ADD_FAILURE() << "pixel " << x << " of line " << line << ": red " << +p.red << " for "
                      << +level << " (" << samples << " samples)";
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(EdgeCoverageFrame, TouchingSurfacesOfTwoObjectsShareThePixelsEvenly) {
  // Two unlit rectangles of two objects in one plane, from the same line to the same line, one
  // narrower than the other, its sides inside the other's pixels. Whichever of them a line draws
  // second lies within the depth tolerance of the first, at its very depth: it is not hidden
  // behind it, though every pixel of its span holds the other, but drawn behind it with the
  // weight (0 + 16) x 128 / 16 = 128, each channel (old x 128 >> 8) + (new x 128 >> 8).
  for (const bool redIsWide : {true, false}) {
    sw::Scene scene;
    scene.AddMesh("Red", sw::Quad(redIsWide ? 40 : 20.5f, 30)).Paint({255, 0, 0}).Unlit();
    scene.AddMesh("Green", sw::Quad(redIsWide ? 20.5f : 40, 30)).Paint({0, 255, 0}).Unlit();
    const Frame frame = Render(scene);
    for (const auto& [right, up] : {std::pair{0, 0}, std::pair{-9, 13}, std::pair{8, -14}}) {
      EXPECT_EQ(Opaque(frame.FromCentre(right, up)), Pixel::FromRgb(127, 127, 0))
          << redIsWide << ": " << right << ", " << up;
    }
    EXPECT_EQ(Opaque(frame.FromCentre(15, 0)), redIsWide ? kRed : kGreen) << redIsWide;
  }
}

/// A face whose corners lie at the given screen points, anticlockwise.
sw::Mesh OutlineOnScreen(const std::vector<Vec2d>& screen) {
  sw::Mesh mesh;
  sw::Face face;
  for (const Vec2d& p : screen) {
    face.corners.push_back({.vertex = static_cast<uint16_t>(mesh.vertices.size())});
    mesh.vertices.push_back(
        {static_cast<float>(p.x - kCentreX), static_cast<float>(p.y - kCentreY), 0});
  }
  mesh.faces.push_back(face);
  return mesh;
}

/// A white outline whose left side turns back on one line: on line 70 it runs from (95, 69.5) in
/// to (93, 70.25), out to (97, 70.5) and in again to (91, 71), in screen pixels. The line's span
/// takes its left end from the first of these edges, at pixels 93.67 and 93 (quarter 372, pixel
/// 93); the last edge crosses sub-line 3 (70.875) at 97 - 6 x 0.375 / 0.5 = 92.5, so the outline
/// also covers the two right samples of that sub-line in pixel 92, beside the span.
sw::Mesh ZigzagOutline() {
  return OutlineOnScreen(
      {{95, 69.5}, {93, 70.25}, {97, 70.5}, {91, 71}, {91, 74}, {110, 74}, {110, 69.5}});
}

/// The same outline turned over to the right (x to 200.75 - x) and ten lines up: on line 80 the
/// span takes its right end from the first edge, at pixels 107.08 and 107.75 (quarter 431, pixel
/// 107); the last edge, from (103.75, 80.5) to (109.75, 81), crosses sub-line 3 (80.875) at
/// 103.75 + 6 x 0.375 / 0.5 = 108.25, so the outline also covers the left sample of that sub-line
/// in pixel 108, beside the span.
sw::Mesh RightZigzagOutline() {
  return OutlineOnScreen({{105.75, 79.5},
                          {90.75, 79.5},
                          {90.75, 84},
                          {109.75, 84},
                          {109.75, 81},
                          {103.75, 80.5},
                          {107.75, 80.25}});
}

TEST_F(EdgeCoverageFrame, ThePreciseEdgeOptionShadesAPixelBesideTheSpan) {
  // Without the option the span stops at pixel 93 and pixel 92 keeps the black background; with
  // it the span reaches one pixel further on each side, and pixel 92 shows its two samples of
  // white, 2 x 255 >> 4 = 31, whichever shader draws it; likewise on the right. Nothing else of
  // the frame changes.
  for (const sw::Shading shading : {sw::Shading::PerPixel, sw::Shading::Faceted}) {
    std::vector<Frame> frames;
    for (const uint8_t edgeOptions : {0, 1}) {
      sw::Scene scene;
      scene.settings.edgeOptions = edgeOptions;
      scene.AddMesh("Zigzag", ZigzagOutline()).Paint({255, 255, 255}).Unlit().Shade(shading);
      scene.AddMesh("Right", RightZigzagOutline()).Paint({255, 255, 255}).Unlit().Shade(shading);
      frames.push_back(Render(scene));
    }
    const int s = static_cast<int>(shading);
    EXPECT_EQ(AtLine(frames[0], 92, 70), Pixel::FromRgb(0, 0, 0)) << s;
    EXPECT_EQ(AtLine(frames[1], 92, 70), Pixel::FromRgb(31, 31, 31)) << s;
    EXPECT_EQ(AtLine(frames[1], 100, 72), Pixel::FromRgb(255, 255, 255)) << s;
    // On the right, pixel 108 of line 80 shows its one sample of white, 255 >> 4 = 15.
    EXPECT_EQ(AtLine(frames[0], 108, 80), Pixel::FromRgb(0, 0, 0)) << s;
    EXPECT_EQ(AtLine(frames[1], 108, 80), Pixel::FromRgb(15, 15, 15)) << s;
    int changed = 0;
    for (size_t i = 0; i < frames[0].pixels.size(); ++i) {
      changed += frames[0].pixels[i] != frames[1].pixels[i];
    }
    EXPECT_EQ(changed, 2) << s;
  }
}

TEST_F(EdgeCoverageFrame, ThePreciseEdgeOptionLeavesTheSpansOwnPixelsAsTheyWere) {
  // Lit at its corners by a lamp close in front, the outline's colours change from pixel to pixel
  // along each span. A pixel that widens a span takes its neighbour's values, and the span's own
  // pixels go on from where they would have started: with the option, pixel 92 of line 70 shows
  // its two samples of pixel 93's colour, and no other pixel changes.
  std::vector<Frame> frames;
  for (const uint8_t edgeOptions : {0, 1}) {
    sw::Scene scene;
    scene.settings.edgeOptions = edgeOptions;
    scene.settings.ambient = {0, 0, 0};
    scene.AddMesh("Zigzag", ZigzagOutline()).Paint({255, 255, 255}).Shade(sw::Shading::PerVertex);
    scene.AddLight("Lamp", {.position = {-20, -5, 12}, .specular = false});
    frames.push_back(Render(scene));
  }
  // The lamp's light falls off across the outline: its colours are stepped, not constant.
  ASSERT_NE(AtLine(frames[0], 95, 72), AtLine(frames[0], 108, 72));
  EXPECT_EQ(AtLine(frames[0], 92, 70), Pixel::FromRgb(0, 0, 0));
  EXPECT_NE(AtLine(frames[1], 92, 70), Pixel::FromRgb(0, 0, 0));
  int changed = 0;
  for (size_t i = 0; i < frames[0].pixels.size(); ++i) {
    changed += frames[0].pixels[i] != frames[1].pixels[i];
  }
  EXPECT_EQ(changed, 1);
}

TEST_F(EdgeCoverageFrame, APixelBesideTheSpanShowsTheTexelOfItsNeighbourInTheSpan) {
  // The zigzag shows a picture of 94 columns projected from the view: pixel x shows the column
  // nearest (x + 0.5) x 93 / 199, the first and last columns' centres on the frame's edges. So
  // pixel 92 lies over column 43 (43.23) and pixel 93 over column 44 (43.70). Widened, pixel 92
  // takes pixel 93's texel, red 37 x 44 mod 256 = 92, in its two samples: 92 x 2 >> 4 = 11, and
  // blue 160 x 2 >> 4 = 20.
  constexpr int kColumns = 94;
  for (const sw::Shading shading : {sw::Shading::PerPixel, sw::Shading::Faceted}) {
    StartNewScene();
    ASSERT_TRUE(RegisterPaintedPicture("COLUMNS.TGA", {kColumns, 2}, [](int column, int) {
      return Pixel::FromRgb(static_cast<uint8_t>((37 * column) % 256), 0, 160);
    }));

    sw::Scene scene;
    scene.settings.edgeOptions = 1;
    const sw::PictureNumber columns = scene.AddPictureFile("COLUMNS.TGA");
    scene.AddMesh("Zigzag", ZigzagOutline())
        .Unlit()
        .Shade(shading)
        .Layer({.picture = columns, .projected = true});
    ASSERT_TRUE(OpenScene(scene));
    const SoftwareFrame frame = RenderSoftwareFrame(kTargetSize, RenderType::FullQuality);
    ASSERT_EQ(frame.redraw, RedrawResult::Done);
    const int s = static_cast<int>(shading);
    // Inside, pixel 100 shows column 47 (46.97) whole.
    EXPECT_EQ(AtLine(frame.picture, 100, 72), Pixel::FromRgb((37 * 47) % 256, 0, 160)) << s;
    EXPECT_EQ(AtLine(frame.picture, 92, 70), Pixel::FromRgb(11, 0, 20)) << s;
  }
}

TEST_F(EdgeCoverageFrame,
       WithThePreciseEdgeOptionAPartlyCoveredPixelTakesTheDepthOfTheOutlineInIt) {
  // A red rectangle nearly edge-on, its left side in the plane z = 0 at screen x 100.3625 (quarter
  // 1.45 of pixel 100), its right side 400 units behind at screen x 104, in front of a green wall
  // facing the eye. Both are unlit and the file's depth tolerance is 0, so a surface is either in
  // front of the wall or hidden behind it. The rectangle holds the eye's vertical lines, so its
  // depth code changes with screen x alone, and does so affinely; pixel 100 is covered by its
  // quarters 1 to 3 on every sub-line, 12 samples.
  //  - Without the option the pixel takes the depth at the centre of its covered samples, quarter
  //    (1.5 + 2.5 + 3.5) / 3 = 2.5 of the pixel.
  //  - With it, the depth of the outline inside the pixel: the mean of the corners of the span's
  //    outline cut to the pixel's column, its left side at 1.45 and the column's right side at
  //    4, quarter 2.725.
  // The wall stands where the rectangle's depth is that of quarter 2.6125, between the two, some
  // 300 depth codes from each. Without the option the pixel is red in front of green over its
  // samples: (12 x 255) >> 4 = 191 red and (4 x 255) >> 4 = 63 green; with it the rectangle is
  // behind the wall there, and the pixel is the wall's.
  constexpr double kD = sw::kEyeDistance;
  constexpr double kFar = -400;
  const auto atScreen = [&](double screenX, double z) {  // the world x seen at screen x, depth z
    return (screenX - kCentreX) * (kD - z) / kD;
  };
  const double left = atScreen(100 + 1.45 / 4, 0), right = atScreen(104, kFar);
  // Where the eye's ray through screen x 100 + 2.6125 / 4 meets the rectangle's plane.
  const double s = 2.6125 / 4 + 100 - kCentreX;
  const double t = (s - left) * kD / ((right - left) * kD + kFar * s);
  const double wallZ = kFar * t;
  sw::Mesh slab;
  const auto f = [](double v) { return static_cast<float>(v); };
  slab.vertices = {
      {f(left), -20, 0}, {f(right), -20, f(kFar)}, {f(right), 20, f(kFar)}, {f(left), 20, 0}};
  slab.faces = {{.corners = {{.vertex = 0}, {.vertex = 1}, {.vertex = 2}, {.vertex = 3}}}};
  std::vector<Frame> frames;
  for (const uint8_t edgeOptions : {0, 1}) {
    sw::Scene scene;
    scene.settings.edgeOptions = edgeOptions;
    scene.settings.depthTolerance = 0;
    scene.AddMesh("Wall", sw::Quad(600, 450))
        .Paint({0, 255, 0})
        .Unlit()
        .Shade(sw::Shading::Faceted)
        .At({0, 0, f(wallZ)});
    scene.AddMesh("Slab", slab).Paint({255, 0, 0}).Unlit().Shade(sw::Shading::Faceted);
    frames.push_back(Render(scene));
  }
  for (int line = 70; line <= 80; ++line) {
    EXPECT_EQ(AtLine(frames[0], 100, line), Pixel::FromRgb(191, 63, 0)) << line;
    EXPECT_EQ(AtLine(frames[1], 100, line), kGreen) << line;
    // Whole pixels take the depth at their centres either way, all behind the wall.
    for (const Frame& frame : frames) {
      for (const int x : {99, 101, 102, 103}) EXPECT_EQ(AtLine(frame, x, line), kGreen) << line;
    }
  }
}

}  // namespace
}  // namespace loomcast
