// A page turn rebuilds its mesh in every frame, and must leave the frame's time to the drawing.

#include <string>

#include "bench/bench.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/script/effect/effect.h"
#include "tests/support/script/pages.h"
#include "tests/support/script/script_fixture.h"

namespace loomcast::bench {
namespace {

/// Times the pose at a frame of 30, which includes putting the flat page back.
void ComparePose(std::string_view name, const std::vector<PageContour>& contours,
                 const std::string& parameters, int frame, int leastPolygons, double limit = 0.1) {
  StartScriptedScene();
  const ModelId model = GetSceneObject(AddPage(contours)).Model();
  Require(Animate("Page", {"Efx \"turn\"|" + parameters + "|ENDEFX"}), "reading the script");
  Compare(
      name, limit, [frame] { PoseAt(frame); }, kFrameAt60Hz);
  Require(GetModel(model).polygonCount >= leastPolygons, "turning the page");
}

BENCH(PageTurn) {
  const InstalledScriptObserver observer;
  const PageContour page = PageRectangle({-100, -75}, {100, 75});
  ComparePose("finest page turn / 60 Hz frame budget", {page}, "20|20|10|0|-1|0", 15, kFinestCurl);

  std::vector<PageContour> perforated = {page};
  for (float x = -90; x < 90; x += 20) {
    for (float y = -65; y < 65; y += 20) {
      perforated.push_back(PageRectangle({x, y}, {x + 10, y + 10}));
    }
  }
  ComparePose("turn with 63 holes / 60 Hz frame budget", perforated, "20|20|10|0|-1|0", 15, 63);
  ComparePose("finest roll-up / 60 Hz frame budget", {page}, "8|12|10|0|-1|1", 30, 130);
  // Thirty turns of a roll as thin as a wire: the most that a script can ask for.
  ComparePose("roll at the vertex limit / 60 Hz frame budget", {page}, "1.2|1.2|10|0|-1|1", 30,
              1100, 0.5);
}

}  // namespace
}  // namespace loomcast::bench
