// Textured polygons drawn by both span fills: a quad facing the camera shows its picture texel for
// texel, whatever the picture's pixel format, and tiling and windows read only the picture.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/image/bitmap.h"
#include "tests/support/raster/scan_fixture.h"
#include "tests/support/raster/texture_pictures.h"

namespace loomcast {
namespace {

constexpr PixelSize kPicture{8, 6};

/// A picture whose every texel differs from its neighbours.
uint8_t Texel(int x, int k) { return static_cast<uint8_t>(17 + 29 * x + 37 * k); }

/// One colour layer over material 0, which samples `picture` in place.
struct TexturedScene {
  test::ScanFixture fixture;
  std::unique_ptr<Bitmap> picture;
  std::vector<MaterialRenderRecord> materials;
  SpanRecord layer;

  TexturedScene(bool aBuffer, PixelCode code, PixelSize frame = kPicture)
      : fixture(frame.width, frame.height, aBuffer),
        picture(MakeGreyPicture(code, kPicture, Texel)),
        materials(1) {
    MaterialRenderRecord& m = materials[0];
    m.flags = MaterialRenderFlags(static_cast<MaterialRenderFlag>(1u));  // alpha mode 1
    m.flags.Set(MaterialRenderFlag::SampleLayer);
    m.texturePicture = picture.get();
    m.pictureSource = PictureSourceKind::InPlace;
    m.textureWindow = {0, 0, kPicture.width - 1, kPicture.height - 1};
    m.textureRectangle = m.textureWindow;
    layer.texelMinS = layer.texelMinT = 0;
    fixture.frame.materials = materials;
  }

  /// A quad over the whole frame whose texture coordinates run from (s0, t0) at the bottom left
  /// to (s1, t1) at the top right.
  void AddQuad(int32_t s0, int32_t t0, int32_t s1, int32_t t1) {
    const double w = fixture.Width(), h = fixture.Height();
    const std::vector<test::Corner> corners{{0, 0}, {w, 0}, {w, h}, {0, h}};
    const std::vector<std::vector<test::CornerTexture>> textures{
        {{s0, t0}}, {{s1, t0}}, {{s1, t1}}, {{s0, t1}}};
    test::PolygonStyle style;
    style.flags.Set(ScanPolygonFlag::PerPixelShading);
    style.flags.Set(ScanPolygonFlag::Unlit);
    ASSERT_NE(fixture.AddTexturedPolygon(corners, &layer, textures, style), nullptr);
  }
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
      if (aBuffer) {
        // Across the whole texture (65536), whose texel centres lie 0 .. width - 1 apart.
        scene.AddQuad(0, 0, 65536, 65536);
      } else {
        // Quarter texels, one texel a pixel.
        scene.AddQuad(0, 0, 4 * kPicture.width, 4 * kPicture.height);
      }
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
  struct Case {
    TexelWindow window;
    int column;  ///< The one column the window leaves, or -1 for the whole range.
  };
  for (const Case& c : {Case{{3, 0, 3, 5}, -1}, Case{{5, 5, 2, 0}, -1}}) {
    for (const bool aBuffer : {false, true}) {
      TexturedScene scene(aBuffer, PixelCode::Argb32);
      scene.materials[0].textureWindow = c.window;
      scene.materials[0].flags.Set(MaterialRenderFlag::WrapInWindow);
      scene.materials[0].flags.Set(MaterialRenderFlag::Tiled);
      if (aBuffer) {
        scene.AddQuad(0, 0, 65536, 65536);
      } else {
        scene.AddQuad(0, 0, 4 * kPicture.width, 4 * kPicture.height);
      }
      ASSERT_EQ(scene.fixture.Render(), RenderResult::Done);
      // Every pixel shows some texel of the picture, from inside the window.
      for (int y = 0; y < kPicture.height; ++y) {
        for (int x = 0; x < kPicture.width; ++x) {
          const uint8_t v = static_cast<uint8_t>(scene.fixture.Pixel(x, y));
          bool found = false;
          for (int k = 0; k < kPicture.height; ++k) {
            for (int column = 0; column < kPicture.width; ++column) {
              found = found || (Texel(column, k) == v && (c.column < 0 || column == c.column));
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
