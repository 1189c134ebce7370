// The format tables, the file types and the element names.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "filters/formats/filter_formats.h"
#include "tests/support/filters/filter_rig.h"

namespace loomcast {
namespace {

// Pins the filter tables row by row against lists written out here, then checks the lookups built
// on them. The order of rows is part of the test: file types are chosen by row index, and an
// element code that occurs twice is answered by its later row. The two long lists are text read
// through a stream. Tests that reach the import dialog or the file-type library set up a FilterRig
// first and steer the library's answer through StandIns().
struct FormatRow {
  std::string_view name;
  std::string_view pattern;
  std::string_view filter;
};

// Compares by index, so two swapped rows fail as surely as a changed one. The size check returns
// from this function on a mismatch, which keeps the loop from reading past the shorter table; the
// caller still goes on to its next table.
void ExpectFormats(std::span<const FilterFormat> formats, std::span<const FormatRow> expected) {
  ASSERT_EQ(formats.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(formats[i].name, expected[i].name);
    EXPECT_EQ(formats[i].pattern, expected[i].pattern);
    EXPECT_EQ(formats[i].filter, expected[i].filter);
  }
}

// A pattern does not identify a row: WPG and WP2 share *.WPG but use emwpg2.flt and emwp22.flt.
// Nor does a filter, as AI and EPS share emps_2.flt.
TEST(FilterFormatsTest, FormatTablesHoldEveryRowInOrder) {
  constexpr FormatRow kExports[] = {
      {"AI  - Adobe Illustrator File", "*.AI", "emps_2.flt"},
      {"BMP - Microsoft Windows DIB", "*.BMP", "ebbmp2.flt"},
      {"CGM - Computer Graphics Metafile", "*.CGM", "emcgm2.flt"},
      {"CEM - Character Encoded Metafile", "*.CEM", "emcem2.flt"},
      {"CH3 - Harvard Graphics 3.0 File", "*.CH3", "emhg32.flt"},
      {"CTM - Clear Text CGM", "*.CTM", "emctm2.flt"},
      {"DRW - Micrografx Drawing File Format", "*.DRW", "emdrw2.flt"},
      {"DXF - AutoCAD Drawing Interchange File Format", "*.DXF", "emdxf2.flt"},
      {"EPS - Encapsulated Postscript File", "*.EPS", "emps_2.flt"},
      {"FMV - Frame Vector Metafile", "*.FMV", "emfmv2.flt"},
      {"GDF - Graphics Data Format", "*.GDF", "emgdf2.flt"},
      {"GEM - Digital Research GEM Format", "*.GEM", "emgem2.flt"},
      {"GIF - Graphics Interchange Format", "*.GIF", "ebgif2.flt"},
      {"GP4 - Computer Aided Acquisition and Logistics Support", "*.GP4", "ebgp42.flt"},
      {"HGL - Hewlett Packard Graphics Language", "*.HGL", "emhgl2.flt"},
      {"IGES - IGES Drawing File Format", "*.IGS", "emigs2.flt"},
      {"JPG - Joint Photographic Experts Group", "*.JPG", "ebjpg2.flt"},
      {"MET - OS/2 PM Metafile", "*.MET", "emmet2.flt"},
      {"NAP - NAPLPS (nap, pdi, pic)", "*.NAP;*.PDI;*.PIC", "emnap2.flt"},
      {"PCX - Zsoft PC Paintbrush Bitmap", "*.PCX", "ebpcx2.flt"},
      {"PCT - Macintosh PICT Format", "*.PCT", "empct2.flt"},
      {"PDF - Adobe Acrobat File Format", "*.PDF", "empdf2.flt"},
      {"PIF - IBM Picture Interchange Format", "*.PIF", "empif2.flt"},
      {"PNG - Portable Network Graphics", "*.PNG", "ebpng2.flt"},
      {"TGA - Truevision Targa File Format", "*.TGA", "ebtga2.flt"},
      {"TIF - Tag Image File Format", "*.TIF", "ebtif2.flt"},
      {"WMF - Microsoft Windows Metafile", "*.WMF", "emwmf2.flt"},
      {"WPG - WordPerfect Graphic File Format", "*.WPG", "emwpg2.flt"},
      {"WP2 - WordPerfect Graphic File Format", "*.WPG", "emwp22.flt"},
      {"XBM - X-Windows Bitmap", "*.XBM", "ebxbm2.flt"},
      {"XPM - X-Windows Pix Map", "*.XPM", "ebxpm2.flt"},
      {"XWD - X-Windows Dump", "*.XWD", "ebxwd2.flt"},
  };
  constexpr FormatRow kImports[] = {
      {"AI  - Adobe Illustrator File", "*.AI", "imps_2.flt"},
      {"CDR - CorelDRAW Drawing File Format", "*.CDR", "imcdr2.flt"},
  };
  ExpectFormats(ExportFormats(), kExports);
  ExpectFormats(ImportFormats(), kImports);
}

TEST(FilterFormatsTest, FileTypeTableHoldsEveryRowInOrder) {
  // Type number in hexadecimal and filter, row by row; a row's code is the type number x 2^24 + 8.
  std::istringstream rows(
      "61 ibBMP2.flt 62 ibGIF2.flt 63 ibGP42.flt 64 ibIMG2.flt 65 ibJPG2.flt 66 ibPCD2.flt "
      "67 ibPCX2.flt 68 ibPNG2.flt 69 ibRAS2.flt 6B ibTIF2.flt 6C ibXBM2.flt 6D ibXPM2.flt "
      "6E ibXWD2.flt 01 imCDR2.flt 02 imCGM2.flt 03 imCMX2.flt 04 imDDF2.flt 05 imDRW2.flt "
      "06 imDSF2.flt 07 imDWG2.flt 08 imDXF2.flt 09 imFMV2.flt 0A imGAL2.flt 0B imGDF2.flt "
      "0C imGEM2.flt 0D imHG22.flt 0D imHG22.flt 0E imHG32.flt 0E imHG32.flt 0F imHGL2.flt "
      "10 imIGS2.flt 11 imMET2.flt 13 imPCT2.flt 14 imPDF2.flt 15 imPIC2.flt 16 imPIF2.flt "
      "18 imPS_2.flt 18 imPS_2.flt 19 imRND2.flt 1A imWMF2.flt 1B imWPG2.flt E1 ipFLW2.flt "
      "E2 ipHGW2.flt E3 ipPPT2.flt E4 ipSH22.flt E5 ipSH32.flt 6A ibTGA2.flt 12 imNAP2.flt");
  // The filter stays null in these rows, and its text goes into names at the same index. A pointer
  // into a string held by a growing vector could dangle once the vector moves its strings.
  std::vector<FileTypeRow> expected;
  std::vector<std::string> names;
  uint32_t type = 0;
  std::string filter;
  // std::hex stays set on the stream but leaves the filter's text alone. The first pair, 61 and
  // ibBMP2.flt, becomes code 0x61000008. The type is unsigned, so E1 and above can be shifted into
  // the top bit.
  while (rows >> std::hex >> type >> filter) {
    expected.push_back({type << 24 | 8, nullptr});
    names.push_back(filter);
  }
  // Reading stops without an error at a type that is not hexadecimal, so the count shows that the
  // whole list was taken in.
  ASSERT_EQ(expected.size(), 48u);

  const auto types = FileTypes();
  ASSERT_EQ(types.size(), expected.size());
  for (size_t i = 0; i < types.size(); ++i) {
    EXPECT_EQ(types[i].code, expected[i].code) << i;
    EXPECT_EQ(std::string_view(types[i].filter), names[i]) << i;
  }
}

TEST(FilterFormatsTest, EveryElementCodeHasTheNameOfItsLastRow) {
  std::istringstream rows(
      "V_OPDV 1 V_CLDV 2 C_NOOP 0 C_BEGMF 1 C_ENDMF 2 C_BEGP 3 C_BEGPB 4 C_ENDP 5 C_BEGSEG 6 "
      "C_ENDSEG 7 C_SETUP FF C_BEGPR D C_ENDPR E C_MFVER 101 C_MFDSC 102 CS_V 103 CS_IP 104 "
      "CS_RP 105 CS_IXP 106 CS_CP 107 CS_CIXP 108 CS_MCIX 109 CS_CVLX 10A C_MFEL 10B C_MFDR 10C "
      "CS_FL 10D CS_CHSL 10E CS_CHC 10F CS_CS 202 CS_LWS 203 CS_MSS 204 CS_EWS 205 CS_VX 206 "
      "CS_BC 207 CS_VP 20B CS_VPSM 20C CS_VPM 20D CS_LNR 20E CS_MKR 20F CS_TXR 210 CS_FLR 211 "
      "CS_EDR 212 C_DR 213 CQ_DVVP 288 CS_VIP 301 CS_VRP 302 CS_AXC 303 CS_TR 304 CS_CR 305 "
      "CS_CI 306 C_BEGF 30C C_ENDF 30D C_NEWR 30E C_PRI 311 CQ_CR 385 C_PL 401 C_DPL 402 C_PM 403 "
      "C_TX 404 C_RTX 405 C_ATX 406 C_PG 407 C_PGS 408 C_CA 409 C_GDP 40A C_RECT 40B C_CIRC 40C "
      "C_CA3P 40D C_CA3PC 40E C_CAC 40F C_CACC 410 C_ELLIP 411 C_EA 412 C_EAC 413 C_CACR 414 "
      "CS_LNI 501 CS_LN 502 CS_LW 503 CS_LNC 504 CS_MKI 505 CS_MK 506 CS_MS 507 CS_MKC 508 "
      "CS_TXI 509 CS_TXFI 50A CS_TXPR 50B CS_CHXP 50C CS_CHSP 50D CS_TXC 50E CS_CHH 50F "
      "CS_CHOR 510 CS_TXP 511 CS_TXAL 512 CS_CHS 513 CS_ACHS 514 CS_FLI 515 CS_FLIS 516 "
      "CS_FLC 517 CS_FLHI 518 CS_FLPI 519 CS_EDI 51A CS_ED 51B CS_EW 51C CS_EDC 51D CS_EDV 51E "
      "CS_FLRP 51F CS_PT 520 CS_PSZ 521 CS_CT 522 CS_ASF 523 CS_IID 57F C_ESC 601 C_MSG 701 "
      "C_APD 702 C_SEGTRN 815 C_PA 901 C_CRBM 902 C_DBM 903 CS_DBM 904 CS_DIBM 905 CS_DM 906 "
      "CS_BMFC 907 CS_FLBM 908 C_2OPB 909 C_3OPB 90A CS_VP 208 C_POPES F02");
  std::map<uint16_t, std::string> lastName;
  std::string name;
  unsigned code = 0;
  int count = 0;
  while (rows >> name >> std::hex >> code) {
    // Assignment replaces an earlier name, so the last row for a code wins: 1 is first V_OPDV and
    // then C_BEGMF. The count below includes the replaced rows.
    lastName[static_cast<uint16_t>(code)] = name;
    ++count;
  }
  ASSERT_EQ(count, 127);
  for (const auto& [element, expected] : lastName) {
    EXPECT_EQ(ElementCodeName(element), expected) << element;
  }
}

TEST(FilterFormatsTest, FilterStringListsNamesAndPatterns) {
  const std::string text = BuildFileFilterString(ImportFormats());
  // The lengths are given because a string built from a bare literal would end at its first null.
  // The first entry is 28 characters of name, 4 of pattern and a null after each, 34 in all; the
  // second is 35 + 5 + 2 = 42. One more null closes the list.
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

// Codes 1 and 2 each stand in two rows, and a search from the front would answer V_OPDV and
// V_CLDV. A code in no row is written out in lower-case hexadecimal.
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
  // Rows 0 and 47 are the ends of the 48-row table; -1 and 48 lie just outside. 0x10000 is
  // expected to act as row 0, which is what its low sixteen bits give. A row outside the table
  // still yields a string, while the missing library below yields no value.
  for (const Case& c :
       {Case{0, "ibBMP2.flt"}, Case{47, "imNAP2.flt"}, Case{36, "imPS_2.flt"}, Case{-1, ""},
        Case{48, ""}, Case{1000, ""}, Case{-7, ""}, Case{0x10000, "ibBMP2.flt"}}) {
    StandIns().fileTypeRow = c.row;
    EXPECT_EQ(FilterNameForFile("C:\\A.PIC"), c.filter) << c.row;
  }
  rig.RemoveLibrary(kFileTypeLibraryName);
  EXPECT_EQ(FilterNameForFile("C:\\A.PIC"), std::nullopt);
  // One question in all also shows that the unusable rows above asked the host nothing.
  ASSERT_EQ(rig.host.questions.size(), 1u);
  EXPECT_EQ(rig.host.questions[0], HostQuestionCode::FileTypeLibraryMissing);
}

}  // namespace
}  // namespace loomcast
