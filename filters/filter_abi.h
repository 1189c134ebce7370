// What crosses between the engine and the external graphics-filter libraries: the records the
// engine hands them, the entry points it looks up, and the session table of the driver library.
//
// Every entry point and callback uses the Windows standard calling convention, where the callee
// takes its arguments off the stack: a call through a prototype that differs by one argument
// corrupts the stack on 32-bit Windows. So each entry has exactly one prototype, here, and the
// stand-in libraries of the tests are written against the same header.
//
// Fields that hold a handle or an address are as wide as a pointer. On 32-bit Windows the records
// have the sizes the libraries expect, which is asserted below.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define LOOMCAST_FILTER_CALL __stdcall
#else
#define LOOMCAST_FILTER_CALL
#endif

namespace loomcast {

/// A handle or an address in a filter record.
using FilterWord = intptr_t;

// Callbacks that the engine hands to the filters.

/// (status handle, type, code, a, b, length, argument record of ten words); 1 asks the filter to
/// stop. A word that a message's %s takes is the address of the filter's own text.
using FilterStatusCallbackFn = int32_t(LOOMCAST_FILTER_CALL*)(FilterWord, int32_t, int32_t, int32_t,
                                                              int32_t, int32_t, const FilterWord*);
/// (context, element code in the low 16 bits, data, length).
using ImportElementCallbackFn = int32_t(LOOMCAST_FILTER_CALL*)(FilterWord, int32_t, void*, int32_t);

// The records.

/// Built by whoever starts a run, and passed by address.
struct FilterParameterBlock {
  static constexpr uint16_t kSize = 36;

  uint16_t size = kSize;  ///< Below `kSize` the status window is always shown.
  uint16_t reserved = 0;
  FilterWord ownerWindow = 0;  ///< Disabled while a filter runs.
  FilterWord instanceA = 0;
  FilterWord instanceB = 0;  ///< Holds the status dialog, its strings and its bitmap.
  FilterWord optionPointer = 0;
  FilterWord driverWord = 0;
  FilterWord callWord = 0;  ///< After a raster import, a movable-memory handle when non-zero.
  void* clientData = nullptr;
  int32_t showStatus = 0;
};

struct FilterDriverBlock;

/// On the stack of a run, zero-filled first; passed to `ImportFile` and to the export writer.
struct FilterCallBlock {
  int32_t reserved0 = 0;
  FilterWord importSetup = 0;
  /// The export-side setup; for an import into the engine, the parameter block's client data.
  FilterWord exportSetup = 0;
  const char* emptyStrings[3] = {};
  FilterDriverBlock* driver = nullptr;
  FilterWord callWord = 0;
  int32_t reserved32 = 0;
};

enum class DriverKind : int16_t { Other = 0, ImportIntoEngine = 2 };

struct FilterDriverBlock {
  DriverKind kind = DriverKind::Other;
  FilterWord statusHandle = 0;
  FilterStatusCallbackFn statusCallback = nullptr;
  /// The export-side filter's "dd_entry" or "RASTER_dd_entry"; never called by the engine.
  void* pictureEntry = nullptr;
  FilterWord reserved16[8] = {};
  FilterWord driverWord = 0;
  FilterWord reserved52 = 0;
  ImportElementCallbackFn elementCallback = nullptr;
};

/// A row of the table that the file-type library searches.
struct FileTypeRow {
  uint32_t code;
  const char* filter;
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(FilterParameterBlock) == 36);
static_assert(sizeof(FilterCallBlock) == 36);
static_assert(sizeof(FilterDriverBlock) == 60);
static_assert(offsetof(FilterDriverBlock, pictureEntry) == 12);
static_assert(offsetof(FilterDriverBlock, driverWord) == 48);
static_assert(offsetof(FilterDriverBlock, elementCallback) == 56);
static_assert(sizeof(FileTypeRow) == 8);
#endif

/// Escape codes of `EscapeSetup`.
enum class FilterEscape : int32_t {
  BitmapMode = 9,
  Interlace = 63,
  Transparency = 65,
  Options = 81,
  DriverModule = 82,
};

/// The status callback's report types.
enum class FilterReport : int32_t { Progress = 0, Warning = 1, Question = 2, Error = 3 };

/// Codes of the element callback.
enum class ElementOpcode : int16_t {
  CallbackAddress = -3,
  Version = -2,
  Initialise = 0,
  FetchReply = 1,
  Element = 2,
};

/// The element callback's version word: major 2, minor 0, build 3.
inline constexpr int32_t kElementCallbackVersion = 0x02000003;

/// The start of the record with which a filter initialises the element callback.
struct ElementInitRecord {
  FilterWord reserved[3] = {};
  const char* connect = nullptr;
  const char* type = nullptr;
  const char* driverPath = nullptr;
  const char* fontPath = nullptr;
  const char* tempPath = nullptr;
  const char* workPath = nullptr;
  int32_t elementBufferSize = 0;
  int32_t reserved40 = 0;
  int32_t graphicsBufferSize = 0;
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(offsetof(ElementInitRecord, connect) == 12);
static_assert(offsetof(ElementInitRecord, driverPath) == 20);
static_assert(offsetof(ElementInitRecord, workPath) == 32);
static_assert(offsetof(ElementInitRecord, elementBufferSize) == 36);
static_assert(offsetof(ElementInitRecord, graphicsBufferSize) == 44);
#endif

// Entry points, looked up by name.

namespace filter_entry {
using CreateSetup = FilterWord(LOOMCAST_FILTER_CALL*)(int32_t, int32_t, int32_t, int32_t);
using EscapeSetup = int32_t(LOOMCAST_FILTER_CALL*)(FilterWord, int32_t, int32_t, const void*,
                                                   int32_t, int32_t);
using DestroySetup = int32_t(LOOMCAST_FILTER_CALL*)(FilterWord);
using GetFileInfo = int32_t(LOOMCAST_FILTER_CALL*)(int32_t, int32_t*, FilterWord, FilterWord);
using GetFilterVersion = uint32_t(LOOMCAST_FILTER_CALL*)();
using ImportFile = int32_t(LOOMCAST_FILTER_CALL*)(int32_t, const char*, const char*, const char*,
                                                  FilterCallBlock*);
using OpenCgi = FilterWord(LOOMCAST_FILTER_CALL*)(int32_t);
using GetSessionTable = void* const*(LOOMCAST_FILTER_CALL*)(FilterWord);
using GetFileTypeInstalled = int32_t(LOOMCAST_FILTER_CALL*)(int32_t, const char*,
                                                            const FileTypeRow*, int32_t, int32_t,
                                                            int32_t);
}  // namespace filter_entry

/// The names under which the entries are looked up.
namespace filter_entry_name {
inline constexpr char kCreateSetup[] = "CreateSetup";
inline constexpr char kEscapeSetup[] = "EscapeSetup";
inline constexpr char kDestroySetup[] = "DestroySetup";
inline constexpr char kGetFileInfo[] = "GetFileInfo";
inline constexpr char kGetFilterVersion[] = "IMSGetFilterVersion";
inline constexpr char kImportFile[] = "ImportFile";
inline constexpr char kPictureEntry[] = "dd_entry";
inline constexpr char kRasterPictureEntry[] = "RASTER_dd_entry";
inline constexpr char kOpenCgi[] = "C_OpenCGI";
inline constexpr char kGetSessionTable[] = "C_GetGDSFAddr";
inline constexpr char kGetFileTypeInstalled[] = "IMSGetFileTypeInstalled";
}  // namespace filter_entry_name

inline constexpr char kDriverLibraryName[] = "ISGDI32.DLL";
inline constexpr char kFileTypeLibraryName[] = "imstype.dll";

// The driver library's graphics session: a table of functions, each taking the session handle
// first.

/// An 8-byte coordinate slot; the writers set only its low 32 bits.
struct CoordinateSlot {
  int32_t value = 0;
  int32_t unused = 0;
};

/// Two corner points (x1, y1) and (x2, y2).
struct ExtentRecord {
  CoordinateSlot x1, y1, x2, y2;
};

/// The three corner points P, Q and R of a bitmap area, each x and y.
struct BitmapCorners {
  CoordinateSlot px, py, qx, qy, rx, ry;
};

/// A colour as three 32-bit slots: red, green, blue.
struct ColourSlots {
  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;
};

struct BitmapSize {
  int32_t width = 0;
  int32_t height = 0;
};

enum class SessionEntry : int {
  BeginPicture = 5,
  BeginPictureBody = 6,
  EndPicture = 7,
  VdcType = 22,
  IntegerPrecision = 23,
  IndexPrecision = 25,
  ColourPrecision = 26,
  ColourIndexPrecision = 27,
  MaximumColourIndex = 46,
  ScaleMode = 44,
  VdcExtent = 51,
  BackgroundColour = 52,
  ColourValueExtent = 62,
  CellArrayRow = 92,
  BeginCellArray = 118,
  EndCellArray = 119,
  ColourTable = 154,
  BeginSymbol = 221,
  EndSymbol = 222,
  InquireError = 264,
  Initialise = 267,
  OpenDevice = 269,
  CloseDevice = 270,
  Terminate = 271,
  CloseSession = 272,
  DeviceViewport = 274,
  SetPaths = 280,
};

inline constexpr int kSessionTableSize = 281;

/// The one prototype of each session entry.
template <SessionEntry>
struct SessionEntryType;

#define LOOMCAST_SESSION_ENTRY(entry, ...)                                              \
  template <>                                                                           \
  struct SessionEntryType<SessionEntry::entry> {                                        \
    using Type = int32_t(LOOMCAST_FILTER_CALL*)(FilterWord __VA_OPT__(, ) __VA_ARGS__); \
  }

LOOMCAST_SESSION_ENTRY(BeginPicture, const char*);
LOOMCAST_SESSION_ENTRY(BeginPictureBody);
LOOMCAST_SESSION_ENTRY(EndPicture);
LOOMCAST_SESSION_ENTRY(VdcType, int32_t);
LOOMCAST_SESSION_ENTRY(IntegerPrecision, int32_t);
LOOMCAST_SESSION_ENTRY(IndexPrecision, int32_t);
LOOMCAST_SESSION_ENTRY(ColourPrecision, int32_t);
LOOMCAST_SESSION_ENTRY(ColourIndexPrecision, int32_t);
LOOMCAST_SESSION_ENTRY(MaximumColourIndex, int32_t);
LOOMCAST_SESSION_ENTRY(ScaleMode, int16_t, double);
LOOMCAST_SESSION_ENTRY(VdcExtent, const ExtentRecord*);
LOOMCAST_SESSION_ENTRY(BackgroundColour, const ColourSlots*);
LOOMCAST_SESSION_ENTRY(ColourValueExtent, int32_t);
LOOMCAST_SESSION_ENTRY(CellArrayRow, const BitmapCorners*, const BitmapSize*, int32_t, int32_t,
                       const uint8_t*);
LOOMCAST_SESSION_ENTRY(BeginCellArray, const BitmapCorners*, const BitmapSize*, int32_t, int32_t,
                       int32_t, uint8_t, int32_t);
LOOMCAST_SESSION_ENTRY(EndCellArray);
LOOMCAST_SESSION_ENTRY(ColourTable, int32_t, int32_t, const ColourSlots*);
LOOMCAST_SESSION_ENTRY(BeginSymbol, uint8_t, const char*);
LOOMCAST_SESSION_ENTRY(EndSymbol);
LOOMCAST_SESSION_ENTRY(InquireError, int32_t, int32_t*, int16_t*);
LOOMCAST_SESSION_ENTRY(Initialise, const char*, const char*, int32_t, FilterWord,
                       FilterDriverBlock*);
LOOMCAST_SESSION_ENTRY(OpenDevice, const char*);
LOOMCAST_SESSION_ENTRY(CloseDevice);
LOOMCAST_SESSION_ENTRY(Terminate);
LOOMCAST_SESSION_ENTRY(CloseSession);
LOOMCAST_SESSION_ENTRY(DeviceViewport, const ExtentRecord*);
LOOMCAST_SESSION_ENTRY(SetPaths, const char*, const char*, const char*);

#undef LOOMCAST_SESSION_ENTRY

template <SessionEntry entry>
using SessionEntryFn = typename SessionEntryType<entry>::Type;

}  // namespace loomcast
