// The engine root routes picture files to the graphics filters once a host asks for it.

#include <gtest/gtest.h>

#include "engine/image/image_system.h"
#include "engine/system/engine_system.h"
#include "filters/filter_host.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

using FilterRoutingTest = SceneTest;

bool MakesFilterFile(ImageFileTypeCode code) {
  const std::unique_ptr<ImageFile> file = CreateImageFile({code}, "C:\\PICTURES\\A.PIC");
  return dynamic_cast<FilterImageFile*>(file.get()) != nullptr;
}

TEST_F(FilterRoutingTest, FormatsGoToTheFiltersOnlyWhenTheirBitsAreSet) {
  EngineSystem engine;
  ASSERT_TRUE(engine.Initialize());
  // As the add-in runs: PNG is recognised, and nothing reads it.
  EXPECT_EQ(CreateImageFile({ImageFileTypeCode::Png}, "C:\\A.PNG"), nullptr);
  EXPECT_FALSE(MakesFilterFile(ImageFileTypeCode::Tga));

  GetImageSystem().SetFilterFormats(FilterFormatBit(ImageFileTypeCode::Png) |
                                    FilterFormatBit(ImageFileTypeCode::Tga));
  EXPECT_TRUE(MakesFilterFile(ImageFileTypeCode::Png));
  EXPECT_TRUE(MakesFilterFile(ImageFileTypeCode::Tga));
  EXPECT_FALSE(MakesFilterFile(ImageFileTypeCode::Bmp));

  engine.SetFilterFolder("C:\\FILTERS");
  EXPECT_EQ(FilterFolder(), "C:\\FILTERS\\");
  engine.DestroyGlobals();
  EXPECT_EQ(FilterFolder(), "");
  EXPECT_FALSE(MakesFilterFile(ImageFileTypeCode::Tga));
}

}  // namespace
}  // namespace loomcast
