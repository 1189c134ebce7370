/*
 * Tests the registry that owns pictures and gives out handles to them: stale handles, purging,
 * lookup by file name and failed loads. The fixture registers itself as the registry's holders, so
 * a purge asks it which handle is reserved and reports each deletion back to it. Tests then
 * compare the handles left in the registry with those reported as purged.
 */
#include "engine/image/image_registry.h"

#include <gmock/gmock.h>

#include "platform/file_system.h"
#include "tests/support/image/bitmaps.h"
#include "tests/support/image/picture_files.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ImageRegistryTest : public ::testing::Test, public ImageHolders {
 protected:
  ImageRegistryTest() { registry.SetHolders(this); }

  // Registers an empty bitmap whose cache record decides how a purge treats it; the default record
  // marks it as unused and free to go.
  ImageHandle Add(TextureCacheRecord record = {}) {
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->TextureCache() = std::move(record);
    return registry.RegisterImage(std::move(bitmap));
  }

  std::vector<ImageHandle> Handles() const {
    std::vector<ImageHandle> handles;
    for (const auto& entry : registry.RegisteredImages()) handles.push_back(entry.handle);
    return handles;
  }

  bool IsReservedImage(ImageHandle handle) const override { return handle == background; }
  void OnImagePurged(ImageHandle handle) override {
    // The notice must come while the handle still resolves, so that a holder can reach the picture
    // before it is deleted.
    EXPECT_NE(registry.ResolveImageHandleIn(handle), nullptr);
    purged.push_back(handle);
  }

  ImageRegistry registry;
  ImageHandle background;
  std::vector<ImageHandle> purged;
};

TEST_F(ImageRegistryTest, StaleHandlesNeverReachAnotherPicture) {
  const ImageHandle removed = Add();
  const ImageHandle cleared = Add();
  registry.UnregisterImage(removed);
  registry.ClearImageRegistry();
  const ImageHandle fresh = Add();
  // Covers a handle removed singly, one lost when the registry was cleared, and one that never
  // named a picture.
  for (const ImageHandle handle : {removed, cleared, ImageHandle()}) {
    EXPECT_EQ(registry.ResolveImageHandleIn(handle), nullptr);
  }

  // Replacing revives a node in its old place.
  registry.ReplaceRegisteredImage(FlatBitmap({1, 1}, kRed), removed);
  registry.ReplaceRegisteredImage(FlatBitmap({1, 1}, kBlue), fresh);
  // The revived handle comes first although its picture was put in after the other one.
  EXPECT_THAT(Handles(), ElementsAre(removed, fresh));
  EXPECT_THAT(PixelsOf(*registry.ResolveImageHandleIn(fresh)), ElementsAre(kBlue));
}

TEST_F(ImageRegistryTest, PurgeDeletesOnlyWhatNothingHoldsAndOnlyAfterACheck) {
  const ImageHandle unused = Add();
  const ImageHandle used = Add({.useCount = 1});
  const ImageHandle kept = Add({.flags = TextureCacheFlag::KeepWhenUnused});
  // Its record is as unused as the first one; only the answer of IsReservedImage keeps it through
  // both purges.
  background = Add();
  const ImageHandle last = Add();

  // Housekeeping and a forced purge delete the two plain unused pictures, but the one flagged
  // KeepWhenUnused survives.
  registry.RunImageHousekeeping();
  registry.PurgeUnusedImages(PurgeMode::Force);
  EXPECT_THAT(Handles(), ElementsAre(used, kept, background));

  // After this check the flag no longer protects the picture, so it is the last in the purge
  // order. A use count of 1 still does protect.
  registry.CheckForUnusedImages();
  registry.PurgeUnusedImages(PurgeMode::Force);
  EXPECT_THAT(Handles(), ElementsAre(used, background));
  EXPECT_THAT(purged, ElementsAre(unused, last, kept));
}

TEST_F(ImageRegistryTest, AFileIsLoadedOnceWhateverTheCaseOfItsName) {
  const TempFolder folder;
  const std::string path = folder.Write("red.tga", MakeFlatTga({1, 1}, kRed));
  const ImageLoadResult first = registry.FindOrLoadImage(path);
  ASSERT_EQ(first.status, ImageStatus::Done);
  EXPECT_THAT(PixelsOf(*registry.ResolveImageHandleIn(first.handle)), ElementsAre(kRed));

  // With the file gone, the second request can succeed only from the registry, and it must match a
  // name in other case.
  ASSERT_TRUE(RemoveFile(path));
  EXPECT_EQ(registry.FindOrLoadImage(folder.PathOf("RED.TGA")).handle, first.handle);
  Add();
  EXPECT_FALSE(registry.FindImageByName("")) << "a picture without a file has no name";
}

TEST_F(ImageRegistryTest, AFailedLoadRegistersNothing) {
  const TempFolder folder;
  std::vector<uint8_t> bytes = MakeFlatTga({4, 4}, kRed);
  // Forty bytes leave the 18-byte TGA header and 22 bytes after it, so this load fails on a file
  // that exists, unlike the next one.
  bytes.resize(40);
  EXPECT_NE(registry.FindOrLoadImage(folder.Write("cut.tga", bytes)).status, ImageStatus::Done);
  EXPECT_EQ(registry.FindOrLoadImage(folder.PathOf("none.tga")).status, ImageStatus::CannotOpen);
  EXPECT_THAT(Handles(), IsEmpty());
}

}  // namespace
}  // namespace loomcast
