// Memory running short at each allocation of an import and of an export in turn: the run says so,
// leaves the scene, the pools and the ini file as they were, and the next run works. The rig checks
// at its end that every library, setup, session and dialog was released.

#include <gtest/gtest.h>

#include "engine/core/pool_table.h"
#include "engine/image/bitmap.h"
#include "engine/scene/geometry/builder_lock.h"
#include "engine/scene/geometry/model_maintenance.h"
#include "engine/scene/selection/selection_set.h"
#include "filters/exp_file/export_file.h"
#include "filters/formats/filter_formats.h"
#include "filters/import/picture_import_model.h"
#include "filters/import/raster_import.h"
#include "filters/options_store.h"
#include "tests/support/core/allocation_failure.h"
#include "tests/support/filters/filter_rig.h"
#include "tests/support/scene/camera_fixture.h"

namespace loomcast {
namespace {

int InUseCount() { return static_cast<int>(std::ranges::distance(ObjectsInUse())); }

ObjectId ImportedGroup() {
  ObjectId group;
  for (const ObjectId object : ObjectsInUse()) {
    if (GetSceneObject(object).type == ObjectType::Group) group = object;
  }
  return group;
}

class FilterMemoryTest : public CameraTest {
 protected:
  FilterRig rig_;
};

TEST_F(FilterMemoryTest, AnExportShortOfMemoryFailsAsSuchAndPutsTheIniFileBack) {
  const std::string ini = rig_.Folder() + "ebtga2.ini";
  ASSERT_TRUE(WriteFilterOption(ini, kStandardOptions, "Bitmap Mode", "999"));
  const std::vector<uint8_t> before = rig_.folder.Read("ebtga2.ini");
  // Made before the sweep, so that only the export's own allocations fail.
  Bitmap bitmap({7, 3}, PixelCode::Argb32);
  bitmap.SetSourceFile(
      std::make_unique<FilterImageFile>("C:\\PICTURES\\OUT.TGA", ImageFileTypeCode::Tga));
  const size_t pools = PoolsInUse();

  const int failures = FailEachAllocation(
      ResetStandIns, [&] { return bitmap.SaveToSourceFile(PixelCode::Rgb32); },
      [&](ImageStatus status) {
        EXPECT_EQ(status, ImageStatus::OutOfMemory);
        EXPECT_TRUE(StandIns().rows.empty());
        EXPECT_EQ(rig_.folder.Read("ebtga2.ini"), before);
        EXPECT_EQ(PoolsInUse(), pools);
        EXPECT_EQ(StandIns().sessionsAlive, 0);
        EXPECT_EQ(StandIns().setupsAlive, 0);
      });
  // The copy of the ini file and the two row buffers.
  EXPECT_EQ(failures, 3);
  EXPECT_EQ(rig_.host.questions.back(), HostQuestionCode::FilterOutOfMemory);

  // The run that got all it asked for sent every row and changed the options.
  EXPECT_EQ(StandIns().rows.size(), 3u);
  EXPECT_NE(rig_.folder.Read("ebtga2.ini"), before);
}

TEST_F(FilterMemoryTest, AVectorImportShortOfMemoryFailsAsSuchAndLeavesTheSceneAsItWas) {
  // Two squares, one with a hole, in a picture of their own extent.
  const auto square = [](double left, double side) {
    return std::vector<Vec3d>{
        {left, 0, 0}, {left + side, 0, 0}, {left + side, side, 0}, {left, side, 0}};
  };
  StandIns().elementSource = [&](void* clientData) {
    auto& model = *static_cast<PictureImportModel*>(clientData);
    auto picture = std::make_unique<PictureImportElement>();
    picture->SetExtent(std::make_unique<ExtentImportElement>(Vec3d{0, 0, 0}, Vec3d{300, 100, 0}));
    for (const double left : {0.0, 200.0}) {
      auto polygon = std::make_unique<PolygonImportElement>(model);
      polygon->SetPoints(square(left, 100));
      if (left == 0) polygon->SetHole(square(20, 40));
      picture->AddChild(std::move(polygon));
    }
    model.AddElement(std::move(picture));
  };
  const auto rows = FileTypes();
  const auto cgm = std::ranges::find(rows, std::string_view("imCGM2.flt"), &FileTypeRow::filter);
  ASSERT_NE(cgm, rows.end());
  const int row = static_cast<int>(cgm - rows.begin());

  const auto prepare = [&] {
    const ElementSource source = StandIns().elementSource;
    ResetStandIns();
    StandIns().elementSource = source;
    StandIns().fileTypeRow = row;
  };
  const auto import = [] { return ImportVectorFile("C:\\PICTURES\\A.CGM"); };

  // One import, taken out again, so that the scene's tables have grown the pools they keep.
  const int objects = InUseCount();
  prepare();
  ASSERT_EQ(import(), FilterStatus::Done);
  const ObjectId group = ImportedGroup();
  ASSERT_TRUE(group);
  Selection().SelectOnly(group, SelectScope::Self);
  DeleteSelectedObjects({});
  ASSERT_EQ(InUseCount(), objects);
  const size_t pools = PoolsInUse();

  int outOfMemory = 0;
  FailEachAllocation(prepare, import, [&](FilterStatus status) {
    EXPECT_FALSE(IsBuilderLocked());
    EXPECT_EQ(FindSceneFault(), "");
    // Once the meshes are built, only the tidying of their texture layers is left, which waits
    // for memory another time: the import stands.
    if (status == FilterStatus::Done) {
      EXPECT_EQ(InUseCount(), objects + 3);
      Selection().SelectOnly(ImportedGroup(), SelectScope::Self);
      DeleteSelectedObjects({});
      return;
    }
    ++outOfMemory;
    EXPECT_EQ(status, FilterStatus::OutOfMemory);
    EXPECT_EQ(InUseCount(), objects);
    EXPECT_EQ(PoolsInUse(), pools);
  });
  // At least one for each point of the contours.
  EXPECT_GE(outOfMemory, 12);

  // The run that got all it asked for built both squares and their group.
  EXPECT_EQ(InUseCount(), objects + 3);
}

}  // namespace
}  // namespace loomcast
