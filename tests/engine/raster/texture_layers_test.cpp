#include "engine/raster/texture/texture_layers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/numeric.h"
#include "engine/image/bitmap.h"
#include "tests/support/raster/texture_pictures.h"

namespace loomcast {
namespace {

constexpr uint32_t kAlphaMode1 = 1u;
constexpr uint32_t kAlphaMode3 = 3u;
constexpr uint32_t kAlphaSourceBits = 1u << 6;  ///< Alpha source 1: an alpha layer.

/// A frame with one material per entry of `flags` and the layers over them, chained in order.
struct Layers {
  FrameArena arena;
  ScanlineFrame frame{arena};
  std::vector<MaterialRenderRecord> materials;
  std::vector<SpanRecord> layers;

  explicit Layers(const std::vector<uint32_t>& flags)
      : materials(flags.size()), layers(flags.size()) {
    for (size_t i = 0; i < flags.size(); ++i) {
      materials[i].flags = MaterialRenderFlags(static_cast<MaterialRenderFlag>(flags[i]));
      layers[i].materialIndex = static_cast<uint16_t>(i);
      layers[i].texelMinS = layers[i].texelMinT = 0;
      if (i + 1 < flags.size()) layers[i].next = &layers[i + 1];
    }
    frame.materials = materials;
  }
  const SpanRecord* First() const { return layers.data(); }
};

LayerPixelResult Result(uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint8_t coverage = 255,
                        uint8_t alphaSource = 0) {
  return {Pixel::FromRgb(r, g, b, a), alphaSource, coverage};
}

TEST(CombineLayerColours, LayersTakeTheirShareFrontToBackOverTheBase) {
  struct Case {
    const char* what;
    std::vector<uint32_t> flags;
    std::vector<LayerPixelResult> results;
    std::array<uint16_t, 3> expected;
  };
  const std::array<uint8_t, 3> base{40, 80, 120};
  const std::vector<Case> cases{
      {"an opaque layer hides the rest",
       {kAlphaMode1, kAlphaMode1},
       {Result(200, 100, 50, 255), Result(9, 9, 9, 255)},
       {200, 100, 50}},
      {"a clear layer shows the base", {kAlphaMode1}, {Result(200, 100, 50, 0)}, {40, 80, 120}},
      {"a first layer that is no colour layer stops the list",
       {0, kAlphaMode1},
       {Result(200, 100, 50, 255), Result(1, 2, 3, 255)},
       {40, 80, 120}},
      // a = (129 x 255) >> 8 = 128; colour (c + 1) x 128 >> 8; base x (256 - 128) >> 8.
      {"a half-covering layer blends with the base",
       {kAlphaMode1},
       {Result(200, 100, 50, 128)},
       {100 + 20, 50 + 40, 25 + 60}},
  };
  for (const Case& c : cases) {
    Layers layers(c.flags);
    EXPECT_EQ(CombineLayerColours(layers.frame, layers.First(), c.results, base), c.expected)
        << c.what;
  }
}

TEST(CombineLayerColours, AMaskThatMissedThePixelLetsTheLayerThrough) {
  Layers layers({kAlphaMode1, 0});
  layers.layers[0].partner = &layers.layers[1];
  std::vector<LayerPixelResult> results{Result(200, 100, 50, 255), Result(0, 0, 0, 0, 0, 0)};
  EXPECT_EQ(CombineLayerColours(layers.frame, layers.First(), results, {1, 2, 3}),
            (std::array<uint16_t, 3>{200, 100, 50}));
  // A mask that covers with alpha source 0 removes the layer.
  results[1] = Result(0, 0, 0, 255, 255, 0);
  EXPECT_EQ(CombineLayerColours(layers.frame, layers.First(), results, {1, 2, 3}),
            (std::array<uint16_t, 3>{1, 2, 3}));
}

TEST(ApplyLayerFactors, AlphaSpecularAndSelfIlluminationLayersScaleTheirFactors) {
  Layers layers({kAlphaSourceBits, 0, 0});
  layers.layers[1].flags.Set(LayerFlag::SpecularMapSource);
  layers.layers[2].flags.Set(LayerFlag::MaskSource);
  const std::vector<LayerPixelResult> results{Result(0, 0, 0, 255, 255, 127),
                                              Result(0, 0, 0, 255, 255, 63),
                                              Result(0, 0, 0, 255, 255, 128)};
  PixelLayerTotals totals;
  ApplyLayerFactors(layers.frame, layers.First(), results, totals);
  EXPECT_EQ(totals.layerAlpha, (256 * ((127 * 255) >> 8)) >> 8);
  EXPECT_EQ(totals.specularMapValue, (256 * 63) >> 8);
  EXPECT_EQ(totals.selfIllumination, 128);
}

TEST(SetupPixelLayers, ALayersAlphaFollowsItsModeAndCoverage) {
  // A 32-bit picture of alpha 100; footprints wholly on it, and half off its window.
  const auto picture = MakeGreyPicture(
      PixelCode::Argb32, {4, 4}, [](int, int) { return uint8_t{100}; }, true);
  struct Case {
    uint32_t alphaMode;
    bool halfOff;
    uint8_t expectedAlpha;
  };
  for (const Case c : {Case{kAlphaMode1, false, 255}, Case{kAlphaMode3, false, 100},
                       Case{kAlphaMode1, true, 128}, Case{kAlphaMode3, true, (129 * 100) >> 8}}) {
    Layers layers({c.alphaMode | kAlphaSourceBits});
    MaterialRenderRecord& m = layers.materials[0];
    m.flags.Set(MaterialRenderFlag::SampleLayer);
    m.flags.Set(MaterialRenderFlag::FullPictureSize);
    m.texturePicture = picture.get();
    m.pictureSource = PictureSourceKind::InPlace;
    m.textureWindow = {c.halfOff ? 2 : 0, 0, 3, 3};
    layers.frame.switches.aBuffer = true;
    layers.frame.switches.filteredTextures = true;
    // Raw coordinates in 1/65536 of the picture: columns and rows 1 .. 3 (the second half of
    // the picture when the window starts at column 2).
    const LayerCorners corners{{{0, 3 << 14}, {0, 1 << 14}},
                               {{3 << 14, 3 << 14}, {3 << 14, 1 << 14}}};
    std::array<LayerPixelResult, 1> results{};
    PixelLayerTotals totals;
    (void)SetupPixelLayers({.frame = layers.frame}, layers.First(), {&corners, 1}, results, totals);
    EXPECT_EQ(results[0].colour.alpha, c.expectedAlpha)
        << "mode " << c.alphaMode << (c.halfOff ? " half off" : "");
    EXPECT_EQ(results[0].alphaSource, 100);
  }
}

TEST(SampleEnvironmentLayer, AnglesMapByTheMaterialsMappingAndTheMaskStillApplies) {
  // Every texel its own grey: 20 per column, and the buffer row (rows count down from the top).
  constexpr PixelSize kSize{9, 5};
  const auto picture = MakeGreyPicture(
      PixelCode::Argb32, kSize, [](int x, int k) { return static_cast<uint8_t>(20 * x + k); });
  constexpr uint32_t kSphere = 1u << 8, kRendered = 3u << 8;
  const auto greyAt = [&](double column, double row) {
    const int k = kSize.height - 1 - static_cast<int>(row);
    return static_cast<uint8_t>(20 * static_cast<int>(column) + k);
  };
  struct Case {
    const char* what;
    uint32_t mapping;
    double column, row;  ///< The texel whose centre the angles name.
    bool masked = false;
    /// The window is kept in fractions and names the rectangle that the angles spread over.
    bool rectangle = false;
  };
  // Picture-size mapping: a turn across the picture less one texel, half a turn up it. The
  // sphere's planar mapping: its origin (2, 1) and size (4, 2), in texels.
  const double turn = 65536.0 / (kSize.width - 1), half = 65536.0 / (kSize.height - 1);
  const std::vector<Case> cases{
      {"by the picture's size", kRendered, 6.5, 2.5},
      {"by the material's origin and size", kSphere, 2 + 4 * 0.375, 1 + 2 * 0.75},
      {"masked away", kRendered, 6.5, 2.5, true},
      // The window's fractions: columns 2..6 and rows 1..3 of the picture less one texel;
      // angles (0.3, 0.6) fall 0.3 and 0.6 of the way across them.
      {"through a rectangle of window fractions", kSphere, 2 + 4 * 0.3, 1 + 2 * 0.6, false, true},
  };
  for (const Case& c : cases) {
    Layers layers({c.mapping, 0});
    MaterialRenderRecord& m = layers.materials[0];
    m.flags.Set(MaterialRenderFlag::SampleLayer);
    m.texturePicture = picture.get();
    m.pictureSource = PictureSourceKind::InPlace;
    m.textureWidth = static_cast<uint16_t>(kSize.width);
    m.textureHeight = static_cast<uint16_t>(kSize.height);
    m.textureWindow = {0, 0, kSize.width - 1, kSize.height - 1};
    m.textureRectangle = m.textureWindow;
    m.originAndExtent = {2 * 256, 1 * 256, 4, 2};
    if (c.rectangle) {
      m.flags.Set(MaterialRenderFlag::WindowInFractions);
      m.textureWindow = {65535 * 2 / 8, 65535 / 4, 65535 * 6 / 8, 65535 * 3 / 4};
    }
    SpanRecord& layer = layers.layers[0];
    // Wrapped in the window, a point sample lands within the window's period from column 0.
    if (!c.rectangle) layer.flags.Set(LayerFlag::MappedOrNegative);
    if (c.masked) layer.partner = &layers.layers[1];
    const LayerPlan plan = PlanEnvironmentLayer(layers.frame, layer);
    ASSERT_TRUE(plan.sampled) << c.what;
    // All four corners at one point: the texel under it.
    const TexelPoint angles =
        c.rectangle ? TexelPoint{Truncate<int32_t>(0.3 * 65536), Truncate<int32_t>(0.6 * 65536), 0}
        : c.mapping == kSphere
            ? TexelPoint{Truncate<int32_t>(0.375 * 65536), Truncate<int32_t>(0.75 * 65536), 0}
            : TexelPoint{Truncate<int32_t>(c.column * turn), Truncate<int32_t>(c.row * half), 0};
    // The mask layer covers with alpha source 0: nothing of the environment is left.
    const std::array<LayerPixelResult, 2> results{LayerPixelResult{}, Result(0, 0, 0, 255, 255, 0)};
    const LayerPixelResult r = SampleEnvironmentLayer(
        {.frame = layers.frame}, plan, {angles, angles, angles, angles}, layers.First(), results);
    const uint8_t expected = c.masked ? 0 : greyAt(c.column, c.row);
    EXPECT_EQ(r.coverage, 255) << c.what;
    // Covered all over, the picture's own alpha (0 here) stays.
    EXPECT_EQ(r.colour, Pixel::FromRgb(expected, expected, expected, 0)) << c.what;
  }
}

}  // namespace
}  // namespace loomcast
