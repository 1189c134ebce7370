// The filter libraries as Windows loads them: once a run is over, none of them is left in the
// process, whether the run got to its end or failed on the way.

#include <windows.h>

#include <gtest/gtest.h>

#include "engine/image/bitmap.h"
#include "filters/import/raster_import.h"
#include "tests/support/filters/filter_rig.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

class ModuleUnloadTest : public SceneTest {
 protected:
  /// The libraries of the folder that some module of the process still maps.
  std::vector<std::string> LoadedLibraries() const {
    std::vector<std::string> loaded;
    for (const std::string& name : rig_.Libraries()) {
      if (GetModuleHandleA((rig_.Folder() + name).c_str())) loaded.push_back(name);
    }
    return loaded;
  }

  FilterRig rig_;
};

TEST_F(ModuleUnloadTest, EveryRunUnloadsTheLibrariesItLoaded) {
  // The rig's own hold keeps them mapped, which shows that the check sees them.
  EXPECT_EQ(LoadedLibraries(), rig_.Libraries());
  rig_.ReleaseLibraries();
  ASSERT_EQ(LoadedLibraries(), std::vector<std::string>{});

  Bitmap bitmap({5, 3}, PixelCode::Argb32);
  bitmap.SetSourceFile(
      std::make_unique<FilterImageFile>("C:\\PICTURES\\OUT.TGA", ImageFileTypeCode::Tga));
  EXPECT_EQ(bitmap.SaveToSourceFile(PixelCode::Rgb32), ImageStatus::Done);
  EXPECT_EQ(LoadedLibraries(), std::vector<std::string>{});

  EXPECT_EQ(ImportRasterFile(ImageFileTypeCode::Tga, "C:\\PICTURES\\A.TGA").status,
            FilterStatus::Done);
  EXPECT_EQ(LoadedLibraries(), std::vector<std::string>{});

  // An export filter has no import entry: the run fails after both libraries were loaded.
  EXPECT_EQ(ImportThroughFilter({}, rig_.Folder() + "ebbmp2.flt", "C:\\PICTURES\\A.BMP"),
            FilterStatus::Failed);
  EXPECT_EQ(LoadedLibraries(), std::vector<std::string>{});
  EXPECT_EQ(LoadedFilterLibraryCount(), 0);
}

}  // namespace
}  // namespace loomcast
