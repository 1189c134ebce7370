/*
 * Builds small scenes by hand and checks how RelinkSubtreeMaterials gives the meshes of a subtree
 * materials of their own in place of ones owned elsewhere. Use fills the material slots of a mesh,
 * and Slot and MaterialOf read them back after the call. The later tests start from two meshes
 * sharing a material of their group, and look at ownership after the group is split or dissolved
 * as well as after direct calls.
 */
#include "engine/scene/object/material_relink.h"

#include "engine/image/bitmap.h"
#include "engine/image/image_file.h"
#include "engine/image/image_registry.h"
#include "engine/scene/geometry/builder_lock.h"
#include "engine/scene/material/material_slots.h"
#include "engine/scene/object/hierarchy.h"
#include "tests/support/core/allocation_failure.h"
#include "tests/support/core/matchers.h"
#include "tests/support/core/recording_host.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

using testing::ElementsAre;
using MaterialRelinkTest = SceneTest;

// Slots are appended in list order, so the position in the list is the index later given to Slot.
// A failed ASSERT_TRUE leaves only this helper, and the calling test runs on.
void Use(ObjectId mesh, std::initializer_list<MaterialId> materials) {
  for (MaterialId material : materials) {
    ASSERT_TRUE(AppendModelMaterialSlot(GetSceneObject(mesh).Model(), material));
  }
}

MaterialId Slot(ObjectId mesh, int index) {
  return ModelMaterialSlots(GetSceneObject(mesh).Model())[index];
}

MaterialRecord& MaterialOf(ObjectId mesh, int index) {
  return *MaterialRecordAt(Slot(mesh, index));
}

// The check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
ImageHandle AddPicture() {
  auto bitmap =
      std::make_unique<Bitmap>("Envrn#1", ImageFileType{.code = ImageFileTypeCode::NameOnly});
  EXPECT_EQ(bitmap->ReallocateBitmap({8, 4}, PixelCode::Argb32), ImageStatus::Done);
  return GetImageRegistry().RegisterImage(std::move(bitmap));
}

TEST_F(MaterialRelinkTest, EachMeshGetsOneCopyOfAForeignMaterial) {
  const ObjectId outside = AddQuad(), a = AddQuad(), b = AddQuad(), root = AddGroup({a, b});
  const ImageHandle picture = AddPicture();
  const MaterialId own = AddMaterial(root);
  const MaterialId foreign = AddMaterial(
      outside, {.flags = MaterialFlag::OwnedByGroup, .picture = picture, .amount = 123});
  Use(outside, {foreign});
  Use(a, {foreign, own, foreign});
  Use(b, {foreign});

  ASSERT_TRUE(RelinkSubtreeMaterials(root));

  // The four are foreign, own, one copy for a and one for b. Both foreign slots of a share a
  // single copy, hence its use count of 2.
  EXPECT_EQ(MaterialCount(), 4);
  EXPECT_EQ(Slot(outside, 0), foreign);
  EXPECT_EQ(Slot(a, 1), own);
  EXPECT_EQ(Slot(a, 0), Slot(a, 2));
  EXPECT_EQ(MaterialOf(a, 0).useCount, 2);
  for (ObjectId mesh : {a, b}) {
    const MaterialRecord& copy = MaterialOf(mesh, 0);
    EXPECT_EQ(copy.owner, mesh);
    EXPECT_EQ(copy.amount, 123);
    // The flags are compared whole, so this also shows that OwnedByGroup was not carried over from
    // foreign.
    EXPECT_EQ(copy.flags, Flags(MaterialFlag::InUse, MaterialFlag::ModelWide));
  }
  // The picture itself is shared and not copied: foreign and the two copies make three uses.
  EXPECT_EQ(ResolveImageHandle(picture)->TextureCache().useCount, 3);
}

TEST_F(MaterialRelinkTest, CopyOfAMirrorGetsAPictureOfItsOwn) {
  const ObjectId outside = AddQuad(), mesh = AddQuad();
  const ImageHandle picture = AddPicture();
  const MaterialId mirror =
      AddMaterial(outside, {.picture = picture, .mappingKind = MappingKind::FlatMirror});
  Use(outside, {mirror});
  Use(mesh, {mirror});

  ASSERT_TRUE(RelinkSubtreeMaterials(mesh));

  // Unlike the plain material above, a FlatMirror material may not share its picture. The copy
  // gets a second bitmap with the same size and name, so each picture ends with one use.
  ASSERT_NE(MaterialOf(mesh, 0).picture, picture);
  const ImageBase& copy = *ResolveImageHandle(MaterialOf(mesh, 0).picture);
  EXPECT_EQ(copy.GetSize(), (PixelSize{8, 4}));
  EXPECT_EQ(copy.GetSourceFileName(), "Envrn#1");
  EXPECT_EQ(copy.TextureCache().useCount, 1);
  EXPECT_EQ(ResolveImageHandle(picture)->TextureCache().useCount, 1);
}

TEST_F(MaterialRelinkTest, MasksFollowTheirCopiesWhenCopiesTakeTheOriginalsPlaces) {
  const ObjectId outside = AddQuad(), mesh = AddQuad();
  ASSERT_TRUE(GrowMaterialPool(1));
  // Outside owns these two but has no slot that holds them, so relinking mesh takes away their
  // last slots and a copy can land on the handle of an original.
  const MaterialId mask = AddMaterial(outside, {.amount = 1});
  const MaterialId masked = AddMaterial(outside, {.amount = 2, .mask = mask});
  Use(mesh, {mask, masked, masked});

  ASSERT_TRUE(RelinkSubtreeMaterials(mesh));

  EXPECT_EQ(MaterialCount(), 3);
  EXPECT_EQ(MaterialOf(mesh, 0).amount, 1);
  // The mask has to name the copy in slot 0. The old handle may by now stand for a different
  // record.
  EXPECT_EQ(MaterialOf(mesh, 1).mask, Slot(mesh, 0));
}

TEST_F(MaterialRelinkTest, MaskThatTheMeshDoesNotUseIsReportedAndKept) {
  const ObjectId outside = AddQuad(), mesh = AddQuad();
  const MaterialId mask = AddMaterial(outside);
  Use(outside, {mask});
  // The material is the mesh's own and its mask is not in any slot of the mesh, so there is no
  // copy of the mask to point to. The call still succeeds, keeps the old handle and reports it.
  Use(mesh, {AddMaterial(mesh, {.mask = mask})});
  RecordingHost host;

  ASSERT_TRUE(RelinkSubtreeMaterials(mesh));

  EXPECT_EQ(MaterialOf(mesh, 0).mask, mask);
  EXPECT_THAT(host.debugMessages, ElementsAre("Mask map entry 0 not translated in link 2\n"));
}

class GroupMaterialTest : public SceneTest {
 protected:
  // The scene is reset here because the memory test below calls SetUp again before its rounds, on
  // top of whatever the round before left.
  void SetUp() override {
    ResetWholeScene();
    a_ = AddQuad();
    b_ = AddQuad();
    group_ = AddGroup({a_, b_});
    const MaterialId shared = AddMaterial(group_);
    Use(a_, {shared});
    Use(b_, {shared});
  }

  ObjectId a_, b_, group_;
};

TEST_F(GroupMaterialTest, BothHalvesOfASplitGroupOwnTheirMaterials) {
  // Relinking is not called here: the hierarchy edit has to move ownership itself, for the mesh
  // that leaves and for the one that stays behind.
  DetachToTopLevel(a_);
  EXPECT_EQ(MaterialOf(a_, 0).owner, a_);
  EXPECT_EQ(MaterialOf(b_, 0).owner, b_);
}

TEST_F(GroupMaterialTest, SurvivorOfADissolvedGroupOwnsItsMaterials) {
  DeleteSceneObject(a_);
  EXPECT_EQ(MaterialOf(b_, 0).owner, b_);
}

TEST_F(GroupMaterialTest, LeavesABusyBuilderAlone) {
  // With the lock already held the call must refuse, change no owner, and leave the lock to its
  // holder.
  const BuilderLock lock;
  EXPECT_FALSE(RelinkSubtreeMaterials(a_));
  EXPECT_TRUE(IsBuilderLocked());
  EXPECT_EQ(MaterialOf(a_, 0).owner, group_);
}

TEST_F(GroupMaterialTest, SlotKeepsItsMaterialWhenMemoryIsShort) {
  const int failures =
      FailEachAllocation([&] { SetUp(); }, [&] { return RelinkSubtreeMaterials(a_); },
                         [&](bool) {
                           // Both meshes still hold the shared material, so a failure partway has
                           // neither emptied the slot of a_ nor switched it to a copy.
                           EXPECT_EQ(Slot(a_, 0), Slot(b_, 0));
                           EXPECT_FALSE(IsBuilderLocked());
                           EXPECT_EQ(FindSceneFault(), "");
                         });
  // Without at least one failure the checks above would not have been put to use.
  EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace loomcast
