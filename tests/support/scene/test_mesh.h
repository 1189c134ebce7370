// Meshes with layers, as plain values that tests can build, store and compare.
#pragma once

#include <vector>

#include "engine/scene/geometry/model_builder.h"

namespace loomcast {

/// What a polygon means, with every index resolved.
struct TestFace {
  struct Corner {
    Vec3 position;
    std::vector<int> coords;  ///< The u of each layer.
    bool operator==(const Corner&) const = default;
  };

  std::vector<MaterialId> layers;
  std::vector<Corner> corners;
  bool operator==(const TestFace&) const = default;
};

using TestMesh = std::vector<TestFace>;

/// A triangle whose positions and coordinates are all different, and differ for every `seed`.
TestFace TestTriangle(int seed, const std::vector<MaterialId>& layers = {});

/// Opens a build and fills the scratch model. Equal positions share a vertex, and a polygon with
/// the layers of the one before shares its slots. False when that fails; the build may then be
/// open.
[[nodiscard]] bool BuildScratchMesh(const TestMesh& mesh);

/// Builds and commits. Both handles are none when that fails.
BuiltModel CommitMesh(const TestMesh& mesh);

TestMesh ResolveMesh(ModelId model);

}  // namespace loomcast
