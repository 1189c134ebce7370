// The shipped samples, posed as the preview poses them, drawn by the OpenGL device on Mesa and by
// the software renderer on both of its paths: the same outlines, the same pictures in the same
// places, on the same background.
//
// Where the two may differ by design, the comparison makes room, and no more:
// - Lighting. The software renderer's diffuse light saturates towards the surface colour, and its
//   plain path draws texels as they are; OpenGL adds its lights up (with its own global ambient)
//   and modulates textures by them. With white lights that scales a pixel's three channels alike,
//   so a lit frame is held to the device's colours up to a brightness factor, and a second play,
//   with every object unlit, to the colours themselves.
// - The plain path interpolates texture coordinates linearly along each span, so on a tilted face
//   a picture's inner edges stand a few pixels from where perspective puts them.
// - The full-quality path covers pixels by area, so each edge has a band of blended pixels.
#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "addin/engine_lifetime.h"
#include "addin/preview/engine_host.h"
#include "addin/preview/playback.h"
#include "addin/transition/transition_folder.h"
#include "engine/device/texture_cache.h"
#include "engine/image/image_registry.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/script/media/media_source_list.h"
#include "engine/script/playback/evaluation.h"
#include "tests/support/addin/preview_rig.h"
#include "tests/support/platform/temp_folder.h"
#include "tests/support/render/software_frame.h"
#include "tools/samples/samples.h"

namespace loomcast {
namespace {

using namespace std::chrono_literals;

constexpr PixelSize kSize{160, 120};
/// Frames of the 120 that the preview plays in two seconds: early, midway and late in the turn.
constexpr int kFrames[] = {20, 50, 80};

/// How far a channel may stray, in levels of 255, beyond what the device's neighbourhood of the
/// pixel holds: texels filtered by one path and point-sampled by the other, and 8-bit rounding of
/// the lit colours.
constexpr int kLevels = 12;

/// A pixel shows the scene, not the bare background, when it differs from it by more than this.
constexpr int kBackgroundLevels = 12;

enum class Lighting { AsShipped, Unlit };

/// The smallest and largest value of each channel over a pixel and its neighbours.
struct ChannelRange {
  std::array<int, 3> lowest{255, 255, 255}, highest{0, 0, 0};

  void Add(Pixel p) {
    const std::array<int, 3> c = {p.red, p.green, p.blue};
    for (int i = 0; i < 3; ++i) {
      lowest[i] = std::min(lowest[i], c[i]);
      highest[i] = std::max(highest[i], c[i]);
    }
  }
  int Spread() const {
    int spread = 0;
    for (int i = 0; i < 3; ++i) spread = std::max(spread, highest[i] - lowest[i]);
    return spread;
  }
  /// How far `p` lies outside the range, once the range is scaled by `factor`.
  int Distance(Pixel p, double factor = 1) const {
    const std::array<int, 3> c = {p.red, p.green, p.blue};
    int worst = 0;
    for (int i = 0; i < 3; ++i) {
      const double low = lowest[i] * factor, high = std::min(255.0, highest[i] * factor);
      const double beyond = std::max({low - c[i], c[i] - high, 0.0});
      worst = std::max(worst, static_cast<int>(std::lround(beyond)));
    }
    return worst;
  }
};

ChannelRange RangeAround(const Frame& frame, int x, int y) {
  ChannelRange range;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = x + dx, ny = y + dy;
      if (nx >= 0 && ny >= 0 && nx < frame.size.width && ny < frame.size.height)
        range.Add(frame.At(nx, ny));
    }
  }
  return range;
}

/// The brightness factor, within what the two lighting laws give, that brings the device's colour
/// nearest to ours, by least squares.
double LightingFactor(Pixel ours, Pixel mesa) {
  // Facing away from the light, the plain path's unlit texel against OpenGL's ambient alone.
  constexpr double kLowest = 0.5, kHighest = 2.2;
  const std::array<double, 3> a = {static_cast<double>(ours.red), static_cast<double>(ours.green),
                                   static_cast<double>(ours.blue)};
  const std::array<double, 3> b = {static_cast<double>(mesa.red), static_cast<double>(mesa.green),
                                   static_cast<double>(mesa.blue)};
  const double norm = b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
  if (norm == 0) return 1;
  return std::clamp((a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / norm, kLowest, kHighest);
}

struct Agreement {
  int outlineOff =
      0;             ///< Drawn in one frame and more than a pixel from anything drawn in the other.
  int bare = 0;      ///< Pixels of bare background away from the outline.
  int bareOff = 0;   ///< Those whose colour differs in ours.
  int inner = 0;     ///< Pixels of the scene that lie inside a face in both frames.
  int innerOff = 0;  ///< Those that the device's neighbourhood does not hold.

  double InnerPercent() const { return inner == 0 ? 0 : 100.0 * innerOff / inner; }
};

/// For each pixel, how many of it and its neighbours show the scene, and how many there are.
struct DrawnCounts {
  std::vector<uint8_t> drawn, count, near;

  DrawnCounts(const Frame& frame, Pixel background) {
    const auto [width, height] = frame.size;
    const size_t pixels = frame.pixels.size();
    drawn.resize(pixels);
    count.resize(pixels);
    near.resize(pixels);
    for (size_t i = 0; i < pixels; ++i)
      drawn[i] = ColourDistance(frame.pixels[i], background) > kBackgroundLevels;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const size_t at = static_cast<size_t>(y) * width + x;
        for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, height - 1); ++ny) {
          for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx) {
            count[at] += drawn[static_cast<size_t>(ny) * width + nx];
            ++near[at];
          }
        }
      }
    }
  }
};

Agreement Compare(const Frame& mesa, const Frame& ours, Pixel background, Lighting lighting) {
  const DrawnCounts theirs(mesa, background), mine(ours, background);
  Agreement a;
  for (int y = 0; y < mesa.size.height; ++y) {
    for (int x = 0; x < mesa.size.width; ++x) {
      const size_t at = static_cast<size_t>(y) * mesa.size.width + x;
      const Pixel m = mesa.pixels[at], o = ours.pixels[at];
      if ((mine.drawn[at] && theirs.count[at] == 0) || (theirs.drawn[at] && mine.count[at] == 0))
        ++a.outlineOff;
      // The band along the outline is left to the outline's test.
      if (theirs.count[at] != 0 && theirs.count[at] != theirs.near[at]) continue;
      if (!theirs.drawn[at]) {
        ++a.bare;
        a.bareOff += ColourDistance(o, m) > 3;
        continue;
      }
      // So is the band along the inner edges of our frame: the blended pixels of the full-quality
      // path, and the tilted pictures of the plain path, whose edges are held to a share.
      if (RangeAround(ours, x, y).Spread() > 2 * kLevels) continue;
      ++a.inner;
      const double factor = lighting == Lighting::Unlit ? 1.0 : LightingFactor(o, m);
      a.innerOff += RangeAround(mesa, x, y).Distance(o, factor) > kLevels;
    }
  }
  return a;
}

class SoftwareParity : public testing::TestWithParam<Lighting> {
 protected:
  SoftwareParity() {
    EXPECT_TRUE(samples::WriteSamples(player_.PathOf()));
    if (!StartEngine("OpenGL")) throw std::runtime_error("the engine did not start");
    device_ = GetInitializedDevice();
    EXPECT_EQ(device_->AttachBitmap(&bitmap_), DeviceStatus::Done);
  }
  ~SoftwareParity() override { StopEngine(); }

  /// The samples' file names, in every volume.
  std::vector<std::string> Samples() const {
    std::vector<std::string> names;
    for (const std::string& volume : transitions_.ListVolumes()) {
      for (const TransitionStyleInfo& style : transitions_.ListStyles(volume))
        names.push_back(style.fileName);
    }
    return names;
  }

  /// Loads the first way of a sample as a host without slide tags does: the test's slides, and the
  /// sample's own images and background.
  void Load(const std::string& fileName, Lighting lighting) {
    ASSERT_TRUE(LoadTransition(transitions_, {fileName, 0}));
    const PreviewSlides slides = MakeTestSlides();
    ASSERT_TRUE(LoadSlidePicture(kOutgoingSlideSource, *slides.first));
    ASSERT_TRUE(LoadSlidePicture(kIncomingSlideSource, *slides.second));
    ASSERT_TRUE(LoadDefaultAssets(transitions_, fileName));
    ExpectDefaultAssets(fileName);
    if (lighting == Lighting::Unlit) {
      for (ObjectId object : ObjectsInUse()) GetSceneObject(object).flags.Set(ObjectFlag::Unlit);
    }
    TransitionFile file;
    ASSERT_TRUE(transitions_.Open(fileName, file));
    ASSERT_TRUE(PrepareShow(file.Header().culling));
    ASSERT_EQ(CreateDeviceTextures(), DeviceStatus::Done);
    SetViewportRect(Viewport::OfSize(kSize.width, kSize.height));
    UpdateProjection();
  }

  TagState DefaultTags(const std::string& fileName) const {
    TagState tags;
    TransitionFile file;
    EXPECT_TRUE(transitions_.Open(fileName, file));
    file.ReadDefaultAssets(tags);
    return tags;
  }

  /// The colour that the sample names as its background, or the black of its scenes.
  Pixel DeclaredBackground(const std::string& fileName) const {
    return ParseBackgroundColour(DefaultTags(fileName).background).value_or(kBlack);
  }

  /// Both renderers would show a blank stand-in, or the scene's black, alike: so the sample's own
  /// pictures and background must be in the engine.
  void ExpectDefaultAssets(const std::string& fileName) const {
    const BackgroundColour& colour = RenderSettings().background.colour;
    EXPECT_THAT(Pixel::FromRgb(colour.red >> 8, colour.green >> 8, colour.blue >> 8),
                IsColour(DeclaredBackground(fileName), 0))
        << fileName;
    const TagState tags = DefaultTags(fileName);
    for (int slot = 0; slot < kImageSlots; ++slot) {
      if (tags.images[slot].IsEmpty()) continue;
      const MediaSource* source = MediaSources().NodeAt(kFirstImageSource + slot);
      ASSERT_NE(source, nullptr) << fileName;
      // The loader's blank for a host picture is 16 x 16; the samples' pictures are larger.
      EXPECT_GT(ResolveImageHandle(source->Image())->GetSize().width, 16) << fileName << slot;
    }
  }

  Frame PaintDevice() {
    // The device draws in the show's render type; the software frames change it.
    SetRenderType(RenderType::Wireframe);
    EXPECT_EQ(device_->RenderToBitmap(), DeviceStatus::Done);
    const std::span<const Pixel> pixels = AsPixels(bitmap_.GetPixelBuffer());
    return {bitmap_.GetSize(), {pixels.begin(), pixels.end()}};
  }

  TempFolder player_;
  TransitionFolder transitions_{player_.PathOf("Transitions\\")};
  Bitmap bitmap_{kSize, PixelCode::Argb32};
  RenderDevice* device_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Lightings, SoftwareParity,
                         testing::Values(Lighting::AsShipped, Lighting::Unlit),
                         [](const auto& lighting) {
                           return lighting.param == Lighting::Unlit ? "Unlit" : "AsShipped";
                         });

TEST_P(SoftwareParity, EachSampleDrawsAsOnTheDevice) {
  const Lighting lighting = GetParam();
  // The share of inner pixels, in percent, that may differ. The plain path's linear texture steps
  // move a tilted picture's inner edges by a few pixels: up to 5.6% of the inner pixels in the
  // carousel, whose side frames stand nearly edge-on. On the full-quality path what is left is the
  // seams where two objects meet within a pixel: up to 0.8%, as the page curls.
  const std::pair<RenderType, double> paths[] = {{RenderType::Shaded, 6.0},
                                                 {RenderType::FullQuality, 1.0}};
  for (const std::string& sample : Samples()) {
    Load(sample, lighting);
    const Pixel background = DeclaredBackground(sample);
    const PlaybackRange range = SpreadOverFrames(2s);
    for (const int frame : kFrames) {
      EvaluateAllObjects(frame, range);
      const Frame mesa = PaintDevice();
      for (const auto& [type, innerPercent] : paths) {
        const SoftwareFrame ours = RenderSoftwareFrame(kSize, type);
        ASSERT_EQ(ours.report.result, RenderResult::Done);
        const Agreement a = Compare(mesa, ours.picture, background, lighting);
        const std::string name = sample + " frame " + std::to_string(frame) + " type " +
                                 std::to_string(static_cast<int>(type));
        EXPECT_EQ(a.outlineOff, 0) << name;
        EXPECT_EQ(a.bareOff, 0) << name << ": of " << a.bare << " background pixels";
        EXPECT_LE(a.InnerPercent(), innerPercent)
            << name << ": " << a.innerOff << " of " << a.inner << " inner pixels";
        if (a.outlineOff != 0 || a.bareOff != 0 || a.InnerPercent() > innerPercent) {
          const std::string file = sample.substr(0, sample.find('.')) + "-" +
                                   std::to_string(frame) + "-" +
                                   std::to_string(static_cast<int>(type));
          KeepForInspection(mesa, file + "-mesa");
          KeepForInspection(ours.picture, file + "-ours");
        }
      }
    }
  }
}

}  // namespace
}  // namespace loomcast
