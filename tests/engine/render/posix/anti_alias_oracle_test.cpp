// The anti-alias filter against ImageMagick's convolution with repeated edge pixels: every kernel
// on a picture of random pixels, line by line as a frame hands them over, and a whole frame of the
// renderer filtered on its way out against the same frame rendered without the filter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/render/frame/anti_alias_filter.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/settings/render_settings.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/platform/temp_folder.h"
#include "tests/support/render/lit_scene.h"
#include "tests/support/render/software_frame.h"

namespace loomcast {
namespace {

/// ImageMagick's convolution of 32-bit B, G, R, A pixels (top row first), each channel on its own:
/// the colours of the opaque picture, and the alpha as a grey one.
class Magick {
 public:
  /// `kernel` as ImageMagick reads it, such as "3x3: 1,2,1 2,3,2 1,2,1"; it divides by the sum
  /// of the weights.
  std::vector<uint32_t> Convolve(PixelSize size, const std::vector<uint32_t>& pixels,
                                 const std::string& kernel) {
    const std::vector<uint8_t> bytes(
        reinterpret_cast<const uint8_t*>(pixels.data()),
        reinterpret_cast<const uint8_t*>(pixels.data() + pixels.size()));
    folder_.Write("in", bytes);
    const std::string geometry = std::to_string(size.width) + "x" + std::to_string(size.height);
    const std::string convolve =
        " -virtual-pixel edge -define convolve:scale=! -morphology Convolve '" + kernel +
        "' -depth 8 ";
    Run("convert -size " + geometry + " -depth 8 bgra:in -alpha off" + convolve + "bgr:colours" +
        " && convert -size " + geometry + " -depth 8 bgra:in -alpha extract" + convolve +
        "gray:alpha");
    const std::vector<uint8_t> colours = folder_.Read("colours");
    const std::vector<uint8_t> alpha = folder_.Read("alpha");
    std::vector<uint32_t> result(pixels.size());
    if (colours.size() != 3 * result.size() || alpha.size() != result.size()) {
      ADD_FAILURE() << "ImageMagick gave " << colours.size() << " and " << alpha.size() << " bytes";
      return result;
    }
    for (size_t i = 0; i < result.size(); ++i) {
      result[i] = uint32_t{colours[3 * i]} | uint32_t{colours[3 * i + 1]} << 8 |
                  uint32_t{colours[3 * i + 2]} << 16 | uint32_t{alpha[i]} << 24;
    }
    return result;
  }

 private:
  void Run(const std::string& commands) {
    const std::string script =
        "cd '" + folder_.NativePathOf("") + "' && (" + commands + ") </dev/null 2>errors";
    const std::vector<uint8_t> errors = folder_.Read("errors");
    ASSERT_EQ(std::system(script.c_str()), 0)
        << std::string(errors.begin(), errors.end()) << " from " << commands;
  }

  TempFolder folder_;
};

/// Ours truncates where ImageMagick rounds: each channel the same or one below.
void ExpectWithinRounding(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& theirs,
                          const std::string& what) {
  ASSERT_EQ(ours.size(), theirs.size());
  int mismatches = 0;
  for (size_t i = 0; i < ours.size() && mismatches < 5; ++i) {
    for (int c = 0; c < 4; ++c) {
      const int a = static_cast<int>((ours[i] >> 8 * c) & 0xFF);
      const int b = static_cast<int>((theirs[i] >> 8 * c) & 0xFF);
      if (b - a == 0 || b - a == 1) continue;
      ADD_FAILURE() << what << ": pixel " << i << " channel " << c << " is " << a
                    << ", ImageMagick " << b;
      ++mismatches;
    }
  }
}

/// Filters a picture (top row first) as a frame would: bottom line first, each line let out as
/// soon as it is ready. The result is top row first again.
std::vector<uint32_t> FilterAsFrame(PixelSize size, const std::vector<uint32_t>& pixels,
                                    const FilterKernel& kernel) {
  FrameArena arena;
  AntiAliasFilter filter;
  EXPECT_TRUE(filter.Begin(arena, kernel, size.width));
  std::vector<uint32_t> result(pixels.size());
  std::vector<uint32_t> out(static_cast<size_t>(size.width));
  std::vector<int32_t> order;
  const auto rowOf = [&](int32_t line) { return static_cast<size_t>(size.height - 1 - line); };
  const auto drain = [&] {
    // No more lines come out than went in, however the filter errs.
    while (std::ssize(order) < size.height) {
      const std::optional<int32_t> line = filter.Pop(out);
      if (!line) break;
      order.push_back(*line);
      std::copy(out.begin(), out.end(), result.begin() + rowOf(*line) * size.width);
    }
  };
  for (int32_t line = 0; line < size.height; ++line) {
    const auto row = std::span(pixels).subspan(rowOf(line) * size.width, size.width);
    filter.Push(line, row);
    drain();
    // A line is let out once the `half` lines above it are in.
    EXPECT_EQ(order.size(), static_cast<size_t>(std::max(0, line + 1 - kernel.size / 2)));
  }
  filter.Finish();
  drain();
  EXPECT_EQ(order.size(), static_cast<size_t>(size.height));
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], static_cast<int32_t>(i));
  return result;
}

/// Every kernel, written out by hand: kind 1 is the plain average, and each weighted kernel
/// divides by the sum of its weights.
struct KernelCase {
  AntiAliasSettings settings;
  const char* weights;  ///< Rows separated by spaces.

  std::string Text() const {
    const std::string side = std::to_string(settings.kernelSize);
    return side + "x" + side + ": " + weights;
  }
};
constexpr KernelCase kKernels[] = {
    {{.kernelKind = 1, .kernelSize = 3}, "1,1,1 1,1,1 1,1,1"},
    {{.kernelKind = 2, .kernelSize = 3}, "1,2,1 2,3,2 1,2,1"},
    {{.kernelKind = 3, .kernelSize = 3}, "1,3,1 3,10,3 1,3,1"},
    {{.kernelKind = 4, .kernelSize = 3}, "1,2,1 2,10,2 1,2,1"},
    {{.kernelKind = 5, .kernelSize = 3}, "2,4,2 4,10,4 2,4,2"},
    {{.kernelKind = 1, .kernelSize = 5}, "1,1,1,1,1 1,1,1,1,1 1,1,1,1,1 1,1,1,1,1 1,1,1,1,1"},
    {{.kernelKind = 2, .kernelSize = 5}, "1,2,3,2,1 2,3,4,3,2 3,4,5,4,3 2,3,4,3,2 1,2,3,2,1"},
    {{.kernelKind = 3, .kernelSize = 5}, "0,1,1,1,0 1,2,4,2,1 1,4,10,4,1 1,2,4,2,1 0,1,1,1,0"},
    {{.kernelKind = 4, .kernelSize = 5}, "1,1,2,1,1 1,2,3,2,1 2,3,10,3,2 1,2,3,2,1 1,1,2,1,1"},
    {{.kernelKind = 5, .kernelSize = 5}, "1,1,1,1,1 1,3,5,3,1 1,5,10,5,1 1,3,5,3,1 1,1,1,1,1"},
};

const KernelCase& KernelOf(const AntiAliasSettings& settings) {
  for (const KernelCase& c : kKernels) {
    if (c.settings == settings) return c;
  }
  ADD_FAILURE() << "no kernel written out for kind " << settings.kernelKind;
  return kKernels[0];
}

std::vector<FilterKernel> EveryKernel() {
  std::vector<FilterKernel> kernels;
  for (const KernelCase& c : kKernels) kernels.push_back(*AntiAliasKernel(c.settings));
  return kernels;
}

TEST(AntiAliasFilter, EveryKernelIsImageMagicksConvolutionWithRepeatedEdges) {
  constexpr PixelSize kSize{23, 17};
  std::vector<uint32_t> pixels(static_cast<size_t>(kSize.width * kSize.height));
  uint32_t state = 12345;
  for (uint32_t& pixel : pixels) {
    state = state * 214013 + 2531011;
    pixel = state ^ (state >> 13) * 0x9E3779B1u;
  }
  Magick magick;
  for (const KernelCase& c : kKernels) {
    const std::optional<FilterKernel> kernel = AntiAliasKernel(c.settings);
    ASSERT_TRUE(kernel) << c.Text();
    ExpectWithinRounding(FilterAsFrame(kSize, pixels, *kernel),
                         magick.Convolve(kSize, pixels, c.Text()),
                         "kind " + std::to_string(c.settings.kernelKind) + ", " + c.Text());
  }
}

TEST(AntiAliasFilter, KindZeroAndKindsAboveFiveAreNoFilterAndEveryKernelKeepsAUniformFrame) {
  EXPECT_FALSE(AntiAliasKernel({.kernelKind = 0, .kernelSize = 3}));
  EXPECT_FALSE(AntiAliasKernel({.kernelKind = 6, .kernelSize = 5}));
  EXPECT_FALSE(AntiAliasKernel({.kernelKind = 3, .kernelSize = 0}));
  // A file's other sizes take the 5 x 5 window rather than read past it.
  for (uint16_t size : {1, 4, 6, 200}) {
    EXPECT_EQ(AntiAliasKernel({.kernelKind = 2, .kernelSize = size})->size, 5);
  }
  const std::vector<uint32_t> uniform(7 * 6, 0xFF8040C0u);
  for (const FilterKernel& kernel : EveryKernel()) {
    EXPECT_EQ(FilterAsFrame({7, 6}, uniform, kernel), uniform) << kernel.divisor;
  }
}

std::vector<uint32_t> Words(const Frame& frame) {
  std::vector<uint32_t> words;
  for (const Pixel& pixel : frame.pixels) words.push_back(pixel.Word());
  return words;
}

class AntiAliasedFrame : public DeviceTest, public testing::WithParamInterface<RenderType> {
 protected:
  static constexpr PixelSize kSize{61, 45};
  AntiAliasedFrame() {
    SetViewportRect(Viewport::OfSize(kSize.width, kSize.height));
    UpdateProjection();
    AddLitScene();
  }
  ~AntiAliasedFrame() override { RenderSettings().antiAlias = {}; }
};

TEST_P(AntiAliasedFrame, IsTheUnfilteredFrameConvolvedByImageMagick) {
  RenderSettings().antiAlias = {};
  const SoftwareFrame plain = RenderSoftwareFrame(kSize, GetParam());
  ASSERT_EQ(plain.report.result, RenderResult::Done);
  Magick magick;
  for (const AntiAliasSettings settings : {AntiAliasSettings{.kernelKind = 4, .kernelSize = 5},
                                           AntiAliasSettings{.kernelKind = 1, .kernelSize = 3}}) {
    RenderSettings().antiAlias = settings;
    const SoftwareFrame filtered = RenderSoftwareFrame(kSize, GetParam());
    ASSERT_EQ(filtered.report.result, RenderResult::Done);
    EXPECT_NE(Words(filtered.picture), Words(plain.picture));
    ExpectWithinRounding(Words(filtered.picture),
                         magick.Convolve(kSize, Words(plain.picture), KernelOf(settings).Text()),
                         "kind " + std::to_string(settings.kernelKind));
  }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, AntiAliasedFrame,
                         testing::Values(RenderType::Shaded, RenderType::FullQuality));

}  // namespace
}  // namespace loomcast
