// The runs that nothing in the engine starts: conversions, plain exports and file information.

#include <gtest/gtest.h>

#include "filters/filter_host.h"
#include "filters/filter_library.h"
#include "tests/support/filters/filter_rig.h"

namespace loomcast {
namespace {

class FilterRunsTest : public testing::Test {
 protected:
  std::string Path(std::string_view filter) const { return rig_.Folder() + std::string(filter); }
  // The library is a temporary, released again before the caller gets the address. The result
  // therefore serves for comparing with a recorded entry, never for calling.
  void* EntryOf(std::string_view filter, const char* entry) const {
    return FilterLibrary::Load(Path(filter)).FindAddress(entry);
  }

  FilterRig rig_;
};

TEST_F(FilterRunsTest, AConversionRunsTheImportFilterIntoTheExportFiltersEntry) {
  const FilterParameterBlock block;
  EXPECT_EQ(ConvertThroughFilters(block, Path("ibtga2.flt"), "C:\\A.TGA", Path("ebbmp2.flt"),
                                  "C:\\B.BMP", ConversionEntry::RasterPicture),
            FilterStatus::Done);
  const StandInState& seen = StandIns();
  EXPECT_NE(seen.callSeen.importSetup, 0);
  EXPECT_NE(seen.callSeen.exportSetup, 0);
  // The driver receives the export filter's own raster entry as its picture entry, which is how
  // the imported picture reaches the second filter without an element callback.
  EXPECT_EQ(seen.driverSeen.pictureEntry,
            EntryOf("ebbmp2.flt", filter_entry_name::kRasterPictureEntry));
  EXPECT_EQ(seen.driverSeen.elementCallback, nullptr);
  // Escape 82 goes to the import side alone.
  ASSERT_EQ(seen.escapes.size(), 1u);
  EXPECT_EQ(seen.escapes[0].first, 82);

  // Without an import entry the raster conversion answers 11, the other 1.
  EXPECT_EQ(ConvertThroughFilters(block, Path("ebtga2.flt"), "C:\\A.TGA", Path("ebbmp2.flt"),
                                  "C:\\B.BMP", ConversionEntry::RasterPicture),
            FilterStatus::RasterEntryMissing);
  EXPECT_EQ(ConvertThroughFilters(block, Path("ebtga2.flt"), "C:\\A.TGA", Path("ebbmp2.flt"),
                                  "C:\\B.BMP", ConversionEntry::Picture),
            FilterStatus::Failed);
  // This comes last because the conversions above need the file. The import filter is still
  // present, so the status shows that a missing export filter alone stops the run.
  rig_.RemoveLibrary("ebbmp2.flt");
  EXPECT_EQ(ConvertThroughFilters(block, Path("ibtga2.flt"), "C:\\A.TGA", Path("ebbmp2.flt"),
                                  "C:\\B.BMP", ConversionEntry::Picture),
            FilterStatus::LibraryMissing);
}

TEST_F(FilterRunsTest, APlainExportGivesTheWriterThePlainEntry) {
  // Records what the run hands to a writer instead of drawing. It answers Done only if the driver
  // library is loaded, so the status checked below proves that as well.
  struct Writer : ExportRun {
    FilterStatus WritePicture(FilterCallBlock& call, std::string_view,
                              const FilterLibrary& driver) override {
      entry = call.driver->pictureEntry;
      return driver ? FilterStatus::Done : FilterStatus::Failed;
    }
    // The assignment is intended: it notes the call and returns true. A plain export must never
    // get here, so the flag stays false.
    bool WriteFilterOptions() override { return options = true; }
    void* entry = nullptr;
    bool options = false;
  } writer;
  EXPECT_EQ(ExportThroughFilter({}, Path("ebbmp2.flt"), "C:\\B.BMP", writer), FilterStatus::Done);
  EXPECT_EQ(writer.entry, EntryOf("ebbmp2.flt", filter_entry_name::kPictureEntry));
  EXPECT_FALSE(writer.options);
  EXPECT_TRUE(StandIns().escapes.empty());
}

TEST_F(FilterRunsTest, FileInformationGetsASensibleSize) {
  // Sizes of 0, below 0 or above 224 are replaced by 56, while 224 itself and 9 pass unchanged.
  for (const auto& [given, sent] : {std::pair{0, 56}, {-3, 56}, {225, 56}, {224, 224}, {9, 9}}) {
    // Each round starts from a fresh copy, so nothing a query writes to the size can carry over
    // into the next.
    int32_t size = given;
    EXPECT_TRUE(QueryFilterFileInfo({}, Path("ebbmp2.flt"), 0, size));
    EXPECT_EQ(StandIns().fileInfoSize, sent);
  }
  int32_t size = 0;
  EXPECT_FALSE(QueryFilterFileInfo({}, Path("ibbmp2.flt"), 0, size));
}

}  // namespace
}  // namespace loomcast
