/*
 * Holds the constant tables that pair file types with filter libraries and element codes with
 * names, and answers lookups in them. `FilterNameForFile` lends the file type table to a separate
 * library, which answers with a row index, so the table's layout and order matter outside this
 * code. `BuildFileFilterString` turns a format table into dialog text, which `ChooseImportFile`
 * passes to the current user interface.
 */
#include "filters/formats/filter_formats.h"

#include <cstdio>

#include "engine/core/host.h"
#include "filters/filter_host.h"
#include "filters/filter_library.h"
#include "filters/filter_ui.h"

namespace loomcast {
namespace {

// Neither the pattern nor the library is a unique key: the AI and EPS rows share `emps_2.flt`,
// while the WPG and WP2 rows share `*.WPG` with different libraries. A row with several patterns
// parts them with semicolons.
constexpr FilterFormat kExportFormats[] = {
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

// The import dialog offers these two formats only, although the file type table below names many
// more import filters.
constexpr FilterFormat kImportFormats[] = {
    {"AI  - Adobe Illustrator File", "*.AI", "imps_2.flt"},
    {"CDR - CorelDRAW Drawing File Format", "*.CDR", "imcdr2.flt"},
};

// Type numbers 0D, 0E and 18 have two rows each, which name the same filter.
constexpr FileTypeRow kFileTypes[] = {
    {0x61000008, "ibBMP2.flt"}, {0x62000008, "ibGIF2.flt"}, {0x63000008, "ibGP42.flt"},
    {0x64000008, "ibIMG2.flt"}, {0x65000008, "ibJPG2.flt"}, {0x66000008, "ibPCD2.flt"},
    {0x67000008, "ibPCX2.flt"}, {0x68000008, "ibPNG2.flt"}, {0x69000008, "ibRAS2.flt"},
    {0x6B000008, "ibTIF2.flt"}, {0x6C000008, "ibXBM2.flt"}, {0x6D000008, "ibXPM2.flt"},
    {0x6E000008, "ibXWD2.flt"}, {0x01000008, "imCDR2.flt"}, {0x02000008, "imCGM2.flt"},
    {0x03000008, "imCMX2.flt"}, {0x04000008, "imDDF2.flt"}, {0x05000008, "imDRW2.flt"},
    {0x06000008, "imDSF2.flt"}, {0x07000008, "imDWG2.flt"}, {0x08000008, "imDXF2.flt"},
    {0x09000008, "imFMV2.flt"}, {0x0A000008, "imGAL2.flt"}, {0x0B000008, "imGDF2.flt"},
    {0x0C000008, "imGEM2.flt"}, {0x0D000008, "imHG22.flt"}, {0x0D000008, "imHG22.flt"},
    {0x0E000008, "imHG32.flt"}, {0x0E000008, "imHG32.flt"}, {0x0F000008, "imHGL2.flt"},
    {0x10000008, "imIGS2.flt"}, {0x11000008, "imMET2.flt"}, {0x13000008, "imPCT2.flt"},
    {0x14000008, "imPDF2.flt"}, {0x15000008, "imPIC2.flt"}, {0x16000008, "imPIF2.flt"},
    {0x18000008, "imPS_2.flt"}, {0x18000008, "imPS_2.flt"}, {0x19000008, "imRND2.flt"},
    {0x1A000008, "imWMF2.flt"}, {0x1B000008, "imWPG2.flt"}, {0xE1000008, "ipFLW2.flt"},
    {0xE2000008, "ipHGW2.flt"}, {0xE3000008, "ipPPT2.flt"}, {0xE4000008, "ipSH22.flt"},
    {0xE5000008, "ipSH32.flt"}, {0x6A000008, "ibTGA2.flt"}, {0x12000008, "imNAP2.flt"},
};
// Valid row indexes run from 0 to 47. A row added or removed must be matched here.
static_assert(std::size(kFileTypes) == 48);

struct ElementCodeRow {
  const char* name;
  uint16_t code;
};

constexpr char kNotDefined[] = "Not defined";

/// Searched from the end, so that a code with two names gets the later one.
constexpr ElementCodeRow kElementCodeNames[] = {
    {"V_OPDV", 0x1},    {"V_CLDV", 0x2},    {"C_NOOP", 0x0},     {"C_BEGMF", 0x1},
    {"C_ENDMF", 0x2},   {"C_BEGP", 0x3},    {"C_BEGPB", 0x4},    {"C_ENDP", 0x5},
    {"C_BEGSEG", 0x6},  {"C_ENDSEG", 0x7},  {"C_SETUP", 0xFF},   {"C_BEGPR", 0xD},
    {"C_ENDPR", 0xE},   {"C_MFVER", 0x101}, {"C_MFDSC", 0x102},  {"CS_V", 0x103},
    {"CS_IP", 0x104},   {"CS_RP", 0x105},   {"CS_IXP", 0x106},   {"CS_CP", 0x107},
    {"CS_CIXP", 0x108}, {"CS_MCIX", 0x109}, {"CS_CVLX", 0x10A},  {"C_MFEL", 0x10B},
    {"C_MFDR", 0x10C},  {"CS_FL", 0x10D},   {"CS_CHSL", 0x10E},  {"CS_CHC", 0x10F},
    {"CS_CS", 0x202},   {"CS_LWS", 0x203},  {"CS_MSS", 0x204},   {"CS_EWS", 0x205},
    {"CS_VX", 0x206},   {"CS_BC", 0x207},   {"CS_VP", 0x20B},    {"CS_VPSM", 0x20C},
    {"CS_VPM", 0x20D},  {"CS_LNR", 0x20E},  {"CS_MKR", 0x20F},   {"CS_TXR", 0x210},
    {"CS_FLR", 0x211},  {"CS_EDR", 0x212},  {"C_DR", 0x213},     {"CQ_DVVP", 0x288},
    {"CS_VIP", 0x301},  {"CS_VRP", 0x302},  {"CS_AXC", 0x303},   {"CS_TR", 0x304},
    {"CS_CR", 0x305},   {"CS_CI", 0x306},   {"C_BEGF", 0x30C},   {"C_ENDF", 0x30D},
    {"C_NEWR", 0x30E},  {"C_PRI", 0x311},   {"CQ_CR", 0x385},    {"C_PL", 0x401},
    {"C_DPL", 0x402},   {"C_PM", 0x403},    {"C_TX", 0x404},     {"C_RTX", 0x405},
    {"C_ATX", 0x406},   {"C_PG", 0x407},    {"C_PGS", 0x408},    {"C_CA", 0x409},
    {"C_GDP", 0x40A},   {"C_RECT", 0x40B},  {"C_CIRC", 0x40C},   {"C_CA3P", 0x40D},
    {"C_CA3PC", 0x40E}, {"C_CAC", 0x40F},   {"C_CACC", 0x410},   {"C_ELLIP", 0x411},
    {"C_EA", 0x412},    {"C_EAC", 0x413},   {"C_CACR", 0x414},   {"CS_LNI", 0x501},
    {"CS_LN", 0x502},   {"CS_LW", 0x503},   {"CS_LNC", 0x504},   {"CS_MKI", 0x505},
    {"CS_MK", 0x506},   {"CS_MS", 0x507},   {"CS_MKC", 0x508},   {"CS_TXI", 0x509},
    {"CS_TXFI", 0x50A}, {"CS_TXPR", 0x50B}, {"CS_CHXP", 0x50C},  {"CS_CHSP", 0x50D},
    {"CS_TXC", 0x50E},  {"CS_CHH", 0x50F},  {"CS_CHOR", 0x510},  {"CS_TXP", 0x511},
    {"CS_TXAL", 0x512}, {"CS_CHS", 0x513},  {"CS_ACHS", 0x514},  {"CS_FLI", 0x515},
    {"CS_FLIS", 0x516}, {"CS_FLC", 0x517},  {"CS_FLHI", 0x518},  {"CS_FLPI", 0x519},
    {"CS_EDI", 0x51A},  {"CS_ED", 0x51B},   {"CS_EW", 0x51C},    {"CS_EDC", 0x51D},
    {"CS_EDV", 0x51E},  {"CS_FLRP", 0x51F}, {"CS_PT", 0x520},    {"CS_PSZ", 0x521},
    {"CS_CT", 0x522},   {"CS_ASF", 0x523},  {"CS_IID", 0x57F},   {"C_ESC", 0x601},
    {"C_MSG", 0x701},   {"C_APD", 0x702},   {"C_SEGTRN", 0x815}, {"C_PA", 0x901},
    {"C_CRBM", 0x902},  {"C_DBM", 0x903},   {"CS_DBM", 0x904},   {"CS_DIBM", 0x905},
    {"CS_DM", 0x906},   {"CS_BMFC", 0x907}, {"CS_FLBM", 0x908},  {"C_2OPB", 0x909},
    {"C_3OPB", 0x90A},  {"CS_VP", 0x208},   {"C_POPES", 0xF02},
};
// A name is no unique key either: `CS_VP` stands at both 0x20B and 0x208.
static_assert(std::size(kElementCodeNames) == 127);

}  // namespace

std::span<const FilterFormat> ExportFormats() { return kExportFormats; }
std::span<const FilterFormat> ImportFormats() { return kImportFormats; }
std::span<const FileTypeRow> FileTypes() { return kFileTypes; }

// Callers have to tell two empty answers apart: nothing at all when the library cannot be loaded,
// and an empty string when it is loaded but gives no usable row. While no filter folder is set,
// the path is a bare name, which `Load` refuses, so the first case applies.
std::optional<std::string> FilterNameForFile(std::string_view fileName) {
  const std::string libraryPath = FilterPath(kFileTypeLibraryName);
  const FilterLibrary library = FilterLibrary::Load(libraryPath);
  if (!library) {
    static_cast<void>(
        AskHost(HostQuestionCode::FileTypeLibraryMissing, {HostArgument(libraryPath.c_str())}));
    return std::nullopt;
  }
  const auto find =
      library.Find<filter_entry::GetFileTypeInstalled>(filter_entry_name::kGetFileTypeInstalled);
  // A library without the entry counts as finding no match, and the host is not asked about it.
  if (!find) return std::string();
  // The entry takes zero-ended text, which a view does not promise.
  const std::string name(fileName);
  // The table's size is passed in bytes, not rows. Only the low 16 bits of the answer are kept, so
  // 0xFFFF reads as -1 and is refused by the range check.
  const auto row = static_cast<int16_t>(
      find(0, name.c_str(), kFileTypes, static_cast<int32_t>(sizeof kFileTypes), 0, 0));
  // The library answers a row of the table, or -1; anything else is no row.
  if (row < 0 || row >= static_cast<int>(std::size(kFileTypes))) return std::string();
  // Row 1 gives `ibGIF2.flt`, a bare file name that still needs `FilterPath` before it can be
  // loaded. The text is copied from the table here, so it does not depend on the library, which is
  // freed on return.
  return std::string(kFileTypes[row].filter);
}

// For the import formats the result is the AI caption, a zero, `*.AI`, a zero, the CDR caption, a
// zero, `*.CDR` and two zeros. The text must travel with its length, because reading it as
// ordinary C text would stop after the first caption.
std::string BuildFileFilterString(std::span<const FilterFormat> formats) {
  std::string text;
  for (const FilterFormat& format : formats) {
    text += format.name;
    text += '\0';
    text += format.pattern;
    text += '\0';
  }
  // Marks the end of the list; without any formats it is the whole text.
  text += '\0';
  return text;
}

std::optional<std::string> ChooseImportFile(FilterWord owner) {
  // The filter text is a temporary that lives only until `ChooseFile` returns, so an
  // implementation that needs it longer must copy it.
  return FilterUi().ChooseFile(owner, BuildFileFilterString(kImportFormats), FilterFolder());
}

// Code 0x1 gives `C_BEGMF` and not `V_OPDV`, because the backward search meets the later row
// first. Reordering the table can therefore change the answer for codes that occur twice.
std::string ElementCodeName(uint16_t code) {
  for (auto it = std::rbegin(kElementCodeNames); it != std::rend(kElementCodeNames); ++it) {
    if (it->code == code) return it->name;
  }
  // Code 0x999 gives `Not defined[0x0999]`. A 16-bit code never needs more than four digits, so
  // the text takes 19 characters and its ending zero, well within the 32 bytes.
  char text[32];
  std::snprintf(text, sizeof text, "%s[0x%04x]", kNotDefined, code);
  return text;
}

}  // namespace loomcast
