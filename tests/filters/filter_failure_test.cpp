// Every step of a filter run failing in turn: a clear status, and nothing left behind. The rig
// checks at its end that every library, setup, session and dialog was released.

#include <gtest/gtest.h>

#include "engine/image/bitmap.h"
#include "engine/scene/geometry/builder_lock.h"
#include "engine/scene/object/object_table.h"
#include "filters/exp_file/export_file.h"
#include "filters/filter_library.h"
#include "filters/import/raster_import.h"
#include "filters/options_store.h"
#include "tests/support/filters/filter_rig.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

using Type = ImageFileTypeCode;

class FilterFailureTest : public SceneTest {
 protected:
  ImageStatus Export(Type type = Type::Tga, PixelCode saved = PixelCode::Rgb32) {
    Bitmap bitmap({5, 3}, PixelCode::Argb32);
    bitmap.SetSourceFile(std::make_unique<FilterImageFile>("C:\\PICTURES\\OUT.PIC", type));
    return bitmap.SaveToSourceFile(saved);
  }

  std::vector<uint8_t> Ini() const { return rig_.folder.Read("ebtga2.ini"); }

  FilterRig rig_;
};

TEST_F(FilterFailureTest, AnExportThatFailsAtAnyStepSaysSoAndLeavesTheIniFileAsItWas) {
  ASSERT_TRUE(
      WriteFilterOption(rig_.Folder() + "ebtga2.ini", kStandardOptions, "Bitmap Mode", "999"));
  const std::vector<uint8_t> before = Ini();
  for (const StandInFailure failure :
       {StandInFailure::CreateSetup, StandInFailure::OpenSession, StandInFailure::SessionTable,
        StandInFailure::Initialise, StandInFailure::OpenDevice, StandInFailure::BeginPicture,
        StandInFailure::BeginPictureBody}) {
    SCOPED_TRACE(static_cast<int>(failure));
    ResetStandIns();
    StandIns().failure = failure;
    EXPECT_NE(Export(), ImageStatus::Done);
    EXPECT_TRUE(StandIns().rows.empty());
    EXPECT_EQ(Ini(), before);
    // Every step leaves nothing alive, with one exception: a session that the driver gave no
    // table for has no closing entry, so it ends only with the driver library, which the run
    // has already unloaded.
    EXPECT_EQ(LoadedFilterLibraryCount(), 0);
    EXPECT_EQ(StandIns().setupsAlive, 0);
    EXPECT_EQ(StandIns().sessionsAlive, failure == StandInFailure::SessionTable ? 1 : 0);
    StandIns().sessionsAlive = 0;
  }
  // The session's own failures are shown, once each, in the export's message box.
  EXPECT_EQ(rig_.ui.messages.size(), 6u);
  EXPECT_EQ(rig_.ui.messages.front().text, "ERROR: C_OpenCGI");
  EXPECT_EQ(rig_.ui.messages.front().caption, "exp_file");
  EXPECT_EQ(rig_.ui.messages.back().text, "ERROR: C_BeginPicBody");

  // Closing steps follow the step that failed, and no others.
  ResetStandIns();
  StandIns().failure = StandInFailure::OpenDevice;
  EXPECT_NE(Export(), ImageStatus::Done);
  const std::vector<std::string> tail(StandIns().calls.end() - 3, StandIns().calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Terminate", "CloseSession", "DestroySetup"}));
}

TEST_F(FilterFailureTest, MissingLibrariesFailBeforeAnythingIsWritten) {
  for (const char* library : {kDriverLibraryName, "ebtga2.flt"}) {
    SCOPED_TRACE(library);
    FilterRig rig;
    rig.RemoveLibrary(library);
    Bitmap bitmap({5, 3}, PixelCode::Argb32);
    bitmap.SetSourceFile(std::make_unique<FilterImageFile>("C:\\PICTURES\\OUT.TGA", Type::Tga));
    EXPECT_EQ(bitmap.SaveToSourceFile(PixelCode::Rgb32), ImageStatus::ReadFailure);
    EXPECT_EQ(rig.host.questions.back(), HostQuestionCode::FilterLibraryMissing);
    EXPECT_TRUE(rig.folder.Read("ebtga2.ini").empty());
  }
}

TEST_F(FilterFailureTest, ARelativeOrMissingFolderLoadsNothingAndWritesNoIniFile) {
  // The libraries lie in the current folder, which must not be searched.
  ScopedCurrentFolder current(rig_.folder);
  for (const std::string_view folder : {"", "FILTERS\\", ".\\"}) {
    SetFilterFolder(folder);
    EXPECT_EQ(Export(), ImageStatus::ReadFailure);
    EXPECT_TRUE(Ini().empty());
    ImageFileInfo info;
    FilterImageFile file("A.TGA", Type::Tga);
    EXPECT_EQ(file.ReadInfo(info), ImageStatus::ReadFailure);
  }
  EXPECT_TRUE(StandIns().calls.empty());
}

TEST_F(FilterFailureTest, PathsTooLongForThePlatformFail) {
  const std::string longName = "C:\\" + std::string(300, 'A') + ".TGA";
  EXPECT_EQ(ImportRasterFile(Type::Tga, longName).status, FilterStatus::LibraryMissing);
  EXPECT_EQ(ImportVectorFile(longName), FilterStatus::LibraryMissing);
  SetFilterFolder("C:\\" + std::string(300, 'F'));
  EXPECT_EQ(ImportRasterFile(Type::Tga, "C:\\A.TGA").status, FilterStatus::LibraryMissing);
  EXPECT_TRUE(StandIns().calls.empty());
}

TEST_F(FilterFailureTest, ASavedFormatWithoutAnExportClassIsNotSupported) {
  EXPECT_EQ(Export(Type::Tga, PixelCode::Rgb565), ImageStatus::NotSupported);
  EXPECT_TRUE(StandIns().calls.empty());
}

TEST_F(FilterFailureTest, AnImportThatFailsAtAnyStepLeavesTheSceneAsItWas) {
  struct Case {
    StandInFailure failure;
    FilterStatus status;
  };
  const int objects = ObjectCount();
  for (const Case& c : {Case{StandInFailure::CreateSetup, FilterStatus::LibraryMissing},
                        Case{StandInFailure::FilterError, FilterStatus::WrongFormat},
                        Case{StandInFailure::OutOfMemory, FilterStatus::OutOfMemory},
                        Case{StandInFailure::Question, FilterStatus::Failed}}) {
    SCOPED_TRACE(static_cast<int>(c.failure));
    ResetStandIns();
    StandIns().failure = c.failure;
    StandIns().fileTypeRow = 14;
    EXPECT_EQ(ImportVectorFile("C:\\PICTURES\\A.CGM"), c.status);
    EXPECT_EQ(ObjectCount(), objects);
    EXPECT_FALSE(IsBuilderLocked());
  }
  // Without a status window, the question is answered with a request to stop.
  EXPECT_EQ(StandIns().questionAnswer, 1);

  // An import filter without its import entry.
  const FilterParameterBlock block;
  EXPECT_EQ(ImportThroughFilter(block, rig_.Folder() + "ebbmp2.flt", "C:\\A.BMP"),
            FilterStatus::Failed);
}

TEST_F(FilterFailureTest, TheUserCancelsInTheStatusWindow) {
  rig_.ui.cancelOnPump = true;
  const FilterParameterBlock block{.showStatus = 1};
  EXPECT_EQ(ImportThroughFilter(block, rig_.Folder() + "ibtga2.flt", "C:\\A.TGA"),
            FilterStatus::Failed);
  EXPECT_EQ(rig_.ui.drawn, std::vector<int>{50});
}

TEST_F(FilterFailureTest, AShownWindowAsksTheUserAndGoesOnWhenToldTo) {
  rig_.ui.texts = {{7, "Go on with %s?"}, {1209, "Question"}};
  StandIns().failure = StandInFailure::Question;
  const FilterParameterBlock block{.showStatus = 1};
  EXPECT_EQ(ImportThroughFilter(block, rig_.Folder() + "ibtga2.flt", "C:\\A.TGA"),
            FilterStatus::Done);
  EXPECT_EQ(StandIns().questionAnswer, 0);
  ASSERT_EQ(rig_.ui.messages.size(), 1u);
  EXPECT_EQ(rig_.ui.messages[0].text, "Go on with the picture?");
  EXPECT_EQ(rig_.ui.messages[0].caption, "Question");
  EXPECT_EQ(rig_.ui.messages[0].icon, MessageIcon::Question);

  rig_.ui.okToQuestions = false;
  EXPECT_EQ(ImportThroughFilter(block, rig_.Folder() + "ibtga2.flt", "C:\\A.TGA"),
            FilterStatus::Failed);
}

}  // namespace
}  // namespace loomcast
