// Libraries that load but lack one of the entries an export needs: the export fails with a clear
// status, and everything that it did take is given back.

#include <gtest/gtest.h>

#include "engine/image/bitmap.h"
#include "filters/exp_file/export_file.h"
#include "filters/filter_library.h"
#include "filters/formats/filter_formats.h"
#include "filters/posix/in_process_library.h"
#include "platform/code_page.h"
#include "tests/support/filters/filter_rig.h"

namespace loomcast {
namespace {

/// Registers the stand-in `library` again without `entry`.
void RemoveEntry(std::string_view library, std::string_view entry) {
  for (StandInLibrary& stand : StandInLibraries(AllFilterNames())) {
    if (!EqualsIgnoringCase(stand.fileName, library)) continue;
    std::erase_if(stand.entries, [&](const auto& named) { return named.first == entry; });
    RegisterInProcessLibrary({std::move(stand.fileName), std::move(stand.entries)});
  }
}

TEST(MissingEntryTest, AnExportWhoseLibrariesLackAnEntryFailsAndReleasesWhatItTook) {
  struct Case {
    std::string_view library;
    std::string_view entry;
    ImageStatus status;
    std::string_view message;  ///< Shown to the user; empty for none.
  };
  for (const Case& c : {
           Case{kDriverLibraryName, filter_entry_name::kOpenCgi, ImageStatus::ReadFailure,
                "ERROR: C_OpenCGI"},
           Case{kDriverLibraryName, filter_entry_name::kGetSessionTable, ImageStatus::ReadFailure,
                "ERROR: C_OpenCGI"},
           Case{"ebtga2.flt", filter_entry_name::kCreateSetup, ImageStatus::ReadFailure, ""},
       }) {
    SCOPED_TRACE(std::string(c.library) + ":" + std::string(c.entry));
    FilterRig rig;
    RemoveEntry(c.library, c.entry);
    Bitmap bitmap({5, 3}, PixelFormat(PixelCode::Argb32));
    bitmap.SetSourceFile(
        std::make_unique<FilterImageFile>("C:\\PICTURES\\OUT.TGA", ImageFileTypeCode::Tga));
    EXPECT_EQ(bitmap.SaveToSourceFile(PixelCode::Rgb32), c.status);
    EXPECT_TRUE(StandIns().rows.empty());
    // No session is opened unless the driver can also give its table.
    EXPECT_EQ(std::ranges::count(StandIns().calls, "C_OpenCGI"), 0);
    if (c.message.empty()) {
      EXPECT_TRUE(rig.ui.messages.empty());
    } else {
      ASSERT_EQ(rig.ui.messages.size(), 1u);
      EXPECT_EQ(rig.ui.messages[0].text, c.message);
    }
    // The rig checks on leaving that the libraries, setups and sessions were all released.
  }
}

TEST(MissingEntryTest, AFileTypeLibraryWithoutItsEntryFindsNoType) {
  FilterRig rig;
  RemoveEntry(kFileTypeLibraryName, filter_entry_name::kGetFileTypeInstalled);
  EXPECT_EQ(FilterNameForFile("C:\\A.PIC"), "");
  EXPECT_TRUE(rig.host.questions.empty());
}

}  // namespace
}  // namespace loomcast
