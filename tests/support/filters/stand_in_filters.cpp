/*
 * Supplies the entries of the driver, file-type, export and import libraries that tests load in
 * place of real graphics filters. Apart from the two picture entries, they log each call in the
 * record that StandIns() returns, and many copy their arguments there for a test to read. The
 * failure set in that record decides where a run breaks off. Session entries are reached by number
 * through SessionTable, while an import runs wholly inside ImportFile, which calls back into the
 * engine. StandInLibraries packs the functions into named lists for the system's loader.
 */
#include "tests/support/filters/stand_in_filters.h"

#include <array>
#include <cstring>

namespace loomcast {
namespace {

// The entries ignore the handle they are given back, so these two values only have to differ from
// 0, which CreateSetup and OpenCgi answer on failure.
constexpr FilterWord kSetup = 0x5E7;
constexpr FilterWord kSession = 0xC61;

// Adds just this text to the list, in call order across the libraries that share the record.
void Log(const char* call) { StandIns().calls.emplace_back(call); }

bool FailsAt(StandInFailure step) { return StandIns().failure == step; }

// Null means that StandIns() falls back on the record inside this module. The pointer is not
// owned.
StandInState* shared = nullptr;

// For steps whose failure shows only afterwards: the entry itself still answers 0. With the
// failure set to OpenDevice, OpenDevice returns 0 and raises errorPending, and the next
// InquireError gives count 1 and code 1.
void ArmErrorAfter(StandInFailure step) {
  if (FailsAt(step)) StandIns().errorPending = true;
}

// The filters' own entries

FilterWord LOOMCAST_FILTER_CALL CreateSetup(int32_t, int32_t, int32_t, int32_t) {
  Log("CreateSetup");
  // Leaves before the count goes up, so a failed creation needs no DestroySetup to balance it.
  if (FailsAt(StandInFailure::CreateSetup)) return 0;
  ++StandIns().setupsAlive;
  return kSetup;
}

int32_t LOOMCAST_FILTER_CALL EscapeSetup(FilterWord, int32_t code, int32_t, const void* data,
                                         int32_t, int32_t) {
  Log("EscapeSetup");
  // The transparency record is two words; every other escape passes one.
  const size_t size = code == static_cast<int32_t>(FilterEscape::Transparency) ? 8
                      : code == static_cast<int32_t>(FilterEscape::DriverModule)
                          ? sizeof(FilterWord)
                          : 4;
  // The data must hold at least the size chosen above for its code, since the unnamed parameters
  // are not consulted. The bytes are copied because the record is read after the call has ended.
  const auto* bytes = static_cast<const uint8_t*>(data);
  StandIns().escapes.emplace_back(code, std::vector<uint8_t>(bytes, bytes + size));
  return 0;
}

int32_t LOOMCAST_FILTER_CALL DestroySetup(FilterWord) {
  Log("DestroySetup");
  // An extra destroy takes the count to -1, so the rig's check for 0 catches it just as it catches
  // a leak.
  --StandIns().setupsAlive;
  return 0;
}

uint32_t LOOMCAST_FILTER_CALL GetFilterVersion() {
  Log("IMSGetFilterVersion");
  return StandIns().version;
}

int32_t LOOMCAST_FILTER_CALL GetFileInfo(int32_t, int32_t* size, FilterWord, FilterWord) {
  Log("GetFileInfo");
  // Only reads the size that the caller filled in; nothing is written back through the pointer.
  StandIns().fileInfoSize = *size;
  return 0;
}

// These two leave no trace in the call list. They exist so that an export library has something to
// offer under their names.
int32_t LOOMCAST_FILTER_CALL PictureEntry(int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t LOOMCAST_FILTER_CALL RasterPictureEntry(int32_t, int32_t, int32_t, int32_t) { return 0; }

/// Talks to the engine's element callback as a raster filter would.
void SendElements(const FilterDriverBlock& driver) {
  const ImportElementCallbackFn callback = driver.elementCallback;
  // Without a callback the whole exchange is skipped, and callbackVersion and extentReply keep the
  // values they had.
  if (!callback) return;
  StandInState& state = StandIns();
  callback(0, static_cast<int32_t>(ElementOpcode::Version), &state.callbackVersion, 4);

  ElementInitRecord init{.driverPath = "C:\\FILTERS\\", .elementBufferSize = 64};
  callback(0, static_cast<int32_t>(ElementOpcode::Initialise), &init, sizeof init);

  // The query has to go out before FetchReply, which collects the answer to it. The cast is there
  // because the callback takes a pointer to non-const data; the array itself is const and must not
  // be written to.
  const uint16_t extentQuery[] = {0x803, 0};
  callback(0, static_cast<int32_t>(ElementOpcode::Element), const_cast<uint16_t*>(extentQuery),
           sizeof extentQuery);
  // The filler byte makes any part of the 12 bytes that the callback leaves unwritten stand out.
  // The buffer is then cut to the length answered: 8 would keep the first eight bytes, 0 would
  // leave the reply empty.
  state.extentReply.assign(12, 0xEE);
  const int32_t length =
      callback(0, static_cast<int32_t>(ElementOpcode::FetchReply), state.extentReply.data(), 12);
  state.extentReply.resize(length);
}

int32_t LOOMCAST_FILTER_CALL ImportFile(int32_t, const char*, const char*, const char*,
                                        FilterCallBlock* call) {
  Log("ImportFile");
  StandInState& state = StandIns();
  state.callSeen = *call;
  // The driver block needs a copy of its own, as callSeen.driver is just a pointer to the caller's
  // block.
  state.driverSeen = *call->driver;
  // On an import this field carries the client data pointer, which is handed to elementSource
  // further down.
  state.clientDataSeen = reinterpret_cast<void*>(call->exportSetup);
  const FilterDriverBlock& driver = *call->driver;
  // A filter's messages name what it works on by the address of its own text.
  static const char kWorkName[] = "the picture";
  const auto report = [&](FilterReport type, int32_t code, int32_t a, int32_t b) {
    const FilterWord words[10] = {reinterpret_cast<FilterWord>(kWorkName)};
    return driver.statusCallback(driver.statusHandle, static_cast<int32_t>(type), code, a, b, 0,
                                 words);
  };

  report(FilterReport::Progress, -1, 0, 100);
  // Told to stop, a filter gives up.
  if (report(FilterReport::Progress, 0, 50, 0) != 0) return 1;
  SendElements(driver);
  // Both hard failures leave after the element exchange but before elementSource. FilterError
  // reports through the status callback before it returns, while OutOfMemory shows in the return
  // value alone.
  switch (state.failure) {
    case StandInFailure::FilterError:
      report(FilterReport::Error, 5, 0, 0);
      return static_cast<int32_t>(-24);
    case StandInFailure::OutOfMemory:
      return 0x4700;
    case StandInFailure::Question:
      state.questionAnswer = report(FilterReport::Question, 7, 0, 0);
      // An answer of 0 lets the import go on. Since questionAnswer starts at -1, a test can tell a
      // question answered with 0 from one never asked.
      if (state.questionAnswer != 0) return 1;
      break;
    default:
      break;
  }
  // Runs the test's own code with the untyped client data, which it must cast to the type that the
  // engine passed. The check matters because calling an empty std::function throws.
  if (state.elementSource) state.elementSource(state.clientDataSeen);
  report(FilterReport::Progress, 0, 100, 0);
  return 0;
}

// The driver library and its session

FilterWord LOOMCAST_FILTER_CALL OpenCgi(int32_t) {
  Log("C_OpenCGI");
  if (FailsAt(StandInFailure::OpenSession)) return 0;
  ++StandIns().sessionsAlive;
  // A new session starts without the error armed in an earlier one. An open that fails returns
  // above and leaves the flag alone.
  StandIns().errorPending = false;
  return kSession;
}

/// An entry that only writes down that it was called.
#define LOOMCAST_PLAIN_ENTRY(name, ...)                                      \
  int32_t LOOMCAST_FILTER_CALL name(FilterWord __VA_OPT__(, ) __VA_ARGS__) { \
    Log(#name);                                                              \
    return 0;                                                                \
  }

// These entries ignore their arguments and never arm an error. __VA_OPT__ adds the comma only
// where more parameters follow, so EndSymbol takes a lone FilterWord and VdcType an int32_t as
// well.
LOOMCAST_PLAIN_ENTRY(VdcType, int32_t)
LOOMCAST_PLAIN_ENTRY(IntegerPrecision, int32_t)
LOOMCAST_PLAIN_ENTRY(IndexPrecision, int32_t)
LOOMCAST_PLAIN_ENTRY(ColourPrecision, int32_t)
LOOMCAST_PLAIN_ENTRY(ColourIndexPrecision, int32_t)
LOOMCAST_PLAIN_ENTRY(MaximumColourIndex, int32_t)
LOOMCAST_PLAIN_ENTRY(ColourValueExtent, int32_t)
LOOMCAST_PLAIN_ENTRY(DeviceViewport, const ExtentRecord*)
LOOMCAST_PLAIN_ENTRY(EndCellArray)
LOOMCAST_PLAIN_ENTRY(BeginSymbol, uint8_t, const char*)
LOOMCAST_PLAIN_ENTRY(EndSymbol)
LOOMCAST_PLAIN_ENTRY(EndPicture)
LOOMCAST_PLAIN_ENTRY(CloseDevice)
LOOMCAST_PLAIN_ENTRY(Terminate)
LOOMCAST_PLAIN_ENTRY(SetPaths, const char*, const char*, const char*)
#undef LOOMCAST_PLAIN_ENTRY

int32_t LOOMCAST_FILTER_CALL BeginPicture(FilterWord, const char*) {
  Log("BeginPicture");
  ArmErrorAfter(StandInFailure::BeginPicture);
  return 0;
}

int32_t LOOMCAST_FILTER_CALL BeginPictureBody(FilterWord) {
  Log("BeginPictureBody");
  ArmErrorAfter(StandInFailure::BeginPictureBody);
  return 0;
}

int32_t LOOMCAST_FILTER_CALL OpenDevice(FilterWord, const char*) {
  Log("OpenDevice");
  ArmErrorAfter(StandInFailure::OpenDevice);
  return 0;
}

int32_t LOOMCAST_FILTER_CALL Initialise(FilterWord, const char*, const char*, int32_t, FilterWord,
                                        FilterDriverBlock* driver) {
  Log("Initialise");
  // The driver may be null, and then the earlier copy stays. ImportFile writes the same field, so
  // it shows whichever ran last.
  if (driver) StandIns().driverSeen = *driver;
  // Unlike the steps that use ArmErrorAfter, this one fails through its return value, not through
  // InquireError.
  return FailsAt(StandInFailure::Initialise) ? 1 : 0;
}

// Asking does not clear the error: repeated calls give the same answer until a session is opened
// or the record is reset.
int32_t LOOMCAST_FILTER_CALL InquireError(FilterWord, int32_t, int32_t* count, int16_t* code) {
  Log("InquireError");
  *count = StandIns().errorPending ? 1 : 0;
  *code = StandIns().errorPending ? 1 : 0;
  return 0;
}

int32_t LOOMCAST_FILTER_CALL ScaleMode(FilterWord, int16_t, double scale) {
  Log("ScaleMode");
  StandIns().scale = scale;
  return 0;
}

int32_t LOOMCAST_FILTER_CALL VdcExtent(FilterWord, const ExtentRecord* extent) {
  Log("VdcExtent");
  StandIns().extent = *extent;
  return 0;
}

int32_t LOOMCAST_FILTER_CALL BackgroundColour(FilterWord, const ColourSlots* colour) {
  Log("BackgroundColour");
  // Gathered in a list, whereas scale and extent keep only the last call's value, so a test can
  // see each background that was set.
  StandIns().backgrounds.push_back(*colour);
  return 0;
}

int32_t LOOMCAST_FILTER_CALL ColourTable(FilterWord, int32_t first, int32_t count,
                                         const ColourSlots* colours) {
  Log("ColourTable");
  // The pointer is taken to be that of slot 0 in the caller's table. With first 2 and count 3,
  // slots 2 to 4 are copied and land at 0 to 2 of the record, replacing the previous table.
  StandIns().colourTable.assign(colours + first, colours + first + count);
  return 0;
}

int32_t LOOMCAST_FILTER_CALL BeginCellArray(FilterWord, const BitmapCorners*, const BitmapSize*,
                                            int32_t, int32_t, int32_t, uint8_t,
                                            int32_t transparency) {
  Log("BeginCellArray");
  StandIns().cellArrayTransparency = transparency;
  return 0;
}

int32_t LOOMCAST_FILTER_CALL CellArrayRow(FilterWord, const BitmapCorners* corners,
                                          const BitmapSize* size, int32_t mode, int32_t,
                                          const uint8_t* bytes) {
  Log("CellArrayRow");
  // One row without padding: a width of 5 gives 5 bytes in mode -8 and 15 in any other mode. The
  // height plays no part, and the caller must supply at least this many bytes.
  const size_t length = static_cast<size_t>(size->width) * (mode == -8 ? 1 : 3);
  StandIns().rows.push_back({*corners, *size, mode, {bytes, bytes + length}});
  return 0;
}

int32_t LOOMCAST_FILTER_CALL CloseSession(FilterWord) {
  Log("CloseSession");
  --StandIns().sessionsAlive;
  return 0;
}

// Built once, on first use, and static, so that the pointer handed out by GetSessionTable stays
// valid. Slots are indexed by the entry's number, and those not set below stay null.
const std::array<void*, kSessionTableSize>& SessionTable() {
  static const std::array<void*, kSessionTableSize> table = [] {
    std::array<void*, kSessionTableSize> entries{};
    // Each function is first put in its SessionEntryFn type, so the compiler checks the signature
    // before the cast to void* loses it. The functions need loomcast:: in front because, after the
    // using enum, the bare name means the enumerator.
    const auto set = [&](SessionEntry entry, auto function) {
      static_assert(sizeof function == sizeof(void*));
      entries[static_cast<int>(entry)] = reinterpret_cast<void*>(function);
    };
    using enum SessionEntry;
    set(BeginPicture, SessionEntryFn<BeginPicture>{&loomcast::BeginPicture});
    set(BeginPictureBody, SessionEntryFn<BeginPictureBody>{&loomcast::BeginPictureBody});
    set(EndPicture, SessionEntryFn<EndPicture>{&loomcast::EndPicture});
    set(VdcType, SessionEntryFn<VdcType>{&loomcast::VdcType});
    set(IntegerPrecision, SessionEntryFn<IntegerPrecision>{&loomcast::IntegerPrecision});
    set(IndexPrecision, SessionEntryFn<IndexPrecision>{&loomcast::IndexPrecision});
    set(ColourPrecision, SessionEntryFn<ColourPrecision>{&loomcast::ColourPrecision});
    set(ColourIndexPrecision,
        SessionEntryFn<ColourIndexPrecision>{&loomcast::ColourIndexPrecision});
    set(MaximumColourIndex, SessionEntryFn<MaximumColourIndex>{&loomcast::MaximumColourIndex});
    set(ScaleMode, SessionEntryFn<ScaleMode>{&loomcast::ScaleMode});
    set(VdcExtent, SessionEntryFn<VdcExtent>{&loomcast::VdcExtent});
    set(BackgroundColour, SessionEntryFn<BackgroundColour>{&loomcast::BackgroundColour});
    set(ColourValueExtent, SessionEntryFn<ColourValueExtent>{&loomcast::ColourValueExtent});
    set(CellArrayRow, SessionEntryFn<CellArrayRow>{&loomcast::CellArrayRow});
    set(BeginCellArray, SessionEntryFn<BeginCellArray>{&loomcast::BeginCellArray});
    set(EndCellArray, SessionEntryFn<EndCellArray>{&loomcast::EndCellArray});
    set(ColourTable, SessionEntryFn<ColourTable>{&loomcast::ColourTable});
    set(BeginSymbol, SessionEntryFn<BeginSymbol>{&loomcast::BeginSymbol});
    set(EndSymbol, SessionEntryFn<EndSymbol>{&loomcast::EndSymbol});
    set(InquireError, SessionEntryFn<InquireError>{&loomcast::InquireError});
    set(Initialise, SessionEntryFn<Initialise>{&loomcast::Initialise});
    set(OpenDevice, SessionEntryFn<OpenDevice>{&loomcast::OpenDevice});
    set(CloseDevice, SessionEntryFn<CloseDevice>{&loomcast::CloseDevice});
    set(Terminate, SessionEntryFn<Terminate>{&loomcast::Terminate});
    set(CloseSession, SessionEntryFn<CloseSession>{&loomcast::CloseSession});
    set(DeviceViewport, SessionEntryFn<DeviceViewport>{&loomcast::DeviceViewport});
    set(SetPaths, SessionEntryFn<SetPaths>{&loomcast::SetPaths});
    return entries;
  }();
  return table;
}

void* const* LOOMCAST_FILTER_CALL GetSessionTable(FilterWord) {
  Log("C_GetGDSFAddr");
  return FailsAt(StandInFailure::SessionTable) ? nullptr : SessionTable().data();
}

int32_t LOOMCAST_FILTER_CALL GetFileTypeInstalled(int32_t, const char*, const FileTypeRow*, int32_t,
                                                  int32_t, int32_t) {
  Log("IMSGetFileTypeInstalled");
  return StandIns().fileTypeRow;
}

// Drops the function's type. Callers that wrap the function in a filter_entry type first have its
// signature checked; the two picture entries are passed as they are.
template <typename Function>
std::pair<std::string, void*> EntryOf(const char* name, Function function) {
  return {name, reinterpret_cast<void*>(function)};
}

}  // namespace

StandInState& StandIns() {
  static StandInState own;
  return shared ? *shared : own;
}

// The record must outlive its use here. Passing null returns this module to its own record.
void ShareStandInState(StandInState* state) { shared = state; }

void ResetStandIns() {
  // The live setups and sessions carry over, so that a leak in an earlier run still shows.
  StandInState& state = StandIns();
  const int setups = state.setupsAlive;
  const int sessions = state.sessionsAlive;
  // The test's settings go too: failure, version, fileTypeRow and elementSource return to their
  // defaults, so set them after a reset.
  state = {};
  state.setupsAlive = setups;
  state.sessionsAlive = sessions;
}

// The prefix matters: names in "eb" become export filters and all others import filters.
std::vector<std::string> AllFilterNames() {
  return {"ebtga2.flt", "ebtif2.flt", "ebpcx2.flt", "ebbmp2.flt", "ebgif2.flt", "ebjpg2.flt",
          "ebpng2.flt", "ibtga2.flt", "ibtif2.flt", "ibpcx2.flt", "ibbmp2.flt", "ibgif2.flt",
          "ibjpg2.flt", "ibpng2.flt", "imps_2.flt", "imcdr2.flt", "imcgm2.flt"};
}

std::vector<StandInLibrary> StandInLibraries(const std::vector<std::string>& filterNames) {
  namespace name = filter_entry_name;
  std::vector<StandInLibrary> libraries;
  // The driver and file-type libraries are added even for an empty list, so the result has two
  // more items than there are names.
  libraries.push_back(
      {kDriverLibraryName,
       {EntryOf(name::kOpenCgi, filter_entry::OpenCgi{&OpenCgi}),
        EntryOf(name::kGetSessionTable, filter_entry::GetSessionTable{&GetSessionTable})}});
  libraries.push_back({kFileTypeLibraryName,
                       {EntryOf(name::kGetFileTypeInstalled,
                                filter_entry::GetFileTypeInstalled{&GetFileTypeInstalled})}});
  for (const std::string& filter : filterNames) {
    StandInLibrary library{
        filter,
        {EntryOf(name::kCreateSetup, filter_entry::CreateSetup{&CreateSetup}),
         EntryOf(name::kEscapeSetup, filter_entry::EscapeSetup{&EscapeSetup}),
         EntryOf(name::kDestroySetup, filter_entry::DestroySetup{&DestroySetup}),
         EntryOf(name::kGetFilterVersion, filter_entry::GetFilterVersion{&GetFilterVersion})}};
    // On top of the four common entries, "ebbmp2.flt" gets three and ends with seven, while
    // "imps_2.flt" gets only ImportFile and ends with five.
    if (filter.starts_with("eb")) {
      library.entries.push_back(
          EntryOf(name::kGetFileInfo, filter_entry::GetFileInfo{&GetFileInfo}));
      library.entries.push_back(EntryOf(name::kPictureEntry, &PictureEntry));
      library.entries.push_back(EntryOf(name::kRasterPictureEntry, &RasterPictureEntry));
    } else {
      library.entries.push_back(EntryOf(name::kImportFile, filter_entry::ImportFile{&ImportFile}));
    }
    libraries.push_back(std::move(library));
  }
  return libraries;
}

}  // namespace loomcast
