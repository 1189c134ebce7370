// Random edits of the store against a plain list of meshes.

#include <random>
#include <set>

#include "engine/scene/geometry/model_maintenance.h"
#include "engine/scene/geometry/texture_layers.h"
#include "engine/scene/material/material_compaction.h"
#include "engine/scene/material/material_slots.h"
#include "tests/support/scene/scene_fixture.h"
#include "tests/support/scene/test_mesh.h"

namespace loomcast {
namespace {

// Keeps a plain list of meshes beside the store and makes each random edit in both. Entry i of the
// list stands for model i + 1, so an erase in the list must match the way later models move down
// in the store. Compare then demands that the two agree.
class RandomMeshEditsTest : public SceneTest, public testing::WithParamInterface<int> {
 protected:
  static constexpr int kMaterials = 6;

  // What one model should hold, and the objects that should show it.
  struct Expected {
    TestMesh mesh;
    std::vector<ObjectId> objects;
    /// Nothing after an edit, which must give a version not seen before.
    std::optional<uint64_t> version;
  };

  // Gives the materials ids 0 to 5, the range that the random draws pick from.
  RandomMeshEditsTest() {
    for (int count = 0; count < kMaterials; ++count) AddMaterial({});
  }

  // Gives 0 to limit - 1. The limit must not be zero; Edit ensures this by committing a mesh when
  // the list is empty.
  int Below(size_t limit) { return static_cast<int>(random_() % limit); }
  // Model 0 is the scratch model, so the list starts at model 1.
  static ModelId ModelAt(int index) { return ModelId(index + 1); }

  TestMesh RandomMesh() {
    // About a third of the meshes have no layers at all, which gives AddLayer models without
    // texture coordinates to start from.
    const bool bare = Below(3) == 0;
    TestMesh mesh;
    for (int faces = 1 + Below(5); faces > 0; --faces) {
      std::vector<MaterialId> layers(bare ? 0 : Below(4));
      for (MaterialId& layer : layers) layer = MaterialId(Below(kMaterials));
      // Repeating the previous face's layers makes neighbours with equal slot runs common.
      if (!mesh.empty() && Below(2) == 0) layers = mesh.back().layers;
      TestFace face = TestTriangle(++seed_, layers);
      // Puts one corner where the first face has its first corner, so that faces also meet in a
      // position.
      if (!mesh.empty() && Below(2) == 0)
        face.corners[Below(3)].position = mesh[0].corners[0].position;
      mesh.push_back(face);
    }
    return mesh;
  }

  void Commit() {
    const TestMesh mesh = RandomMesh();
    models_.push_back({mesh, {CommitMesh(mesh).object}});
    // The new model is the last one, so its index is the count less one. A second object on it
    // shows whether edits keep all users together.
    if (Below(4) == 0) models_.back().objects.push_back(CreateSceneObject(ModelCount() - 1));
  }

  void Replace(int target) {
    const int source = Below(models_.size());
    // A model is not replaced by itself; that draw falls back to a new scratch mesh. When another
    // model is the source, its version stays on record, so Compare also notices if the source was
    // changed.
    const bool fromScratch = source == target || Below(2) == 0;
    models_[target].mesh = fromScratch ? RandomMesh() : models_[source].mesh;
    models_[target].version.reset();
    if (fromScratch) {
      ASSERT_TRUE(BuildScratchMesh(models_[target].mesh));
    }
    ASSERT_TRUE(
        ReplaceModelGeometry(fromScratch ? kScratchModel : ModelAt(source), ModelAt(target)));
  }

  void RemovePolygon(int index) {
    TestMesh& mesh = models_[index].mesh;
    const int polygon = Below(mesh.size());
    ASSERT_TRUE(RemoveModelPolygon(ModelAt(index), polygon));
    mesh.erase(mesh.begin() + polygon);
    models_[index].version.reset();
    // Removing the last polygon deletes the model and its objects, so the whole entry goes and
    // later entries move down.
    if (mesh.empty()) models_.erase(models_.begin() + index);
  }

  /// A model that gets its first layer late has its runs behind those of later models.
  void AddLayer(int index) {
    const ModelId model = ModelAt(index);
    TestMesh& mesh = models_[index].mesh;
    const int layers = GetModel(model).materialSlotCount;
    // True when each face uses as many layers as the model has slots. Two faces with separate runs
    // of one slot give two slots but one layer each, and the model is left alone.
    const auto hasAll = [&](const TestFace& face) { return std::ssize(face.layers) == layers; };
    if (!std::ranges::all_of(mesh, hasAll) || !AddTextureCoordLayer(model, layers)) return;

    const MaterialId material(Below(kMaterials));
    ASSERT_TRUE(InsertModelMaterialSlot(model, layers, material));
    // The inserted slot belongs to no polygon until its count covers it. The new coordinates are
    // expected to be zero.
    for (PolygonRecord& polygon : EditModelPolygons(model)) ++polygon.slotCount;
    for (TestFace& face : mesh) {
      face.layers.push_back(material);
      for (TestFace::Corner& corner : face.corners) corner.coords.push_back(0);
    }
    models_[index].version.reset();
  }

  void DropMaterial() {
    const MaterialId material(Below(kMaterials));
    MaterialRecordAt(material)->flags.Set(MaterialFlag::MarkedForDeletion);
    for (int index = 0; index < std::ssize(models_); ++index) {
      // Must run before the compaction, while the slots still show who uses the material. Models
      // without it keep their version and so must not be touched.
      if (std::ranges::count(ModelMaterialSlots(ModelAt(index)), material))
        models_[index].version.reset();
      for (TestFace& face : models_[index].mesh) {
        // Goes backwards so that an erase does not move layers still to be visited. Dropping a
        // from {a, b, a} removes index 2, then 0, and the coordinates follow in step.
        for (auto layer = std::ssize(face.layers); layer-- > 0;) {
          if (face.layers[layer] != material) continue;
          face.layers.erase(face.layers.begin() + layer);
          for (TestFace::Corner& corner : face.corners)
            corner.coords.erase(corner.coords.begin() + layer);
        }
      }
    }
    ASSERT_TRUE(CompactMarkedMaterials());
  }

  void Purge() {
    // Marking moves nothing in the store, and going backwards means that an erase shifts only
    // entries already visited, so ModelAt still names the right model.
    for (int index = static_cast<int>(models_.size()); index-- > 0;) {
      if (Below(4) != 0) continue;
      GetModel(ModelAt(index)).flags.Set(ModelFlag::MarkedForDeletion);
      models_.erase(models_.begin() + index);
    }
    PurgeMarkedModels();
  }

  void Edit() {
    if (models_.empty()) return Commit();
    const int index = Below(models_.size());
    // Of 20 equal draws, 6 commit, 3 replace, 3 remove a polygon, 4 add a layer, 1 drops a
    // material, 1 purges and 2 delete a model.
    const int choice = Below(20);
    if (choice < 6) return Commit();
    if (choice < 9) return Replace(index);
    if (choice < 12) return RemovePolygon(index);
    if (choice < 16) return AddLayer(index);
    if (choice < 17) return DropMaterial();
    if (choice < 18) return Purge();
    ASSERT_TRUE(DeleteModel(ModelAt(index), Below(2) ? ScriptNotice::Send : ScriptNotice::Skip));
    models_.erase(models_.begin() + index);
  }

  void Compare() {
    ASSERT_EQ(FindSceneFault(), "");
    // The extra one here, and in the object count below, is the scratch entry.
    ASSERT_EQ(ModelCount(), std::ssize(models_) + 1);
    ptrdiff_t objects = 1;
    for (int index = 0; index < std::ssize(models_); ++index) {
      Expected& expected = models_[index];
      ASSERT_TRUE(ResolveMesh(ModelAt(index)) == expected.mesh) << "model " << ModelAt(index);
      for (ObjectId object : expected.objects)
        ASSERT_EQ(GetSceneObject(object).Model(), ModelAt(index));
      objects += std::ssize(expected.objects);

      const uint64_t version = GetModel(ModelAt(index)).geometryVersion;
      // An untouched model must keep its version. After an edit the insertion succeeds just when
      // the number is new, so one that belonged to another model, even a deleted one, fails.
      ASSERT_TRUE(expected.version ? version == *expected.version
                                   : versions_.insert(version).second);
      expected.version = version;
    }
    ASSERT_EQ(std::ranges::distance(ObjectsInUse()), objects);
  }

 private:
  // Seeded by the test parameter, so a failing run can be repeated.
  std::mt19937 random_{static_cast<unsigned>(GetParam())};
  int seed_ = 0;
  std::vector<Expected> models_;
  std::set<uint64_t> versions_;
};

TEST_P(RandomMeshEditsTest, ChangeOnlyWhatTheyName) {
  for (int step = 0; step < 500; ++step) {
    // A fatal failure in a helper leaves only that helper; this wrapper also ends the test, at the
    // first bad step.
    ASSERT_NO_FATAL_FAILURE(Edit()) << "step " << step;
    ASSERT_NO_FATAL_FAILURE(Compare()) << "step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomMeshEditsTest, testing::Range(0, 4));

}  // namespace
}  // namespace loomcast
