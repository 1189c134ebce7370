// Textured polygons drawn by both span fills: a quad facing the camera shows its picture texel for
// texel, whatever the picture's pixel format, and tiling and windows read only the picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/image/bitmap.h"
#include "tests/support/raster/scan_fixture.h"
#include "tests/support/raster/texture_pictures.h"
#include "tests/support/raster/textured_scene.h"

namespace loomcast {
namespace {

constexpr PixelSize kPicture{8, 6};

/// A picture whose every texel differs from its neighbours.
uint8_t Texel(int x, int k) { return static_cast<uint8_t>(17 + 29 * x + 37 * k); }

/// The test picture in `code`, drawn over a frame of `frame` pixels.
struct TexturedScene : test::TexturedScene {
  TexturedScene(bool aBuffer, PixelCode code, PixelSize frame = kPicture)
      : test::TexturedScene(aBuffer, MakeGreyPicture(code, kPicture, Texel), frame) {}

  void AddQuad(int32_t s0, int32_t t0, int32_t s1, int32_t t1) {
    ASSERT_NE(test::TexturedScene::AddQuad(s0, t0, s1, t1), nullptr);
  }
  void AddPictureQuad() { ASSERT_NE(test::TexturedScene::AddPictureQuad(), nullptr); }
};

/// B, G, R of a line pixel.
uint32_t Rgb(uint32_t pixel) { return pixel & 0xFFFFFF; }
uint32_t GreyRgb(uint8_t v) { return v | v << 8 | v << 16; }

TEST(TexturedSpan, AFlatQuadShowsItsPictureTexelForTexelOnBothPaths) {
  for (const bool aBuffer : {false, true}) {
    for (const PixelCode code : {PixelCode::Grey8, PixelCode::Indexed8, PixelCode::Argb32}) {
      SCOPED_TRACE(testing::Message()
                   << "A-buffer " << aBuffer << ", format " << static_cast<int>(code));
      TexturedScene scene(aBuffer, code);
      scene.AddPictureQuad();
      ASSERT_EQ(scene.fixture.Render(), RenderResult::Done);
      for (int y = 0; y < kPicture.height; ++y) {
        for (int x = 0; x < kPicture.width; ++x) {
          // Texel row y is buffer row height - 1 - y; line y counts upwards too.
          EXPECT_EQ(Rgb(scene.fixture.Pixel(x, y)), GreyRgb(Texel(x, kPicture.height - 1 - y)))
              << x << ", " << y;
        }
      }
    }
  }
}

// Polygons lit at their corners take their colour layers on the vertex-colour shader: unlit, the
// layer's colour itself; lit, each channel of the lit colour c scaled by the layer, (c + 1) x
// layer >> 8.
TEST(TexturedSpan, AVertexColouredQuadLaysItsLayerOverItsLitColour) {
  constexpr std::array<uint16_t, 4> kLit{128, 64, 255, 0};
  for (const bool unlit : {true, false}) {
    SCOPED_TRACE(unlit ? "unlit" : "lit");
    TexturedScene scene(true, PixelCode::Grey8);
    const double w = kPicture.width, h = kPicture.height;
    const std::vector<test::Corner> corners{
        {0, 0, 0.5, kLit}, {w, 0, 0.5, kLit}, {w, h, 0.5, kLit}, {0, h, 0.5, kLit}};
    const std::vector<std::vector<test::CornerTexture>> textures{
        {{0, 0}}, {{65536, 0}}, {{65536, 65536}}, {{0, 65536}}};
    test::PolygonStyle style;
    style.flags.Set(ScanPolygonFlag::Unlit, unlit);
    ScanPolygon* quad =
        scene.fixture.AddTexturedPolygon(corners, scene.TakeLayer(), textures, style);
    ASSERT_NE(quad, nullptr);
    quad->layerBits = LayerBits(LayerBit::ColourLayers);
    quad->surfaceColour = {10, 20, 30, 0};
    ASSERT_EQ(scene.fixture.Render(), RenderResult::Done);
    for (int y = 0; y < kPicture.height; ++y) {
      for (int x = 0; x < kPicture.width; ++x) {
        const uint32_t texel = Texel(x, kPicture.height - 1 - y);
        const auto channel = [&](uint16_t c) { return unlit ? texel : ((c + 1) * texel) >> 8; };
        const uint32_t expected = channel(kLit[2]) | channel(kLit[1]) << 8 | channel(kLit[0]) << 16;
        EXPECT_EQ(Rgb(scene.fixture.Pixel(x, y)), expected) << x << ", " << y;
      }
    }
  }
}

TEST(TexturedSpan, ATiltedQuadShowsTheTexelsUnderEachPixelsFootprint) {
  // A parallelogram p0 + a e1 + b e2 (a, b in 0..1) textured across the whole picture, whose
  // texel centres lie at (width - 1) a and (height - 1) b. Each pixel wholly inside it must show a
  // texel under its own footprint: one of them when point-sampled, a mean of them when filtered.
  constexpr PixelSize kFrame{64, 48};
  const Vec2d p0{8, 4}, e1{48, 10}, e2{-8, 34};
  const double det = e1.x * e2.y - e1.y * e2.x;
  const auto texelAt = [&](double x, double y) {
    const double dx = x - p0.x, dy = y - p0.y;
    const double a = (dx * e2.y - dy * e2.x) / det, b = (e1.x * dy - e1.y * dx) / det;
    return Vec2d{a * (kPicture.width - 1), b * (kPicture.height - 1)};
  };
  for (const bool filtered : {false, true}) {
    TexturedScene scene(true, PixelCode::Argb32, kFrame);
    scene.fixture.frame.switches.filteredTextures = filtered;
    const Vec2d p1 = p0 + e1, p2 = p0 + e1 + e2, p3 = p0 + e2;
    const std::vector<test::Corner> corners{{p0.x, p0.y}, {p1.x, p1.y}, {p2.x, p2.y}, {p3.x, p3.y}};
    const std::vector<std::vector<test::CornerTexture>> textures{
        {{0, 0}}, {{65536, 0}}, {{65536, 65536}}, {{0, 65536}}};
    test::PolygonStyle style;
    style.flags.Set(ScanPolygonFlag::PerPixelShading);
    style.flags.Set(ScanPolygonFlag::Unlit);
    ASSERT_NE(scene.fixture.AddTexturedPolygon(corners, scene.TakeLayer(), textures, style),
              nullptr);
    ASSERT_EQ(scene.fixture.Render(), RenderResult::Done);
    int checked = 0;
    for (int y = 0; y < kFrame.height; ++y) {
      for (int x = 0; x < kFrame.width; ++x) {
        // The pixel's footprint in texels, widened by the half texel of the texel centres.
        double u0 = 1e9, u1 = -1e9, v0 = 1e9, v1 = -1e9;
        for (const Vec2d c : {Vec2d{0, 0}, Vec2d{1, 0}, Vec2d{0, 1}, Vec2d{1, 1}}) {
          const Vec2d t = texelAt(x + c.x, y + c.y);
          u0 = std::min(u0, t.x), u1 = std::max(u1, t.x), v0 = std::min(v0, t.y),
          v1 = std::max(v1, t.y);
        }
        if (u0 < 0 || v0 < 0 || u1 > kPicture.width - 1 || v1 > kPicture.height - 1) continue;
        int low = 255, high = 0;
        bool shown = false;
        const uint8_t value = static_cast<uint8_t>(scene.fixture.Pixel(x, y));
        for (int j = static_cast<int>(std::floor(v0 - 0.5));
             j <= static_cast<int>(std::ceil(v1 + 0.5)); ++j) {
          for (int i = static_cast<int>(std::floor(u0 - 0.5));
               i <= static_cast<int>(std::ceil(u1 + 0.5)); ++i) {
            if (i < 0 || j < 0 || i >= kPicture.width || j >= kPicture.height) continue;
            const uint8_t texel = Texel(i, kPicture.height - 1 - j);
            low = std::min<int>(low, texel);
            high = std::max<int>(high, texel);
            shown = shown || texel == value;
          }
        }
        if (filtered) {
          EXPECT_TRUE(low <= value && value <= high) << x << ", " << y << ": " << int{value};
        } else {
          EXPECT_TRUE(shown) << x << ", " << y << ": " << int{value};
        }
        ++checked;
      }
    }
    EXPECT_GT(checked, 600);
  }
}

TEST(TexturedSpan, TilingRepeatsThePictureWithoutASeam) {
  // The plain path over three picture widths, the layer wrapped: every pixel reads the texel one
  // further along, modulo the width, so the repeats join without a doubled or skipped texel.
  TexturedScene scene(false, PixelCode::Grey8, {3 * kPicture.width, kPicture.height});
  scene.layer.flags.Set(LayerFlag::MappedOrNegative);
  scene.AddQuad(0, 0, 4 * 3 * kPicture.width, 4 * kPicture.height);
  ASSERT_EQ(scene.fixture.Render(), RenderResult::Done);
  // The picture row that the line shows: the one holding all of its values.
  const auto columnIn = [&](int k, int x) {
    const uint8_t v = static_cast<uint8_t>(scene.fixture.Pixel(x, 0));
    for (int c = 0; c < kPicture.width; ++c) {
      if (Texel(c, k) == v) return c;
    }
    return -1;
  };
  int row = -1;
  for (int k = 0; k < kPicture.height && row < 0; ++k) {
    bool all = true;
    for (int x = 0; x < 3 * kPicture.width; ++x) all = all && columnIn(k, x) >= 0;
    if (all) row = k;
  }
  ASSERT_GE(row, 0);
  for (int x = 1; x < 3 * kPicture.width; ++x) {
    EXPECT_EQ(columnIn(row, x), (columnIn(row, x - 1) + 1) % kPicture.width) << x;
  }
}

TEST(TexturedSpan, OneTexelAndReversedWindowsDraw) {
  for (const TexelWindow window : {TexelWindow{3, 0, 3, 5}, TexelWindow{5, 5, 2, 0}}) {
    for (const bool aBuffer : {false, true}) {
      TexturedScene scene(aBuffer, PixelCode::Argb32);
      scene.materials[0].textureWindow = window;
      scene.materials[0].flags.Set(MaterialRenderFlag::WrapInWindow);
      scene.materials[0].flags.Set(MaterialRenderFlag::Tiled);
      scene.AddPictureQuad();
      ASSERT_EQ(scene.fixture.Render(), RenderResult::Done);
      // Every pixel shows some texel of the picture.
      for (int y = 0; y < kPicture.height; ++y) {
        for (int x = 0; x < kPicture.width; ++x) {
          const uint8_t v = static_cast<uint8_t>(scene.fixture.Pixel(x, y));
          bool found = false;
          for (int k = 0; k < kPicture.height; ++k) {
            for (int column = 0; column < kPicture.width; ++column) {
              found = found || Texel(column, k) == v;
            }
          }
          EXPECT_TRUE(found) << aBuffer << ": " << x << ", " << y << " = " << int{v};
        }
      }
    }
  }
}

}  // namespace
}  // namespace loomcast
