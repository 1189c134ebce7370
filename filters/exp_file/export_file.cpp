/*
 * Saves a surface through an external export filter. `ExportSurface` hands this object to the
 * filter run, for which it supplies three things: the filter's ini entries, its escapes, and the
 * picture itself, sent row by row through a graphics session. The pixel class `kind_` and the file
 * type together choose the entries, the escapes and the byte layout. The source pointer and the
 * saved ini file are shared state that lasts for one export; when the run does not succeed, the
 * old ini file is put back.
 */
#include "filters/exp_file/export_file.h"

#include <array>

#include "engine/core/memory_block.h"
#include "engine/core/scope_guard.h"
#include "filters/filter_ui.h"
#include "filters/options_store.h"
#include "platform/file.h"
#include "platform/file_system.h"

namespace loomcast {
namespace {

using enum ImageFileTypeCode;

struct ExportFilterName {
  ImageFileTypeCode type;
  const char* filter;
};

// Every name must end in a three-letter extension, because `IniFileFor` replaces the last three
// characters.
constexpr ExportFilterName kExportFilters[] = {
    {Tga, "ebtga2.flt"}, {Tiff, "ebtif2.flt"}, {Pcx, "ebpcx2.flt"}, {Bmp, "ebbmp2.flt"},
    {Gif, "ebgif2.flt"}, {Jpeg, "ebjpg2.flt"}, {Png, "ebpng2.flt"},
};

/// The filter's file name; empty for a type without an export filter, whose path is then the bare
/// folder, which does not load.
std::string_view ExportFilterFor(ImageFileTypeCode type) {
  for (const ExportFilterName& name : kExportFilters) {
    if (name.type == type) return name.filter;
  }
  return {};
}

/// What the classes differ in.
struct ClassLayout {
  // Used only to size the buffer. `Rgb15` reserves four bytes a pixel, but its rows are filled
  // with three like those of `Rgb24`; `Indexed8` fills one.
  int sentBitsPerPixel;  ///< Of the row buffer, which holds three bytes a pixel in any case.
  int32_t colourMode;
};

constexpr ClassLayout Layout(ExportClass kind) {
  switch (kind) {
    case ExportClass::Rgb15:
      return {32, -24};
    case ExportClass::Indexed8:
      return {8, -8};
    default:
      return {24, -24};
  }
}

/// Bytes of a row of `width` pixels, padded to whole 32-bit words.
constexpr size_t PaddedRowBytes(int width, int bitsPerPixel) {
  // Five pixels of 24 bits are 120 bits; (120 + 31) / 32 = 4 words, so 16 bytes hold the 15 that
  // are used.
  return static_cast<size_t>((width * bitsPerPixel + 31) / 32 * 4);
}

/// The escapes' argument for transparency: on, then red, green and blue.
struct TransparencyRecord {
  // Stays 1 in use: when transparency is off, the escape is left out instead of being sent with 0.
  // `unused` fills the record up to eight bytes.
  int32_t on = 1;
  uint8_t red, green, blue, unused = 0;
};

// The ini entries.

struct IniEntry {
  // A `None` row needs `value`, and `Compress` and `Interlace` rows need both strings, since a
  // null pointer must not be assigned to a `std::string`. A `Quality` row leaves both null and
  // takes its number from the options.
  ExportClass kind;
  ImageFileTypeCode type;
  const char* key;
  /// The value, or with `condition` set, the value when it holds, then the one when it does not.
  const char* value;
  const char* otherwise = nullptr;
  enum class Condition { None, Compress, Interlace, Quality } condition = Condition::None;
};

using Condition = IniEntry::Condition;

// Rows are matched by class and type together, and their order decides only the order of writing.
// A pair without a row, such as any class with Png, writes no entry, though its ini file is still
// saved beforehand.
constexpr IniEntry kIniEntries[] = {
    {ExportClass::Rgb15, Tga, "Bitmap Mode", "213"},
    {ExportClass::Rgb15, Tga, "Compression Mode", "228", "0", Condition::Compress},
    {ExportClass::Argb32, Tga, "Bitmap Mode", "214"},
    {ExportClass::Argb32, Tga, "Compression Mode", "228", "0", Condition::Compress},
    {ExportClass::Indexed8, Tga, "Bitmap Mode", "221"},
    {ExportClass::Indexed8, Tga, "Compression Mode", "228", "0", Condition::Compress},
    {ExportClass::Indexed8, Tiff, "Compression Mode", "225", "224", Condition::Compress},
    {ExportClass::Indexed8, Bmp, "Compression Mode", "228", "224", Condition::Compress},
    {ExportClass::Grey8, Tiff, "Compression Mode", "225", "224", Condition::Compress},
    {ExportClass::Rgb24, Tga, "Bitmap Mode", "222"},
    {ExportClass::Rgb24, Tga, "Compression Mode", "228", "0", Condition::Compress},
    {ExportClass::Rgb24, Tiff, "Compression Mode", "225", "224", Condition::Compress},
    {ExportClass::Rgb24, Bmp, "Compression Mode", "228", "224", Condition::Compress},
    {ExportClass::Rgb24, Jpeg, "Color Format", "212"},
    {ExportClass::Rgb24, Jpeg, "Quality", nullptr, nullptr, Condition::Quality},
    {ExportClass::Rgb24, Jpeg, "Operation", "246", "245", Condition::Interlace},
};

std::string IniFileFor(ImageFileTypeCode type) {
  std::string name(ExportFilterFor(type));
  // "ebtga2.flt" becomes "ebtga2.ini". An empty name is returned as it is, because `size() - 3`
  // would wrap round and `replace` would throw.
  return name.empty() ? name : name.replace(name.size() - 3, 3, "ini");
}

void ShowExportError(std::string_view text) {
  static_cast<void>(FilterUi().ShowMessage(0, text, "exp_file", MessageIcon::None, false));
}

/// Fills `saved` with the file as it is now. False when its bytes do not fit in memory.
[[nodiscard]] bool SaveFile(std::string_view path, SavedFile& saved) {
  saved = {};
  File file;
  // A missing file counts as success: `existed` stays false, which later tells
  // `RestoreFilterOptions` to remove the file instead of rewriting it.
  if (!file.Open(path, FileAccess::Read)) return true;
  saved.existed = true;
  const std::optional<int64_t> length = file.Length();
  if (!length || !saved.bytes.Allocate(static_cast<uint64_t>(*length))) return false;
  // A file that shrank meanwhile keeps what was read.
  return saved.bytes.Resize(file.Read(saved.bytes.Bytes()));
}

CoordinateSlot Slot(int value) { return {.value = value}; }

ColourSlots ToSlots(Pixel colour) { return {colour.red, colour.green, colour.blue}; }

}  // namespace

// Depends on the pixel code alone; the file type comes in later, in the ini rows and the escapes.
// The result is empty for a code that has no class.
std::optional<ExportClass> ExportClassFor(PixelCode savedCode) {
  switch (savedCode) {
    case PixelCode::Rgb32:
      return ExportClass::Rgb24;
    case PixelCode::Grey8:
      return ExportClass::Grey8;
    case PixelCode::Indexed8:
      return ExportClass::Indexed8;
    case PixelCode::Argb32:
      return ExportClass::Argb32;
    case PixelCode::Argb1555:
      return ExportClass::Rgb15;
    default:
      return std::nullopt;
  }
}

// The format argument is not used: `WritePicture` takes size, palette and format from
// `Options().info`.
ImageStatus ExportFilterFile::ExportSurface(Surface& source, const PixelFormat&) {
  source_ = &source;
  // The surface belongs to the caller, so the pointer is dropped on every way out.
  const ScopeGuard forget([this] { source_ = nullptr; });
  const FilterParameterBlock block = MakeParameterBlock(nullptr);
  const std::string filterPath = FilterPath(ExportFilterFor(TypeCode()));
  const FilterStatus status = RunExportFilter(block, filterPath, GetImageFileName(), *this);
  // After a successful export the new ini entries stay in place. The path is cleared in either
  // case, so a later export cannot restore this one's copy.
  if (status != FilterStatus::Done) RestoreFilterOptions();
  iniPath_.clear();
  return MapFilterStatus(status, GetImageFileName());
}

void ExportFilterFile::RestoreFilterOptions() {
  // An empty path means that `WriteFilterOptions` did not get as far as taking a copy, so there is
  // nothing to undo.
  if (iniPath_.empty()) return;
  if (!iniBefore_.existed) {
    RemoveFile(iniPath_);
    return;
  }
  File file;
  if (file.Open(iniPath_, FileAccess::Create)) {
    // The result is dropped because the caller goes on to report the filter's own status.
    static_cast<void>(file.Write(iniBefore_.bytes.Bytes()));
  }
}

bool ExportFilterFile::WriteFilterOptions() {
  const std::string ini = IniFileFor(TypeCode());
  // Having no ini file to write is not a failure, so the export goes on. `iniPath_` stays empty
  // here and for a path that is too long, which turns the restore into a no-op.
  if (ini.empty() || !IsAbsoluteFolder(FilterFolder())) return true;
  const std::string path = FilterPath(ini);
  if (path.size() > kMaxFilterPath) return true;
  // Without a copy to put back after a failure, the file is not touched.
  if (!SaveFile(path, iniBefore_)) return false;
  // Set once the copy is complete and before the first entry is written, so that a failure from
  // here on can be undone.
  iniPath_ = path;

  // For `Rgb24` and Jpeg with quality 75 and interlace on, this writes "Color Format" 212,
  // "Quality" 75 and "Operation" 246.
  for (const IniEntry& entry : kIniEntries) {
    if (entry.kind != kind_ || entry.type != TypeCode()) continue;
    std::string value;
    switch (entry.condition) {
      case Condition::None:
        value = entry.value;
        break;
      case Condition::Compress:
        value = Options().compress ? entry.value : entry.otherwise;
        break;
      case Condition::Interlace:
        value = Options().interlace ? entry.value : entry.otherwise;
        break;
      case Condition::Quality:
        value = std::to_string(Options().quality);
        break;
    }
    // An entry that cannot be written does not stop the export.
    static_cast<void>(WriteFilterOption(path, kStandardOptions, entry.key, value));
  }
  return true;
}

void ExportFilterFile::SendFilterEscapes(const FilterLibrary& filter, FilterWord setup) {
  const auto escape = filter.Find<filter_entry::EscapeSetup>(filter_entry_name::kEscapeSetup);
  // A filter without this entry point is used without escapes.
  if (!escape) return;
  const auto send = [&](FilterEscape code, const void* data) {
    escape(setup, static_cast<int32_t>(code), 4, data, 0, 0);
  };
  const Pixel colour = Options().transparentColour;
  const TransparencyRecord transparency{
      .red = colour.red, .green = colour.green, .blue = colour.blue};
  // The escapes take their argument by address, so these values need storage that lasts through
  // the call.
  const int32_t interlace = Options().interlace ? 1 : 0;
  const int32_t bitmapMode146 = 146;
  const int32_t bitmapMode145 = 145;
  const int32_t bitmapMode147 = 147;
  const ImageFileTypeCode type = TypeCode();
  const bool pngOrGif = type == Png || type == Gif;

  switch (kind_) {
    case ExportClass::Rgb15:
      break;
    case ExportClass::Argb32:
      if (type != Tga) send(FilterEscape::BitmapMode, &bitmapMode146);
      // Sent whatever `Options().transparent` says, in step with `transparencyArgument` in
      // `WritePicture`.
      send(FilterEscape::Transparency, &transparency);
      break;
    case ExportClass::Indexed8:
      send(FilterEscape::BitmapMode, &bitmapMode145);
      if (Options().transparent) send(FilterEscape::Transparency, &transparency);
      if (pngOrGif) send(FilterEscape::Interlace, &interlace);
      break;
    case ExportClass::Grey8:
      send(FilterEscape::BitmapMode, type == Jpeg ? &bitmapMode147 : &bitmapMode146);
      if (Options().transparent) send(FilterEscape::Transparency, &transparency);
      if (pngOrGif) send(FilterEscape::Interlace, &interlace);
      break;
    case ExportClass::Rgb24:
      if (Options().transparent) send(FilterEscape::Transparency, &transparency);
      if (type == Png) send(FilterEscape::Interlace, &interlace);
      // Jpeg and Tga are left out here; their rows in `kIniEntries` set "Color Format" and "Bitmap
      // Mode" instead.
      if (type != Jpeg && type != Tga) send(FilterEscape::BitmapMode, &bitmapMode146);
      break;
  }
}

// Each stage that must be closed gets its guard only after it has opened successfully. The guards
// run in reverse, ending the picture, closing the device and terminating, and `session` outlives
// them because it is declared first. A failed check can therefore return at once.
FilterStatus ExportFilterFile::WritePicture(FilterCallBlock& call, std::string_view fileName,
                                            const FilterLibrary& driver) {
  using enum SessionEntry;
  std::optional<GraphicsSession> session = GraphicsSession::Open(driver);
  if (!session) {
    ShowExportError("ERROR: C_OpenCGI");
    return FilterStatus::Failed;
  }
  // A `string_view` need not end in a zero byte, so the calls get a copy that lives until the end
  // of the function.
  const std::string name(fileName);
  session->Call<SetPaths>(call.emptyStrings[0], call.emptyStrings[1], call.emptyStrings[2]);
  const int32_t initialised =
      session->Call<Initialise>(name.c_str(), "", int32_t{0}, call.exportSetup, call.driver);
  // Only the low 16 bits of the result count: 0x10000 would pass as 0.
  if (static_cast<int16_t>(initialised) != 0) {
    ShowExportError("ERROR: C_Init");
    return FilterStatus::Failed;
  }
  const ScopeGuard terminate([&] { session->Call<Terminate>(); });

  session->Call<OpenDevice>(name.c_str());
  if (!session->Check()) {
    ShowExportError("ERROR: C_OpenDevice");
    return FilterStatus::Failed;
  }
  const ScopeGuard closeDevice([&] { session->Call<CloseDevice>(); });

  session->Call<BeginPicture>("PICTURE 1");
  if (!session->Check()) {
    ShowExportError("ERROR: C_BeginPic");
    return FilterStatus::Failed;
  }
  const ScopeGuard endPicture([&] { session->Call<EndPicture>(); });

  const PixelSize size = Options().info.size;
  const Palette& palette = Options().info.format.EffectivePalette();
  const bool indexed = kind_ == ExportClass::Indexed8;
  session->Call<VdcType>(int32_t{0});
  session->Call<IntegerPrecision>(int32_t{32});
  session->Call<IndexPrecision>(int32_t{8});
  session->Call<ColourPrecision>(int32_t{8});
  session->Call<ColourIndexPrecision>(int32_t{8});
  session->Call<ColourValueExtent>(int32_t{32});
  if (indexed) session->Call<MaximumColourIndex>(int32_t{0});
  // 25.4 millimetres to the inch, so this is the size of a pixel in millimetres: 0.1 at 254 dots
  // per inch.
  session->Call<ScaleMode>(int16_t{1}, 25.4 / Options().dotsPerInch);
  // Corners are inclusive, with the bottom row first: a 640 by 480 picture gives 0, 479, 639, 0.
  const ExtentRecord extent{Slot(0), Slot(size.height - 1), Slot(size.width - 1), Slot(0)};
  session->Call<VdcExtent>(&extent);
  session->Call<DeviceViewport>(&extent);

  ColourSlots background = ToSlots(Options().transparentColour);
  // An indexed picture sends its background before the picture body: with transparency the last
  // palette entry, so entry 15 of 16 colours, and otherwise zeros. Other classes except `Grey8`
  // send the transparent colour after the body has begun.
  if (indexed) {
    background = Options().transparent && palette.Count() > 0
                     ? ToSlots(palette[static_cast<uint8_t>(palette.Count() - 1)])
                     : ColourSlots{};
    session->Call<BackgroundColour>(&background);
  }
  session->Call<BeginPictureBody>();
  if (!session->Check()) {
    ShowExportError("ERROR: C_BeginPicBody");
    return FilterStatus::Failed;
  }

  if (indexed) {
    // The table is sent with 256 entries whatever the palette's count is.
    std::array<ColourSlots, 256> table;
    for (int i = 0; i < 256; ++i) table[i] = ToSlots(palette[static_cast<uint8_t>(i)]);
    session->Call<ColourTable>(int32_t{0}, int32_t{256}, table.data());
  }
  session->Call<BeginSymbol>(uint8_t{1}, "Symbol 1");

  // The row buffers: a source row converted by the picture library, and the row as sent.
  const ClassLayout layout = Layout(kind_);
  // These two types get blue first. A pixel of red 10, green 20 and blue 30 is sent as 30, 20, 10
  // here, and as 10, 20, 30 for Tga.
  const bool keepsStoredOrder =
      kind_ == ExportClass::Rgb24 && (TypeCode() == Png || TypeCode() == Tiff);
  PixelFormat wanted = PixelCode::Argb32;
  if (indexed) wanted = PixelFormat(PixelCode::Indexed8, Options().info.format.GetFormatPalette());
  if (kind_ == ExportClass::Grey8) wanted = PixelCode::Grey8;
  MemoryBlock converted;
  MemoryBlock sent;
  if (!converted.Allocate(static_cast<uint64_t>(size.width) * wanted.BytesPerPixel()) ||
      !sent.Allocate(PaddedRowBytes(size.width, layout.sentBitsPerPixel))) {
    // The symbol has no guard, so it is ended by hand before returning; the guards close the rest.
    session->Call<EndSymbol>();
    return FilterStatus::OutOfMemory;
  }

  if (kind_ != ExportClass::Indexed8 && kind_ != ExportClass::Grey8) {
    session->Call<BackgroundColour>(&background);
  }

  const BitmapCorners whole{
      Slot(0), Slot(0), Slot(size.width - 1), Slot(size.height - 1), Slot(size.width - 1), Slot(0)};
  const BitmapSize wholeSize{size.width, size.height};
  const int32_t transparencyArgument =
      kind_ == ExportClass::Argb32 ? 1 : (Options().transparent ? 1 : 0);
  session->Call<BeginCellArray>(&whole, &wholeSize, layout.colourMode, int32_t{1}, int32_t{1},
                                uint8_t{3}, transparencyArgument);

  // The rows: each converted from the source by the picture library, then laid out as sent.
  bool rowsSent = source_ != nullptr && !size.IsEmpty();
  for (int row = 0; row < size.height && rowsSent; ++row) {
    // A row below the end of the source gives an empty view, which the size check then refuses. A
    // source with fewer rows than `Options().info.size` therefore ends in `Failed`.
    const RowView pixels = row < source_->GetSize().height
                               ? source_->ReadRow(converted.Bytes(), row, wanted)
                               : RowView{};
    if (pixels.size() < converted.Size()) {
      rowsSent = false;
      break;
    }
    uint8_t* const sentRow = sent.Data();
    for (int x = 0; x < size.width; ++x) {
      if (indexed) {
        sentRow[x] = pixels[x];
      } else if (kind_ == ExportClass::Grey8) {
        // Grey is sent as 24-bit colour, so a value of 90 becomes 90, 90, 90.
        sentRow[3 * x] = sentRow[3 * x + 1] = sentRow[3 * x + 2] = pixels[x];
      } else {
        const Pixel pixel = AsPixels(pixels)[x];
        sentRow[3 * x] = keepsStoredOrder ? pixel.blue : pixel.red;
        sentRow[3 * x + 1] = pixel.green;
        sentRow[3 * x + 2] = keepsStoredOrder ? pixel.red : pixel.blue;
      }
    }
    // Row 5 of a picture 640 wide has the corners (0, 5), (639, 6) and (639, 5).
    const BitmapCorners line{
        Slot(0), Slot(row), Slot(size.width - 1), Slot(row + 1), Slot(size.width - 1), Slot(row)};
    const BitmapSize lineSize{size.width, 1};
    session->Call<CellArrayRow>(&line, &lineSize, layout.colourMode, int32_t{1}, sent.Data());
  }

  // Reached after a failed row as well, so that the cell array and the symbol are ended before the
  // guards run; `rowsSent` carries the failure to the result.
  session->Call<EndCellArray>();
  session->Call<EndSymbol>();
  return rowsSent ? FilterStatus::Done : FilterStatus::Failed;
}

}  // namespace loomcast
