/*
 * Measures how opening and merging scene files grows with object count, using generated scenes
 * encoded in memory before the work that reads them is built.
 */
#include <string>

#include "bench/bench.h"
#include "tests/support/scene_file/scene_loading.h"

namespace loomcast::bench {
namespace {

/// Mostly textured quads in groups of a hundred, with a light and a spline in each group.
scene_writer::Bytes SceneOf(int objects) {
  scene_writer::Scene scene;
  const scene_writer::PictureNumber picture = scene.AddHostPicture("Slide");
  // Only whole groups are written, so 250 objects would become 300.
  for (int first = 0; first < objects; first += 100) {
    const auto name = [first](int member) { return "N" + std::to_string(first + member); };
    scene_writer::Node& group = scene.AddGroup(name(0));
    group.AddBulb(name(1), {});
    group.AddSpline(name(2), scene_writer::SplineSheet(1, 1));
    for (int member = 3; member < 100; ++member)
      group.AddMesh(name(member), scene_writer::Quad()).Texture(picture);
  }
  return Encode(scene);
}

// Holds `file` by reference: the bytes must outlive the work, as a temporary in the `Compare` call
// does until that statement ends.
Work Loading(const scene_writer::Bytes& file) {
  return {StartNewScene, [&file] { Require(OpenScene(file), "loading"); }};
}

/// Every name is taken already.
Work MergingAgain(const scene_writer::Bytes& file) {
  return {[&file] {
            StartNewScene();
            Require(OpenScene(file), "loading");
          },
          [&file] { Require(MergeScene(file), "merging"); }};
}

// Each pair differs fourfold in objects: linear growth gives a ratio near 4, while quadratic
// growth, near 16, exceeds both limits.
BENCH(SceneFiles) {
  Compare("load 32,000 objects / 8,000", 5.0, Loading(SceneOf(32'000)), Loading(SceneOf(8'000)));
  Compare("merge 16,000 namesakes / 4,000", 8.0, MergingAgain(SceneOf(16'000)),
          MergingAgain(SceneOf(4'000)));
}

}  // namespace
}  // namespace loomcast::bench
