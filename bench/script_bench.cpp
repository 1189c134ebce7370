// Reading and playing a script must take time in proportion to its size, whether it grows by
// intervals or by objects.

#include <string>
#include <string_view>
#include <vector>

#include "bench/bench.h"
#include "engine/script/normalise/normalisation.h"
#include "engine/script/playback/evaluation.h"
#include "tests/support/script/script_fixture.h"

namespace loomcast::bench {
namespace {

constexpr int kFrames = 60;

constexpr std::string_view kCommands =
    "Move|DELTA 1 2 3|spline 0 0 0|Rotate|POINT1 0 0 0|POINT2 1 1 0|ANGLE 20|"
    "Rotate|POINT1 0 0 0|POINT2 0 0 1|ANGLE 10|color|DELTA 1 0 -1 0|Show";

class Workload {
 public:
  /// Each interval holds the commands `repeats` times over.
  Workload(int objects, int intervals, int repeats = 1) : objects_(objects) {
    std::string body(kCommands);
    for (int i = 1; i < repeats; ++i) body += "|" + std::string(kCommands);
    const std::vector<std::string> bodies(intervals, body);
    for (int i = 0; i < objects; ++i) text_ += ObjectBlock(NameOf(i), bodies);
  }

  /// Normalisation is part of loading: the first pose waits for it.
  Work Reading() const {
    return {[this] { BuildScene(); }, [this] { Read(); }};
  }

  Work Playing() const {
    const auto load = [this] {
      BuildScene();
      Read();
    };
    return {load, Play};
  }

 private:
  static std::string NameOf(int object) { return "Tile" + std::to_string(object); }

  void BuildScene() const {
    StartScriptedScene();
    for (int i = 0; i < objects_; ++i) Named(NameOf(i), AddQuad());
  }

  void Read() const {
    Require(ReadScriptText(text_), "reading the script");
    NormalizeAllScripts();
  }

  static void Play() {
    const PlaybackRange range{SceneLengthInFrames()->duration, kFrames};
    for (int frame = 0; frame < kFrames; ++frame) EvaluateAllObjects(frame, range);
  }

  int objects_;
  std::string text_ = "ScriptVersion 7\n";
};

BENCH(ScriptGrowth) {
  const Workload base(50, 15);
  const Workload longer(50, 60);
  const Workload wider(200, 15);
  Compare("script read, 4x intervals / 1x", 5, longer.Reading(), base.Reading());
  Compare("script read, 4x objects / 1x", 5, wider.Reading(), base.Reading());
  // A damaged file may hold thousands of commands in one interval.
  const Workload crowded(1, 1, 100);
  const Workload moreCrowded(1, 1, 400);
  Compare("script read, 4x commands in one interval / 1x", 5, moreCrowded.Reading(),
          crowded.Reading());
  Compare("script play, 4x intervals / 1x", 5, longer.Playing(), base.Playing());
  Compare("script play, 4x objects / 1x", 5, wider.Playing(), base.Playing());
}

}  // namespace
}  // namespace loomcast::bench
