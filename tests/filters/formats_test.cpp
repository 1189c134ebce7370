// The format tables, the file types and the element names.

#include <gtest/gtest.h>

#include "filters/formats/filter_formats.h"
#include "tests/support/filters/filter_rig.h"

namespace loomcast {
namespace {

TEST(FilterFormatsTest, TablesHoldTheirRowsInOrder) {
  const auto exports = ExportFormats();
  ASSERT_EQ(exports.size(), 32u);
  EXPECT_STREQ(exports[0].name, "AI  - Adobe Illustrator File");
  EXPECT_STREQ(exports[0].filter, "emps_2.flt");
  EXPECT_STREQ(exports[18].pattern, "*.NAP;*.PDI;*.PIC");
  // Both WordPerfect rows have the same pattern.
  EXPECT_STREQ(exports[27].pattern, "*.WPG");
  EXPECT_STREQ(exports[28].pattern, "*.WPG");
  EXPECT_STREQ(exports[31].filter, "ebxwd2.flt");
  ASSERT_EQ(ImportFormats().size(), 2u);
  EXPECT_STREQ(ImportFormats()[1].filter, "imcdr2.flt");

  const auto types = FileTypes();
  ASSERT_EQ(types.size(), 48u);
  EXPECT_EQ(types[0].code, 0x61000008u);
  EXPECT_STREQ(types[0].filter, "ibBMP2.flt");
  EXPECT_EQ(types[47].code, 0x12000008u);
  EXPECT_STREQ(types[47].filter, "imNAP2.flt");
  for (const FileTypeRow& row : types) EXPECT_EQ(row.code & 0x00FFFFFF, 8u);
  // The rows that appear twice name the same filter.
  for (size_t i = 1; i < types.size(); ++i) {
    if (types[i].code == types[i - 1].code) {
      EXPECT_STREQ(types[i].filter, types[i - 1].filter);
    }
  }
}

TEST(FilterFormatsTest, FilterStringListsNamesAndPatterns) {
  const std::string text = BuildFileFilterString(ImportFormats());
  const std::string expected = std::string("AI  - Adobe Illustrator File\0*.AI\0", 34) +
                               std::string("CDR - CorelDRAW Drawing File Format\0*.CDR\0", 42) +
                               std::string(1, '\0');
  EXPECT_EQ(text, expected);
}

TEST(FilterFormatsTest, TheImportDialogStartsInTheFilterFolder) {
  FilterRig rig;
  EXPECT_EQ(ChooseImportFile(0x1000), "C:\\PICTURES\\CHOSEN.AI");
  EXPECT_EQ(rig.ui.chooseFolder, rig.Folder());
  EXPECT_EQ(rig.ui.chooseFilter, BuildFileFilterString(ImportFormats()));
}

TEST(FilterFormatsTest, ElementNamesAreFoundFromTheEnd) {
  EXPECT_EQ(ElementCodeName(0), "C_NOOP");
  EXPECT_EQ(ElementCodeName(1), "C_BEGMF");
  EXPECT_EQ(ElementCodeName(2), "C_ENDMF");
  EXPECT_EQ(ElementCodeName(0x208), "CS_VP");
  EXPECT_EQ(ElementCodeName(0xF02), "C_POPES");
  EXPECT_EQ(ElementCodeName(0x1234), "Not defined[0x1234]");
  EXPECT_EQ(ElementCodeName(0xFFFF), "Not defined[0xffff]");
}

TEST(FilterFormatsTest, TheFileTypeLibraryNamesAFilterOnlyByAnExistingRow) {
  FilterRig rig;
  struct Case {
    int32_t row;
    std::string filter;
  };
  for (const Case& c :
       {Case{0, "ibBMP2.flt"}, Case{47, "imNAP2.flt"}, Case{36, "imPS_2.flt"}, Case{-1, ""},
        Case{48, ""}, Case{1000, ""}, Case{-7, ""}, Case{0x10000, "ibBMP2.flt"}}) {
    StandIns().fileTypeRow = c.row;
    EXPECT_EQ(FilterNameForFile("C:\\A.PIC"), c.filter) << c.row;
  }
  rig.RemoveLibrary(kFileTypeLibraryName);
  EXPECT_EQ(FilterNameForFile("C:\\A.PIC"), std::nullopt);
  ASSERT_EQ(rig.host.questions.size(), 1u);
  EXPECT_EQ(rig.host.questions[0], HostQuestionCode::FileTypeLibraryMissing);
}

}  // namespace
}  // namespace loomcast
