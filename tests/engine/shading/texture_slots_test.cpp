// The frame's texture slots and the material picture preparation: how each kind of picture is
// served, what a frame's end gives back under which memory figure, and that whatever the frame made
// is deleted exactly once.

#include <gmock/gmock.h>

#include <memory>
#include <vector>

#include "engine/core/byte_order.h"
#include "engine/image/bitmap.h"
#include "engine/image/image_file.h"
#include "engine/image/image_registry.h"
#include "engine/shading/texture/material_picture.h"
#include "engine/shading/texture/mip_pyramid.h"
#include "engine/shading/texture/texture_slots.h"
#include "tests/support/image/bitmaps.h"
#include "tests/support/image/picture_files.h"
#include "tests/support/platform/temp_folder.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

/// A picture that counts how often it is finished and deleted.
class CountedPicture final : public Bitmap {
 public:
  struct Counts {
    int endWrites = 0;
    int deletions = 0;
  };
  explicit CountedPicture(Counts& counts)
      : Bitmap(PixelSize{8, 4}, PixelCode::Argb32), counts_(counts) {}
  ~CountedPicture() override { ++counts_.deletions; }
  ImageStatus EndWrite() override {
    ++counts_.endWrites;
    return ImageStatus::Done;
  }

 private:
  Counts& counts_;
};

/// A picture whose texels a media source computes.
class LivePicture final : public Bitmap {
 public:
  LivePicture() : Bitmap(PixelSize{16, 16}, PixelCode::Argb32) {}
  bool IsLiveSource() const override { return true; }
};

class TextureSlots : public SceneTest {
 protected:
  ImageHandle Register(PixelSize size, PixelCode code = PixelCode::Argb32) {
    return GetImageRegistry().RegisterImage(std::make_unique<Bitmap>(size, code));
  }
  static std::vector<uint8_t>& CacheOf(ImageHandle picture) {
    return ResolveImageHandle(picture)->TextureCache().preparedData;
  }

  uint32_t memory = 100'000'000;
  TextureSlotTable slots{[this] { return memory; }};
};

TEST_F(TextureSlots, APictureEnteredAsItsOwnCopyAndAPyramidReleasesOnlyTheCopy) {
  const ImageHandle picture = Register({16, 16});
  CacheOf(picture).assign(100, 7);
  CountedPicture::Counts counts;
  ASSERT_TRUE(slots.AddTextureSlot(picture, TextureSlotKind::MipPyramid));
  ASSERT_TRUE(slots.AddTextureSlot(picture, TextureSlotKind::OwnPicture,
                                   std::make_unique<CountedPicture>(counts)));
  const std::optional<TextureSlotEntry> entry = slots.FindTextureSlot(picture);
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->kinds.HasAll(TextureSlotKind::MipPyramid, TextureSlotKind::OwnPicture));
  EXPECT_EQ(entry->mipPyramid.size(), 100u);
  EXPECT_NE(entry->ownPicture, nullptr);

  // Even with memory short, the copy takes precedence and the pyramid stays.
  memory = 1000;
  slots.ReleaseTextureSlots();
  EXPECT_EQ(counts.endWrites, 1);
  EXPECT_EQ(counts.deletions, 1);
  EXPECT_EQ(CacheOf(picture).size(), 100u);
  EXPECT_FALSE(slots.FindTextureSlot(picture));
  EXPECT_EQ(slots.UsedSlots(), 0u);
  slots.ReleaseTextureSlots();
  EXPECT_EQ(counts.deletions, 1);
}

TEST_F(TextureSlots, PyramidsSurviveTheFrameWhileMemoryAllows) {
  struct Case {
    uint32_t available;
    bool kept;
  };
  for (const Case c :
       {Case{5'000'000, true}, Case{4'000'000, true}, Case{3'999'999, false}, Case{0, false}}) {
    const ImageHandle picture = Register({4, 4});
    CacheOf(picture).assign(64, 1);
    ASSERT_TRUE(slots.AddTextureSlot(picture, TextureSlotKind::MipPyramid));
    memory = c.available;
    slots.ReleaseTextureSlots();
    EXPECT_EQ(!CacheOf(picture).empty(), c.kept) << c.available;
  }
}

TEST_F(TextureSlots, AFreshTableReleasesNothingAndAFullOneDeletesWhatItCannotHold) {
  const ImageHandle kept = Register({4, 4});
  CacheOf(kept).assign(64, 1);
  memory = 0;
  slots.ReleaseTextureSlots();  // Before any look-up.
  EXPECT_EQ(CacheOf(kept).size(), 64u);
  EXPECT_FALSE(slots.FindTextureSlot(kept));

  std::vector<ImageHandle> pictures;
  for (size_t i = 0; i < TextureSlotTable::kSlotCount; ++i) {
    pictures.push_back(Register({2, 2}));
    ASSERT_TRUE(slots.AddTextureSlot(pictures.back(), TextureSlotKind::Picture));
  }
  // Entering a picture again needs no new slot; a 257th picture has none.
  EXPECT_TRUE(slots.AddTextureSlot(pictures.front(), TextureSlotKind::MipPyramid));
  CountedPicture::Counts counts;
  EXPECT_FALSE(slots.AddTextureSlot(kept, TextureSlotKind::OwnPicture,
                                    std::make_unique<CountedPicture>(counts)));
  EXPECT_EQ(counts.deletions, 1);
  EXPECT_FALSE(slots.FindTextureSlot(kept));
  slots.ReleaseTextureSlots();
  EXPECT_EQ(slots.UsedSlots(), 0u);
}

TEST_F(TextureSlots, TextureInfoReadsTheLevelCountOfABlock) {
  std::vector<uint8_t> block(kMipHeaderBytes + 4);
  StoreLittle<int32_t>(&block[44], 3);
  EXPECT_EQ(CopyTextureInfo(block).levelCount, 3);
  EXPECT_TRUE(CopyTextureInfo(block).IsValid());
  StoreLittle<int32_t>(&block[44], 99);  // A damaged header is held to the slots there are.
  EXPECT_EQ(CopyTextureInfo(block).levelCount, kMipHeaderLevels);
  EXPECT_FALSE(CopyTextureInfo(std::span(block).first(47)).IsValid());
}

class MaterialPictures : public TextureSlots {
 protected:
  PixelSize Acquire(ImageHandle picture, PictureAccess access = {}) {
    record = {};
    record.texturePicture = ResolveImageHandle(picture);
    record.mipPyramidRequested = requestMips;
    return AcquireMaterialPicture(slots, picture, record, access);
  }

  bool requestMips = true;
  MaterialRenderRecord record;
};

TEST_F(MaterialPictures, EachKindOfPictureIsServedAsThePreparationDecided) {
  // A 32-bit picture with a request gets its pyramid, and the samplers see it.
  const ImageHandle argb = Register({8, 6});
  EXPECT_EQ(Acquire(argb), (PixelSize{8, 6}));
  EXPECT_EQ(record.pictureSource, PictureSourceKind::Decoded);
  MaterialPicture served = GetMaterialPicture(record);
  EXPECT_TRUE(served.UsesMipPyramid());
  EXPECT_EQ(served.mipPyramid.size(), MipBlockSize(*ResolveImageHandle(argb)));
  EXPECT_EQ(CopyTextureInfo(served.mipPyramid).levelCount, 3);  // 4 x 3, 2 x 1, 1 x 0.
  EXPECT_EQ((PixelSize{served.width, served.height}), (PixelSize{8, 6}));
  EXPECT_TRUE(slots.FindTextureSlot(argb)->kinds.Has(TextureSlotKind::MipPyramid));

  // The plain path, or no request: the picture in place.
  EXPECT_EQ(Acquire(argb, {.prepare = false}), (PixelSize{8, 6}));
  EXPECT_EQ(record.pictureSource, PictureSourceKind::InPlace);
  EXPECT_FALSE(GetMaterialPicture(record).UsesMipPyramid());

  // A 24-bit picture has no pyramid: in place, with the request and the block dropped.
  const ImageHandle rgb = Register({8, 6}, PixelCode::Rgb24);
  CacheOf(rgb).assign(10, 0);
  EXPECT_EQ(Acquire(rgb), (PixelSize{8, 6}));
  EXPECT_EQ(record.pictureSource, PictureSourceKind::InPlace);
  EXPECT_FALSE(record.mipPyramidRequested);
  EXPECT_TRUE(CacheOf(rgb).empty());

  // A live source has no size.
  const ImageHandle live = GetImageRegistry().RegisterImage(std::make_unique<LivePicture>());
  EXPECT_EQ(Acquire(live), (PixelSize{0, 0}));
  EXPECT_EQ(record.pictureSource, PictureSourceKind::LiveSource);
  served = GetMaterialPicture(record);
  EXPECT_EQ(served.picture, ResolveImageHandle(live));
  EXPECT_EQ((PixelSize{served.width, served.height}), (PixelSize{0, 0}));
  EXPECT_FALSE(served.UsesMipPyramid());
}

TEST_F(MaterialPictures, APictureNotInMemoryIsServedFromTheCopyThatTheSlotsOwn) {
  const ImageHandle picture = Register({8, 6});
  const PictureAccess streamed{.outputSizedPass = true, .resident = false};
  // No file to stream from: the picture stays in place, and gets its pyramid.
  Acquire(picture, streamed);
  EXPECT_EQ(record.pictureSource, PictureSourceKind::Decoded);

  // With a file, a streamed copy of it is made, read row by row.
  const TempFolder folder;
  const std::string path = folder.Write("red.tga", MakeFlatTga({8, 6}, kRed));
  const ImageHandle filed =
      GetImageRegistry().RegisterImage(std::make_unique<Bitmap>(path, ProbeImageFile(path)));
  ASSERT_EQ(ResolveImageHandle(filed)->LoadFromSourceFile(), ImageStatus::Done);
  EXPECT_EQ(Acquire(filed, streamed), (PixelSize{8, 6}));
  EXPECT_EQ(record.pictureSource, PictureSourceKind::FramePicture);
  EXPECT_TRUE(record.secondFlags.Has(MaterialSecondFlag::FramePictureMade));
  ImageBase* copy = GetMaterialPicture(record).picture;
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, ResolveImageHandle(filed));
  EXPECT_EQ(Pixel::FromWord(LoadLittle<uint32_t>(copy->PixelAddress(3, 2))), kRed);
  ReleaseMaterialPicture(record);
  slots.ReleaseTextureSlots();  // The sanitized build sees it deleted once.

  CountedPicture::Counts counts;
  ASSERT_TRUE(slots.AddTextureSlot(picture, TextureSlotKind::OwnPicture,
                                   std::make_unique<CountedPicture>(counts)));
  EXPECT_EQ(Acquire(picture, streamed), (PixelSize{8, 4}));  // The copy's size.
  EXPECT_EQ(record.pictureSource, PictureSourceKind::FramePicture);
  const MaterialPicture served = GetMaterialPicture(record);
  EXPECT_EQ(served.picture, slots.FindTextureSlot(picture)->ownPicture);
  EXPECT_FALSE(served.UsesMipPyramid());

  // The record lets go, the slots delete: once.
  ReleaseMaterialPicture(record);
  EXPECT_EQ(counts.deletions, 0);
  EXPECT_TRUE(GetMaterialPicture(record).IsEmpty());
  slots.ReleaseTextureSlots();
  ReleaseMaterialPicture(record);
  EXPECT_EQ(counts.deletions, 1);
}

TEST_F(MaterialPictures, AStalePyramidIsRebuiltFromThePixelsAndAFreedOneIsNotServed) {
  const ImageHandle picture = Register({2, 2});
  ImageBase& image = *ResolveImageHandle(picture);
  const auto paint = [&](uint8_t value) {
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 2; ++x) std::fill_n(image.PixelAddress(x, y), 4, value);
    }
  };
  paint(40);
  Acquire(picture);
  const auto levelOne = [&] { return GetMaterialPicture(record).mipPyramid[kMipHeaderBytes]; };
  EXPECT_EQ(levelOne(), 40);

  // Changed pixels without the stale mark keep the pyramid; with it, the next preparation renews
  // it.
  paint(200);
  Acquire(picture);
  EXPECT_EQ(levelOne(), 40);
  image.TextureCache().flags.Set(TextureCacheFlag::PreparedDataStale);
  Acquire(picture);
  EXPECT_EQ(levelOne(), 200);
  EXPECT_FALSE(image.TextureCache().flags.Has(TextureCacheFlag::PreparedDataStale));

  memory = 0;
  slots.ReleaseTextureSlots();
  EXPECT_FALSE(GetMaterialPicture(record).UsesMipPyramid());
  EXPECT_EQ(GetMaterialPicture(record).picture, &image);
}

}  // namespace
}  // namespace loomcast
