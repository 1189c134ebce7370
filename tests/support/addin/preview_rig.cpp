/*
 * Builds slide pictures in memory and runs a preview against a real window with a clock that the
 * tests control. The constructor starts the engine and attaches the window before `Reopen` creates
 * the preview. Tests then put files in the player's folder, choose one through the shared `tags`,
 * and play it. Frames are gathered through the clock: each reading of the time captures the
 * window.
 */
#include "tests/support/addin/preview_rig.h"

#include <stdexcept>
#include <utility>

#include "addin/engine_lifetime.h"
#include "engine/core/byte_order.h"
#include "engine/core/path.h"
#include "engine/core/scope_guard.h"
#include "tests/support/image/picture_files.h"

namespace loomcast {
namespace {

std::vector<uint8_t> MakeSlideDib(const Quarters& colours) {
  constexpr PixelSize kSize{120, 90};
  std::vector<uint8_t> bytes = MakeDibHeader(kSize, 24);
  // Rows are stored from the bottom up. 120 pixels of 3 bytes make 360, a multiple of 4, so the
  // rows need no padding.
  for (int y = kSize.height - 1; y >= 0; --y) {
    for (int x = 0; x < kSize.width; ++x) {
      const Pixel colour = colours[2 * (2 * y / kSize.height) + 2 * x / kSize.width];
      bytes.insert(bytes.end(), {colour.blue, colour.green, colour.red});
    }
  }
  return bytes;
}

}  // namespace

std::vector<uint8_t> MakeSlideFile(const Quarters& colours) {
  std::vector<uint8_t> file = MakeSlideDib(colours);
  file.insert(file.begin(), kBmpFileHeaderSize, 0);
  // The low byte comes first, so the file begins with "B" and then "M".
  StoreLittle<uint16_t>(&file[0], 'B' | 'M' << 8);
  StoreLittle<uint32_t>(&file[2], static_cast<uint32_t>(file.size()));
  StoreLittle<uint32_t>(&file[10], kBmpFileHeaderSize + DibHeader::kSize);
  return file;
}

PreviewSlides MakeTestSlides() {
  return {Dib::Parse(MakeSlideDib(kFirstSlide)), Dib::Parse(MakeSlideDib(kSecondSlide))};
}

PreviewRig::PreviewRig(std::string_view renderer, PixelSize size)
    : transitions(WithTrailingBackslash(player.MakeFolder("Transitions"))), window(size) {
  // A constructor that throws never gets its destructor run, so the engine has to be stopped here.
  if (!StartEngine(renderer) ||
      GetInitializedDevice()->AttachWindow(window.Handle()) != DeviceStatus::Done) {
    StopEngine();
    throw std::runtime_error("the engine did not start");
  }
  Reopen();
}

PreviewRig::~PreviewRig() { StopEngine(); }

void PreviewRig::Reopen(PreviewSlides slides) {
  preview.emplace(tags, transitions, std::move(slides), clock);
}

void PreviewRig::Install(std::string_view fileName, std::span<const uint8_t> file) const {
  player.Write("Transitions\\" + std::string(fileName), file);
}

void PreviewRig::Choose(std::string_view fileName, int direction) {
  // If the file cannot be opened, the pictures in `tags` stay as they were, but the transition is
  // still set.
  if (TransitionFile file; transitions.Open(fileName, file)) file.ReadDefaultAssets(tags);
  tags.transition = TransitionTag{std::string(fileName), direction}.Format();
}

std::vector<Frame> PreviewRig::Play(Flags<PreviewChange> changes) {
  std::vector<Frame> frames;
  // `onRead` runs before the clock moves on, so each capture shows what was painted before that
  // reading.
  const ScopedValue recording(clock.onRead, [&] { frames.push_back(window.Capture()); });
  preview->UpdatePreview(changes);
  // The first frame is painted twice.
  if (frames.size() > 1) frames.erase(frames.begin());
  return frames;
}

std::array<Frame, 2> PreviewRig::PlayEnds(Flags<PreviewChange> changes) {
  const ScopedValue speed(tags.options, SpeedWord(Speed::Medium));
  const ScopedValue step(clock.step, 1999);
  const std::vector<Frame> frames = Play(changes);
  // `at` throws if playing gave fewer than two frames, so a short run cannot pass unnoticed.
  return {frames.at(0), frames.at(1)};
}

}  // namespace loomcast
