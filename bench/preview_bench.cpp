// The preview must answer a click at once, and leave most of each frame to spare.
#include <string>

#include "bench/bench.h"
#include "engine/script/playback/evaluation.h"
#include "tests/support/addin/preview_rig.h"
#include "tools/samples/samples.h"

namespace loomcast::bench {
namespace {

using namespace std::chrono_literals;

void PaintFrame(int frame, PlaybackRange range) {
  EvaluateAllObjects(frame, range);
  Require(GetHostRenderDevice()->PaintClientArea() == DeviceStatus::Done, "a frame");
}

BENCH(Preview) {
  PreviewRig rig;
  Require(!samples::WriteSamples(rig.player.PathOf()).failure, "the samples");
  for (const samples::Sample& sample : samples::MakeSamples()) {
    rig.Choose(sample.fileName);
    PlaybackRange range;
    const auto loadAndPaint = [&] {
      Require(rig.preview->LoadForPreview(CullingMode::ClosedSolids), "a transition");
      range = SpreadOverFrames(2s);
      PaintFrame(0, range);
    };
    Compare(sample.fileName + " to its first frame / 60 Hz frame budget", 3, loadAndPaint,
            kFrameAt60Hz);

    // Half way is where the most is going on.
    int flicker = 0;
    Compare(
        sample.fileName + " posed and painted / 60 Hz frame budget", 0.25,
        [&] { PaintFrame(range.frames / 2 + ++flicker % 2, range); }, kFrameAt60Hz);
  }
}

}  // namespace
}  // namespace loomcast::bench
