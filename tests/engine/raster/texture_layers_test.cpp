#include "engine/raster/texture/texture_layers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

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

}  // namespace
}  // namespace loomcast
