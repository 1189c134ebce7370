// The preview as the dialog sets it up, but in a bare window and with a clock that can be told what
// to say.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "addin/preview/preview.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {

inline constexpr Quarters kFirstSlide = kFourColours;
inline constexpr Quarters kSecondSlide{Pixel::FromRgb(0, 200, 200), Pixel::FromRgb(200, 0, 200),
                                       Pixel::FromRgb(240, 130, 20), Pixel::FromRgb(150, 150, 150)};

/// The values of the "Renderer" setting that can be tried here.
inline constexpr const char* kRenderers[] = {
    "OpenGL",
#ifdef _WIN32
    "Direct3D",
#endif
};

/// A 24-bit ".bmp" file of 120 x 90 pixels.
std::vector<uint8_t> MakeSlideFile(const Quarters& colours);
/// `kFirstSlide` and `kSecondSlide`.
PreviewSlides MakeTestSlides();

/// Whether the frame shows such a slide, upright, unmirrored and from edge to edge.
MATCHER_P(ShowsSlide, colours, "") {
  // The outermost pixels may blend with the texture's border.
  const int right = arg.size.width / 2 - 4, up = arg.size.height / 2 - 4;
  return ExplainMatchResult(testing::Each(AreQuarters(colours)),
                            std::array{QuartersOf(arg, right, up), QuartersOf(arg, 6, 6)},
                            result_listener);
}

/// Counts milliseconds, and moves on by one step each time it is read.
class FakeClock : public PlaybackClock {
 public:
  int64_t CounterFrequency() override { return frequency; }
  int64_t Now() override {
    onRead();
    return now += step;
  }

  int64_t frequency = 1000;
  int64_t now = int64_t{1} << 40;
  int64_t step = 500;
  std::function<void()> onRead = [] {};
};

/// Runs the add-in's engine for as long as it lives.
class PreviewRig {
 public:
  /// The temporary folder is the player's. Its "Transitions" is empty.
  explicit PreviewRig(std::string_view renderer = "OpenGL", PixelSize size = kTargetSize);
  ~PreviewRig();

  /// Starts over, as a new dialog does.
  void Reopen(PreviewSlides slides = MakeTestSlides());

  void Install(std::string_view fileName, std::span<const uint8_t> file) const;

  /// Chooses a transition with its default pictures.
  void Choose(std::string_view fileName, int direction = 0);

  /// Plays, and returns the first frame and that of every step of the clock after it.
  std::vector<Frame> Play(Flags<PreviewChange> changes = PreviewChange::Style);

  /// Plays, and returns the first frame and the last.
  std::array<Frame, 2> PlayEnds(Flags<PreviewChange> changes = PreviewChange::Style);

  TempFolder player;
  TransitionFolder transitions;
  TagState tags;
  FakeClock clock;
  TestWindow window;
  std::optional<Preview> preview;
};

}  // namespace loomcast
