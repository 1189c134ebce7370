// An empty scene for each test, and short ways to put things in it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/vector.h"
#include "engine/scene/material/material_record.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"
#include "tests/support/scene/scene_invariants.h"

namespace loomcast {

/// Puts the scene, its pictures and all its settings back as at start-up, without camera or light.
/// The hooks stay.
void ResetWholeScene();

/// Starts with `ResetWholeScene`, and checks the invariants at the end.
class SceneTest : public testing::Test {
 protected:
  SceneTest() { ResetWholeScene(); }
  void TearDown() override { EXPECT_EQ(FindSceneFault(), ""); }
};

// Each of these adds a top-level object. A mesh gets a model of its own, with its bounds computed.

/// Each polygon lists its vertices.
ObjectId AddMesh(const std::vector<Vec3>& vertices, const std::vector<std::vector<int>>& polygons);
/// Eight shared vertices; the faces run anticlockwise as seen from outside.
ObjectId AddBox(const Box3& box = {{-1, -1, -1}, {1, 1, 1}});
/// In the plane z = 0, facing +z.
ObjectId AddQuad(float halfWidth = 1, float halfHeight = 1);
/// A mesh object on the reserved, empty model.
ObjectId AddEmptyMesh();
/// The members keep their local matrices.
ObjectId AddGroup(const std::vector<ObjectId>& members = {});

/// Moves `child` to the end of `parent`'s children, keeping its local matrix. Nobody is told.
void Reparent(ObjectId parent, ObjectId child);

inline std::vector<ObjectId> CollectWalk(ObjectWalk walk) { return {walk.begin(), walk.end()}; }

/// A new material that `owner` owns, holding a use of its picture but in no slot yet.
MaterialId AddMaterial(ObjectId owner, MaterialRecord material = {});

}  // namespace loomcast
